#include "ufmNewProject.h"

namespace wul {

bool ShowNewProject(QWidget*, int64_t& projectId) {
    projectId = 0;
    return false;
}

}  // namespace wul
