#pragma once
// The tool window "Image header": the FITS header cards of the active frame, one card a
// line. The scroll position is kept from frame to frame, so the same card stays in view
// while the user steps through a series.
#include "ufmFormDock.h"

class QLabel;
class QPlainTextEdit;
class TKezFits;
struct TKezSurveyEventArgs;

class TfmImageHeader : public TfmFormDock {
    Q_OBJECT
public:
    TfmImageHeader();
    void ShowDock() override;
    void FreeDock() override;
    void LoadSettings() override;
    void UpdateLanguage() override;

    void ShowHeader(TKezFits* frame);

    int ScrollPos = 0;
    QLabel* Label1;
    QPlainTextEdit* Memo1;

private:
    void FitStateHandler(const TKezSurveyEventArgs& args);
};

// The one window of the run.
extern TfmImageHeader* fmImageHeader;
