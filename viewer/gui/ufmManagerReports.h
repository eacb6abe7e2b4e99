#pragma once
// The tool window of the reports of measured objects. It lists the objects of the report
// chosen for a series; building, saving and mailing the reports are not built yet.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ufmFormDock.h"

class QListWidget;
class TKezZone;

class EKezReport : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TfmManagerReports : public TfmFormDock {
    Q_OBJECT
public:
    TfmManagerReports();
    void UpdateLanguage() override;

    // Makes the report of that class current for the series: the objects of the preset
    // (numbers joined by ","), or with an empty preset those whose draw flag is 1.
    void OpenReport(const std::string& reportClass, TKezZone* zone, const std::string& preset);
    const std::string& CurrentReport() const { return currentReport_; }
    const std::vector<int32_t>& ReportObjects() const { return objects_; }

private:
    std::string currentReport_;
    std::vector<int32_t> objects_;
    QListWidget* list_ = nullptr;
};

// The one window of the run.
extern TfmManagerReports* fmManagerReports;
