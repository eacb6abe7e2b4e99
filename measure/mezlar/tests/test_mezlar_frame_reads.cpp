// A run of mezlar opens its frame a fixed number of times however many marks or tracks
// it measures on it: the openings are counted by the kernel (inotify) on the frame file.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "MezlarRunFolder.h"
#include "SyntheticFrame.h"
#include "measure/astrometry/SkyPositions.h"
#include "vastrel/config/MezlarTask.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/formats/ObjectList.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/records/Convert.h"

using namespace vastrelUtils;
using mezlartest::ProgramFolder;
using orvextest::ReadAll;

namespace {

// Openings of one file from the moment this is made. Closes are watched as well: the
// kernel folds an event into an identical one still unread, so opens alone would count
// as one.
class OpenCount {
public:
    explicit OpenCount(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE), 0) << path;
    }
    ~OpenCount() { close(fd_); }
    OpenCount(const OpenCount&) = delete;
    OpenCount& operator=(const OpenCount&) = delete;

    // The openings since the last call.
    int Take() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                EXPECT_TRUE(n < 0 && errno == EAGAIN) << "inotify read failed";
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                EXPECT_FALSE(e->mask & IN_Q_OVERFLOW);
                if (e->mask & IN_OPEN) ++opens_;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        const int n = opens_;
        opens_ = 0;
        return n;
    }

private:
    int fd_;
    int opens_ = 0;
};

// Twelve stars on a frame with a plate.
orvextest::SynthFrame StarField() {
    orvextest::SynthFrame f;
    f.width = f.height = 400;
    f.bitpix = -32;
    f.withPlate = true;
    f.plate = orvextest::LinearPlate(150.0, 30.0, 1.5, 10.0);
    f.SetKey("SIGMBLOB", 1.5);
    f.SetKey("PPM1_1", 1.0);
    f.SetKey("PPM1_2", 0.0);
    for (int i = 0; i < 12; ++i) f.stars.push_back({60.3 + 25 * i, 80.7 + 20 * i, 5.0e4, 1.5});
    return f;
}

std::vector<TMezlarMark> MarksOnStars(const orvextest::SynthFrame& f, size_t count) {
    std::vector<TMezlarMark> marks;
    for (size_t i = 0; i < count; ++i) marks.push_back({f.stars[i].x + 0.8, f.stars[i].y - 0.6, "", ""});
    return marks;
}

// The mark file of a track whose three marks lie at the given pixels of the base frame.
// `file` names a new file for the writers, which append.
std::vector<std::string> TrackMarks(const TPlateRec& plate, double x, double y, const std::string& file, int num) {
    TrackVtorichka t;
    for (int i = 0; i < 3; ++i) {
        TRecLabelPervichka_File b;
        CalcRaDe(x + 10 * i, y + 5 * i, plate, b.RA, b.DE);
        b.date = 60400;
        b.time = 0.5 + 0.01 * i;
        b.A = 1000;
        t.Blobs.push_back(b);
        t.Candidates.push_back("blank");
        t.Cast.push_back("blank");
    }
    sHeadTrack(file, false, getHeadTrack());
    sTrack(file, "", "", "", num, false, t, "T" + std::to_string(num), getHeadTrack());
    return ReadFromFile(file);
}

}  // namespace

TEST(MezlarFrameReads, PeakAndMarksOpenTheFrameAsOftenForTwelveMarksAsForOne) {
    for (const std::string mode : {"peak", "marks"}) {
        SCOPED_TRACE(mode);
        ProgramFolder s;
        const orvextest::SynthFrame f = StarField();
        const std::string frame = s.series + "/f01.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
        OpenCount opens(frame);

        std::vector<int> counts;
        for (size_t marks : {size_t(1), size_t(12)}) {
            SCOPED_TRACE(marks);
            ASSERT_TRUE(WriteMarksTask(s.task(), s.marksTask(frame, MarksOnStars(f, marks))));
            ASSERT_EQ(s.run({s.task(), mode}), 0) << ReadAll(s.dir.file("stderr.txt"));
            const auto r = s.results();
            ASSERT_EQ(r.size(), marks);
            for (const auto& one : r) EXPECT_EQ(one.Code, 0) << one.Description;
            EXPECT_EQ(mode == "peak" ? ReadFromFile(s.data()).size() : s.rows().Rows.size(), marks);
            counts.push_back(opens.Take());
        }
        EXPECT_GT(counts[0], 0);
        EXPECT_EQ(counts[1], counts[0]);
    }
}

TEST(MezlarFrameReads, TracksReadTheBaseFrameAsOftenForFiveTracksAsForOne) {
    ProgramFolder s;
    const std::string base = s.series + "/base.fits";
    ASSERT_EQ(orvextest::WriteSyntheticFrame(base, StarField()), 0);
    const TPlateRec plate = FitHeadToPlate(lHeadInf(base));
    ASSERT_FALSE(plate.CO1.empty());
    OpenCount opens(base);

    std::vector<int> counts;
    for (int tracks : {1, 5}) {
        SCOPED_TRACE(tracks);
        TMezlarTracksTask t = s.tracksTask(base);
        for (int n = 1; n <= tracks; ++n)
            t.Tracks.push_back({n, "T" + std::to_string(n), "NORAD", std::to_string(40000 + n),
                                TrackMarks(plate, 50.0 + 30 * n, 60.0 + 20 * n,
                                           s.dir.file("marks-" + std::to_string(tracks) + "-" + std::to_string(n)),
                                           n)});
        ASSERT_TRUE(WriteTracksTask(s.task(), t));
        opens.Take();  // the task writer does not touch the frame, but be sure
        ASSERT_EQ(s.run({s.task(), "tracks"}), 0) << ReadAll(s.dir.file("stderr.txt"));
        const auto r = s.results();
        ASSERT_EQ(r.size(), size_t(tracks));
        for (const auto& one : r) EXPECT_EQ(one.Code, 0) << one.Description;
        EXPECT_EQ(lListTrack(s.data()).size(), size_t(tracks));
        counts.push_back(opens.Take());
    }
    EXPECT_GT(counts[0], 0);
    EXPECT_EQ(counts[1], counts[0]);
}
