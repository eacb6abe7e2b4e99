#pragma once
// The page of one project in a tab of the main window. It runs no workers yet, so a
// request to close it is answered at once.
#include <cstdint>
#include <functional>

#include "projectmanager/entries/uWulEntries.h"
#include "uWulControls.h"

namespace wul {

class TfmProject : public TForm {
    Q_OBJECT
public:
    using TCloseCallback = std::function<void(TfmProject* page)>;

    TfmProject(int64_t projectId, TWulProjectStatus status, QWidget* parent = nullptr);

    int64_t ProjectId() const { return projectId_; }
    TWulProjectStatus ProjectStatus() const { return status_; }
    // The caption of the page's tab.
    QString Caption() const;
    // Ends the page's work (and, with stop, the project on the service), then calls the
    // callback from the event loop.
    void RequestClose(TCloseCallback callback, bool stop);
    bool CloseRequested() const { return closeRequested_; }
    bool StopRequested() const { return stopRequested_; }

private:
    int64_t projectId_;
    TWulProjectStatus status_;
    bool closeRequested_ = false;
    bool stopRequested_ = false;
};

}  // namespace wul
