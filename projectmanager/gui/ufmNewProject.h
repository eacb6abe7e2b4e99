#pragma once
// The window that creates a new project. It has no form yet: nothing is created.
#include <cstdint>

class QWidget;

namespace wul {

// True with the new project's id when a project was created.
bool ShowNewProject(QWidget* owner, int64_t& projectId);

}  // namespace wul
