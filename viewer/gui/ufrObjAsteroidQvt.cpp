/*
 * Sets up the shared object-list frame for its asteroid list and answers three of its buttons by
 * handing object numbers or a frame name to the measurer, report and photometry windows.
 */
#include "ufrObjAsteroidQvt.h"

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "ufmManagerMeasurers.h"
#include "ufmManagerReports.h"
#include "ufmMessageDlg.h"
#include "ufmPhotomTask.h"
#include "ufrProgress.h"
#include "uKezStrConvert.h"

TfrObjAsteroidQvt::TfrObjAsteroidQvt(QWidget* owner)
    : TfrObjMarkFrame(owner, KezObjects->AsteroidQvt,
                      {"frObjAsteroidQvt", TKezObjects::AsteroidQvtFile, &rsfrobjasteroidqvtcaption, true, true, true,
                       true, false,
                       {{"Draw", 50}, {"N", 50}, {"QVTName", 100}, {"MPCChecker", 100}, {"m_m", 80}, {"V", 80},
                        {"D_XY", 80}, {"PA", 80}, {"RMS_XY", 80}, {"NEORatio", 80}, {"TrMade", 80}}}) {}

bool TfrObjAsteroidQvt::IsAvailable() {
    return KezProfile && (KezProfile->AppMode == amFull || KezProfile->AppMode == amAster);
}

void TfrObjAsteroidQvt::BtnAddClick() {
    if (fmManagerMeasurers) fmManagerMeasurers->OpenMeasurer("TfrMeaAsteroidQvt");
}

void TfrObjAsteroidQvt::BtnReportClick(QToolButton* button) {
    std::string preset;
    if (button == BtnReportSelect) {
        const int draw = DrawColumn();
        for (int r = 0; r < Grid1->rowCount(); ++r)
            if (Grid1->item(r, draw) && Grid1->item(r, draw)->isSelected()) preset += std::to_string(RowId(r)) + ",";
        // Nothing selected: no report.
        if (preset.empty()) return;
        // Selected rows with ids 4 and 9 give "4,9," and lose the last comma here. A button other
        // than BtnReportSelect passes an empty preset.
        preset.pop_back();
    }
    OpenReport("TfrRptAsteroidMpcOpticalObs", preset);
}

void TfrObjAsteroidQvt::BtnPhotomTaskClick() {
    const int row = CurrentObjectRow();
    // These checks come before RowId, which throws for a row without a stored object number.
    if (!List() || List()->State == lsClosed || row < 0 || !fmPhotomTask) return;
    fmPhotomTask->NewTaskObject(RowId(row), 0, 0);
}
