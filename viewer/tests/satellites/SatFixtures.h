#pragma once
// A satellite list of a series of CFITSIO frames, written by hand with the list's own
// fields, and the satellite frame over it in a host window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ListFrameTest.h"
#include "uKezStrConvert.h"
#include "uReduManager.h"
#include "ufrObjSatelliteQvt.h"
#include "ufrProgress.h"

namespace sattest {

const std::string kHead =
    "N:Int\tNBl:Int\tQVTName:Text\tdate:Date\ttime:Time\tRA:Float:deg\tDE:Float:deg\tAccurRaDe:Float\tm:Float\t"
    "m_m:Float\tNORAD:Text\tTrMade:Text\tDraw:Bool";

// One satellite: number, name, NORAD, m_m (NaN: none) and its marks.
struct Sat {
    int n;
    std::string name;
    std::string norad;
    double mm;
    std::vector<liststest::Mark> marks;
};

class SatFrameTest : public liststest::ListFrameTest<TfrObjSatelliteQvt> {
protected:
    void SetUp() override {
        ListFrameTest::SetUp();
        ReduManager = new TReduManager();
    }
    void TearDown() override {
        CloseFrame();
        delete ReduManager;
        ReduManager = nullptr;
        SeriesTest::TearDown();
    }
    // One mark line of the list: date and time of the frame, the sky position of the pixel.
    std::string Row(const Sat& s, const liststest::Mark& m) const {
        double ra = 0, de = 0;
        Sky(m.x, m.y, ra, de);
        return std::to_string(s.n) + "\t" + std::to_string(s.marks.size()) + "\t" + s.name + "\t" +
               DateToText(liststest::kMjd - 15018) + "\t" + TimeToText(liststest::DayFraction(m.frame)) + "\t" +
               FloatToStrDot(ra) + "\t" + FloatToStrDot(de) + "\t0.5\t" + FloatToStrDot(m.m) + "\t" +
               (std::isnan(s.mm) ? std::string("Nan") : FloatToStrDot(s.mm)) + "\t" + s.norad + "\tSTROB\t1";
    }
    std::string WriteSats(const std::vector<Sat>& sats) {
        std::string text = "v2\n" + kHead + "\n";
        for (const Sat& s : sats) {
            for (const liststest::Mark& m : s.marks) text += Row(s, m) + "\n";
            text += "---\n";
        }
        const std::string path = dir + TKezObjects::SatelliteQvtFile;
        orvextest::WriteAll(path, text);
        return path;
    }
    // The hub, the frame in a host window and the series active on its first frame.
    void Start(const std::vector<Sat>& sats, int frames = 3) {
        MakeSeries(frames);
        WriteSats(sats);
        hub = std::make_unique<TKezObjects>();
        KezObjects = hub.get();
        host = std::make_unique<QWidget>();
        host->resize(1000, 500);
        auto* panel = new QWidget(host.get());
        panel->resize(1000, 500);
        frame = new TfrObjSatelliteQvt(panel);
        frame->resize(1000, 500);
        frame->ShowFrame();
        host->show();
        Step(0)->SetActive(true);
    }
    int RowOf(int32_t n) const {
        for (int r = 0; r < frame->Grid1->rowCount(); ++r)
            if (frame->RowId(r) == n) return r;
        return -1;
    }
    int ColumnOf(const std::string& caption) const {
        for (int c = 0; c < frame->Grid1->columnCount(); ++c)
            if (frame->Caption(c) == caption) return c;
        return -1;
    }
    // Selects whole rows first..last as one more range.
    void SelectRows(int first, int last) {
        frame->Grid1->setRangeSelected(
            QTableWidgetSelectionRange(first, 0, last, frame->Grid1->columnCount() - 1), true);
    }
    std::string Db() const { return hub->SatelliteQvt->DataBase->FileName(); }
    static bool ProgressShown() {
        for (QWidget* w : QApplication::allWidgets())
            if (qobject_cast<TfrProgress*>(w) && w->isVisible()) return true;
        return false;
    }

};

}  // namespace sattest
