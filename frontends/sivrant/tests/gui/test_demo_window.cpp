// The plot window offscreen over the demo's sample survey, as the demo tells a user to
// open it: both objects' series are listed and the asteroid's six points plotted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SivrantTestEnv.h"

using namespace sivranttest;

TEST(DemoWindow, ShowsTheAsteroidAndTheSatelliteOfTheSampleSurvey) {
    EnsureQtApp();
    const DemoSurvey demo;
    ASSERT_TRUE(demo.written);
    const std::string& folder = demo.folder;

    // The program folder the demo prints, where quessel lies beside it.
    TForm1 form(QString::fromStdString(folder + "/bin"), "sivrant");
    form.show();
    // One series folder with its asteroid list and its satellite list: a row each, each
    // named for its folder and kind.
    EXPECT_EQ(Title(form.GroupBox2), "Shown 2 series");
    const std::string data = folder + "/survey/series1/vastrel/data/";
    const int asteroids = SeriesRowOf(form, data + "obj-asteroids-qvt.txt");
    const int satellites = SeriesRowOf(form, data + "obj-satellites-qvt.txt");
    ASSERT_GT(satellites, 0);
    ASSERT_GT(asteroids, 0);
    ASSERT_EQ(form.StringGrid1->rowCount(), 2);
    EXPECT_EQ(Cell(form.StringGrid1, asteroids - 1, 1), "/series1/ asteroids");
    EXPECT_EQ(Cell(form.StringGrid1, satellites - 1, 1), "/series1/ satellites");
    SelectRow(form.StringGrid1, satellites);
    ASSERT_EQ(form.StringGrid2->rowCount(), 1);
    EXPECT_EQ(Cell(form.StringGrid2, 0, 2), "91234 (NORAD)");
    EXPECT_EQ(form.Chart2->KeptSeries(0)->count(), 6);
    SelectRow(form.StringGrid1, asteroids);
    ASSERT_EQ(form.StringGrid2->rowCount(), 1);
    EXPECT_EQ(Cell(form.StringGrid2, 0, 2), "DEMO001 (MPC)");
    EXPECT_EQ(form.Chart1->KeptSeries(kApparent)->count(), 6);
    EXPECT_EQ(form.Chart2->KeptSeries(0)->count(), 6);
    EXPECT_EQ(form.Chart3->KeptSeries(0)->count(), 6);
    EXPECT_EQ(Title(form.GroupBox1), "plot: start time: 2024-04-06 22:14:46.500");
    // The magnitudes lie within a thousandth: marks every 0.0005 with four decimals, not
    // six; the right ascension, 0.01 degrees wide, every 0.005 degrees.
    EXPECT_EQ(form.Chart1->AxisY()->labelFormat().toStdString(), "%.4f");
    EXPECT_DOUBLE_EQ(form.Chart1->AxisY()->tickInterval(), 0.0005);
    EXPECT_EQ(form.Chart1->AxisY()->tickType(), QtCharts::QValueAxis::TicksDynamic);
    EXPECT_EQ(form.Chart2->AxisY()->labelFormat().toStdString(), "%.3f");
    // The captions in the words they mean.
    EXPECT_EQ(Title(form.GroupBox5).find("rms[arcsec]="), Title(form.GroupBox5).find("rms[")) << Title(form.GroupBox5);
    EXPECT_NE(Title(form.GroupBox5).find("res: mean[arcsec]="), std::string::npos) << Title(form.GroupBox5);
    EXPECT_NE(form.GroupBox8->title().toStdString().find("lmb+moving=zooming"), std::string::npos);

    form.close();
}
