// The demo's sample survey as the plot viewer loads it: one series per list the
// processing left, the asteroid's and the satellite's points at their true places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "SurveyLoader.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "TruthFile.h"

TEST(DemoSurvey, FindsTheSeriesWithTheAsteroidAndTheSatellite) {
    orvextest::TempDir dir;
    const std::string folder = dir.file("demo");
    ASSERT_EQ(orvextest::RunTool(orvextest::ShellQuote(ORVEX_BINARY_DIR "/bin/samplesurvey") + " " +
                                 orvextest::ShellQuote(folder) + " >/dev/null"),
              0);
    const std::vector<truthtest::Row> truth = truthtest::ReadTruth(folder + "/truth.txt");
    const std::string data = folder + "/survey/series1/vastrel/data/";

    const TSurveyTrackOrvex survey = LoadSurvey(folder + "/survey");
    ASSERT_EQ(survey.size(), 2u);
    struct Case {
        const char* kind;
        std::string list;
    };
    for (const Case& c : {Case{"asteroid", data + "obj-asteroids-qvt.txt"}, Case{"satellite", data + "obj-satellites-qvt.txt"}}) {
        SCOPED_TRACE(c.kind);
        const auto series = std::find_if(survey.begin(), survey.end(), [&](const auto& s) { return s.Path == c.list; });
        ASSERT_NE(series, survey.end());
        ASSERT_EQ(series->Tracks.size(), 1u);
        const TrackOrvex& track = series->Tracks.front();
        const std::vector<truthtest::Row> rows = truthtest::RowsOf(truth, c.kind);
        EXPECT_EQ(std::string(c.kind) == "asteroid" ? track.MpcChecker : track.Norad, rows.front().id);
        // The series' telescope and filter from its frames.
        EXPECT_EQ(track.Telescope, "Demo-250");
        EXPECT_EQ(track.Filter, "V");
        ASSERT_EQ(track.Points.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const TRecLabelPervichka_File& p = track.Points[i];
            double dra = 0, dde = 0;
            truthtest::Offsets(rows[i].ra, rows[i].de, p.RA, p.DE, dra, dde);
            EXPECT_LE(std::hypot(dra, dde), 0.5) << i;
            // MJD 60406 is 2024-04-06; the time is the middle of the exposure.
            EXPECT_EQ(p.date, 60406);
            EXPECT_NEAR(p.time * 86400, truthtest::IsoSeconds(rows[i].midTime) - truthtest::IsoSeconds("2024-04-06T00:00:00"), 0.01)
                << i;
        }
    }
}
