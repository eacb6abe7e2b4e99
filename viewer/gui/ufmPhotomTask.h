#pragma once
// The tool window of the photometry task editor.
// It stays empty until its content is built.
#include <Qt>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ufmFormDock.h"

class TKezFits;

class TfmPhotomTask : public TfmFormDock {
    Q_OBJECT
public:
    TfmPhotomTask();
    void UpdateLanguage() override;

    // A click with Ctrl held on the image view (x, y in the picture's pixels). Until
    // the edited photometry task takes clicks, a left click brings the window up.
    // One item of the edited task.
    struct TTaskItem {
        std::string Name;
        double Ra = NAN, De = NAN;  // radians as the list holds them; none unless a variable star
        int32_t Role = 0;           // 0 research object
    };
    // Adds the object (list kind 0 asteroids, 1 satellites, 2 variable stars) of the open
    // list of the active series as a task item of that role.
    void NewTaskObject(int32_t number, int32_t listKind, int32_t role);
    // After a confirmation: a new task for the variable star.
    void NewTaskStarVsx(int32_t number);
    const std::vector<TTaskItem>& Items() const { return items_; }
    int32_t TaskType() const { return taskType_; }

    void ImageMouseDown(Qt::MouseButton button, QWidget* image, int x, int y, TKezFits* fits);

private:
    bool ReadObject(int32_t number, int32_t listKind, TTaskItem& item);
    std::vector<TTaskItem> items_;
    int32_t taskType_ = -1;
};

// The one window of the run.
extern TfmPhotomTask* fmPhotomTask;
