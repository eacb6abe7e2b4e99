/*
 * Sets up the mark frame over the list of VSX stars and hangs a two-entry menu on its photometry
 * button. Both entries run one handler and differ by the number in their action data, 100 or 300,
 * which picks the kind of task opened for the grid's current row.
 */
#include "ufrObjStarVsx.h"

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "ufmPhotomTask.h"

TfrObjStarVsx::TfrObjStarVsx(QWidget* owner)
    : TfrObjMarkFrame(owner, KezObjects->StarVsx,
                      {"frObjStarVsx", TKezObjects::StarVsxFile, &rsfrobjstarvsxcaption, false, false, false, true, true,
                       {{"Draw", 50}, {"N", 0}, {"Name", 160}, {"VarType", 80}, {"Period", 80}, {"MagRange", 100}}}) {
    PmPhotomTask = new QMenu(this);
    miPhotomTaskNewResearch = PmPhotomTask->addAction(QString());
    miPhotomTaskNewResearch->setData(100);
    miPhotomTaskNewVSP = PmPhotomTask->addAction(QString());
    miPhotomTaskNewVSP->setData(300);
    for (QAction* a : {miPhotomTaskNewResearch, miPhotomTaskNewVSP})
        connect(a, &QAction::triggered, this, [this, a] { miPhotomTaskNewClick(a->data().toInt()); });
    BtnPhotomTask->setMenu(PmPhotomTask);
    BtnPhotomTask->setPopupMode(QToolButton::InstantPopup);
    UpdateLanguage();
}

void TfrObjStarVsx::UpdateLanguage() {
    TfrObjMarkFrame::UpdateLanguage();
    BtnPhotomTask->setToolTip(QString::fromStdString(rsfmphotomtaskcaption));
    // The two menu entries are made together with the menu, so without it there are no texts to
    // set.
    if (!PmPhotomTask) return;
    miPhotomTaskNewResearch->setText(QString::fromStdString(rstextnewresearchobject));
    miPhotomTaskNewVSP->setText(QString::fromStdString(rstextnewphotomtask));
}

bool TfrObjStarVsx::IsAvailable() {
    return KezProfile && (KezProfile->AppMode == amFull || KezProfile->AppMode == amStar);
}

void TfrObjStarVsx::miPhotomTaskNewClick(int tag) {
    const int row = CurrentObjectRow();
    if (!List() || List()->State == lsClosed || row < 0 || !fmPhotomTask) return;
    // A number other than 100 or 300 does nothing, so a new menu entry needs its own branch here.
    if (tag == 100) fmPhotomTask->NewTaskObject(RowId(row), 2, 0);
    else if (tag == 300) fmPhotomTask->NewTaskStarVsx(RowId(row));
}
