#include "ufmManagerReports.h"

#include <QListWidget>
#include <QVBoxLayout>

#include <cstdlib>

#include "uKezLanguage.h"
#include "uKezObjects.h"

TfmManagerReports* fmManagerReports = nullptr;

TfmManagerReports::TfmManagerReports() {
    setObjectName("fmManagerReports");
    list_ = new QListWidget(this);
    list_->setObjectName("ReportObjects");
    if (!layout()) new QVBoxLayout(this);
    layout()->addWidget(list_);
}

void TfmManagerReports::UpdateLanguage() {
    SetCaption(rsfmmanagerreportscaption);
    TfmFormDock::UpdateLanguage();
}

namespace {

// The list a report class reads its objects from.
TKezMarkList* ReportList(const std::string& reportClass) {
    if (!KezObjects) return nullptr;
    if (reportClass == "TfrRptAsteroidMpcOpticalObs") return KezObjects->AsteroidQvt;
    if (reportClass == "TfrRptSatelliteTelegramCoord" || reportClass == "TfrRptSatelliteMeaCoord" ||
        reportClass == "TfrRptSatelliteMpcOpticalObs")
        return KezObjects->SatelliteQvt;
    return nullptr;
}

}  // namespace

void TfmManagerReports::OpenReport(const std::string& reportClass, TKezZone* zone, const std::string& preset) {
    static const char* known[] = {"TfrRptAsteroidMpcOpticalObs", "TfrRptSatelliteTelegramCoord",
                                  "TfrRptSatelliteMeaCoord", "TfrRptSatelliteMpcOpticalObs"};
    bool found = false;
    for (const char* k : known) found = found || reportClass == k;
    if (!found) throw EKezReport("Unknown format: " + reportClass);
    currentReport_ = reportClass;
    objects_.clear();
    if (!preset.empty()) {
        std::string::size_type start = 0;
        for (;;) {
            const auto p = preset.find(',', start);
            const std::string item = preset.substr(start, p == std::string::npos ? std::string::npos : p - start);
            char* end = nullptr;
            const long n = std::strtol(item.c_str(), &end, 10);
            if (end == item.c_str() || *end != '\0') throw EKezReport("Invalid object number: " + item);
            objects_.push_back(static_cast<int32_t>(n));
            if (p == std::string::npos) break;
            start = p + 1;
        }
    } else if (TKezMarkList* list = ReportList(reportClass); list && zone && list->State != lsClosed) {
        TKezQuery& q = list->DataBase->Query;
        q.Open("select distinct FN from Marks where FDraw = 1 order by FN");
        for (; !q.Eof(); q.Next()) objects_.push_back(static_cast<int32_t>(q.Field(0).AsInteger()));
        q.Close();
    }
    list_->clear();
    for (int32_t n : objects_) list_->addItem(QString::number(n));
    ShowDock();
    raise();
}
