#pragma once
// The frame of the variable stars identified with VSX; its photometry button offers a new
// research object or a new task built for the star.
#include "ufrObjMarkFrame.h"

class TfrObjStarVsx : public TfrObjMarkFrame {
    Q_OBJECT
public:
    explicit TfrObjStarVsx(QWidget* owner);
    static bool IsAvailable();

    QMenu* PmPhotomTask = nullptr;
    QAction* miPhotomTaskNewResearch = nullptr;
    QAction* miPhotomTaskNewVSP = nullptr;
    void miPhotomTaskNewClick(int tag);
    void UpdateLanguage() override;
};
