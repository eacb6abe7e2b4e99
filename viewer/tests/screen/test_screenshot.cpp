// The main window on a real X server (Xvfb, through xvfb-run): the splash, then the window
// with its three default tool windows after the 3 s splash. The pictures the server shows
// are grabbed from its screen, kept beside the test programs (peerlux-splash.png,
// peerlux-main.png) and compared with what the widgets paint. Then the built viewer is
// started and driven with xdotool: a synthetic survey opened through the folder dialog,
// its frame activated and the stars found on the screen (peerlux-survey.png).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "SeriesFrames.h"

#include "MainWindowRun.h"
#include "ViewerTestEnv.h"
#include "ufmAbout.h"
#include "ufmImageView.h"
#include "ufmManagerObjects.h"
#include "ufmManagerSurvey.h"
#include "ufrFrameDock.h"
#include "ufrProgress.h"

namespace {

using viewertest::MainWindowRun;
using viewertest::PumpUntil;

const std::string kShots = ORVEX_BINARY_DIR "/tests/";

QImage Screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// What the server shows at a widget's place, against what the widget paints (part: a
// rectangle of the widget, all of it when empty).
bool ShownAsPainted(const QImage& screen, QWidget* w, QRect part = QRect()) {
    if (part.isEmpty()) part = w->rect();
    const QImage painted = w->grab(part).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = screen.copy(QRect(w->mapToGlobal(part.topLeft()), part.size()));
    if (painted.size() != shown.size()) return false;
    // The server blends the half-transparent edges of generated (greyed) icons a little
    // apart from the widget's own paint: a few scattered pixels may differ, a window out
    // of place or unpainted differs over large areas.
    int differing = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            if (painted.pixel(x, y) != shown.pixel(x, y)) ++differing;
    return differing * 200 <= painted.width() * painted.height();
}

TEST(Screenshot, SplashThenTheThreeDefaultWindows) {
    viewertest::EnsureQtApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    viewertest::ViewerFolders f;
    MainWindowRun run(f, false, 3000);
    TfmMain* main = run.main;
    bool splashShown = false;
    QTimer look;
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QPointer<TfrProgress> panel = main->DockArea->findChild<TfrProgress*>();
        TfmAbout* about = panel ? panel->findChild<TfmAbout*>() : nullptr;
        if (!about) return;
        const QImage screen = Screen();
        screen.copy(main->frameGeometry()).save(QString::fromStdString(kShots + "peerlux-splash.png"));
        // The picture and the text; the running bar changes between two grabs.
        splashShown = ShownAsPainted(screen, about->Image1) && ShownAsPainted(screen, about->Label1);
    });
    look.start(1500);
    ASSERT_TRUE(PumpUntil([&] { return main->Started(); }));
    EXPECT_TRUE(splashShown);
    ASSERT_TRUE(fmImageView->DockFrame->IsShowing());
    // Give the server time to show the last paint.
    PumpUntil([] { return false; }, 500);
    const QImage screen = Screen();
    screen.copy(main->frameGeometry()).save(QString::fromStdString(kShots + "peerlux-main.png"));
    EXPECT_EQ(main->DockArea->findChild<TfrProgress*>(), nullptr);
    // The image view lies on top; of the two managers their caption bars show at the left.
    EXPECT_TRUE(ShownAsPainted(screen, fmImageView->DockFrame));
    EXPECT_TRUE(ShownAsPainted(screen, fmManagerSurvey->DockFrame, QRect(0, 0, 150, 28)));
    EXPECT_TRUE(ShownAsPainted(screen, fmManagerObjects->DockFrame, QRect(0, 0, 150, 28)));
    EXPECT_TRUE(ShownAsPainted(screen, main->MainMenu1));
}

// The output of a command run without a shell (xdotool's arguments are ours).
std::string Command(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    return text;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The visible windows of a process.
std::vector<std::string> WindowsOf(pid_t pid) {
    std::vector<std::string> ids;
    const std::string text = Command({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", ""});
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty()) ids.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return ids;
}

struct Spot {
    double x, y;
};

// Small bright blobs of a picture: connected pixels brighter than the limit, no wider or
// higher than 24 pixels (the windows' white areas are larger); their centroids.
std::vector<Spot> BrightSpots(const QImage& image, int limit) {
    const int w = image.width(), h = image.height();
    std::vector<char> seen(std::size_t(w) * h, 0);
    std::vector<Spot> spots;
    auto bright = [&](int x, int y) { return qGray(image.pixel(x, y)) > limit; };
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (seen[std::size_t(y0) * w + x0] || !bright(x0, y0)) continue;
            std::vector<QPoint> stack{{x0, y0}};
            seen[std::size_t(y0) * w + x0] = 1;
            double sx = 0, sy = 0;
            int n = 0, left = x0, right = x0, top = y0, bottom = y0;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                sx += p.x();
                sy += p.y();
                ++n;
                left = std::min(left, p.x());
                right = std::max(right, p.x());
                top = std::min(top, p.y());
                bottom = std::max(bottom, p.y());
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h) continue;
                    char& s = seen[std::size_t(q.y()) * w + q.x()];
                    if (s || !bright(q.x(), q.y())) continue;
                    s = 1;
                    stack.push_back(q);
                }
            }
            if (right - left < 24 && bottom - top < 24) spots.push_back({sx / n, sy / n});
        }
    return spots;
}

TEST(Screenshot, ASurveyOpenedThroughTheFolderDialogShowsItsStars) {
    viewertest::EnsureQtApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    viewertest::ViewerFolders f;
    // Stars close to the frame's centre, so that the first view shows all of them.
    viewertest::FrameSpec spec = viewertest::At(0, 400, 300);
    spec.stars = {{140.0, 110.0, 3e5, 1.5}, {262.0, 98.0, 3e5, 1.5}, {205.0, 152.0, 3e5, 1.5},
                  {168.0, 196.0, 3e5, 1.5}, {251.0, 187.0, 3e5, 1.5}};
    const std::string folder = f.Base() + "survey/";
    viewertest::WriteFrame(folder, "step1.fits", spec);

    const std::string viewer = ORVEX_BINARY_DIR "/bin/peerlux";
    const pid_t pid = fork();
    if (pid == 0) {
        char* argv[] = {const_cast<char*>(viewer.c_str()), nullptr};
        ::execv(viewer.c_str(), argv);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    struct Stop {
        pid_t pid;
        ~Stop() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } stop{pid};

    // The main window by its caption; windows that come later are the dialogs.
    std::string main;
    ASSERT_TRUE(PumpUntil([&] {
        for (const std::string& id : WindowsOf(pid))
            if (Command({"xdotool", "getwindowname", id}).rfind("peerlux - ", 0) == 0) main = id;
        return !main.empty();
    }, 60000));
    // The splash lasts 3 s.
    Sleep(6000);
    const std::vector<std::string> before = WindowsOf(pid);
    auto newWindow = [&] {
        for (const std::string& id : WindowsOf(pid))
            if (std::find(before.begin(), before.end(), id) == before.end()) return id;
        return std::string();
    };
    Command({"xdotool", "windowfocus", "--sync", main});
    Command({"xdotool", "key", "ctrl+shift+o"});
    std::string dialog;
    ASSERT_TRUE(PumpUntil([&] { return !(dialog = newWindow()).empty(); }, 30000));
    EXPECT_EQ(Command({"xdotool", "getwindowname", dialog}),
              "peerlux. Open series...\nSearch mode of files of series: only STEP\n");
    Command({"xdotool", "windowfocus", "--sync", dialog});
    Sleep(500);
    Command({"xdotool", "type", "--delay", "10", folder});
    Command({"xdotool", "key", "Return"});
    // The activation question and the report.
    int answered = 0;
    for (int i = 0; i < 60 && answered < 2; ++i) {
        Sleep(500);
        const std::string id = newWindow();
        if (id.empty() || id == dialog) continue;
        Command({"xdotool", "windowfocus", "--sync", id});
        Sleep(300);
        // Cancel, the last button, has the focus: the question is answered Yes two buttons
        // to the left.
        if (answered == 0) Command({"xdotool", "key", "--delay", "100", "Tab", "Tab"});
        Command({"xdotool", "key", "Return"});
        ++answered;
        PumpUntil([&] { return newWindow() != id; }, 5000);
    }
    EXPECT_EQ(answered, 2);
    Sleep(1500);
    const QImage screen = Screen();
    screen.save(QString::fromStdString(kShots + "peerlux-survey.png"));

    // The stars' pattern must turn up among the small bright spots, moved as a whole
    // (scale 1, no turn, no mirror: the display keeps the frame's axes).
    const std::vector<Spot> spots = BrightSpots(screen, 200);
    ASSERT_GE(spots.size(), spec.stars.size());
    int matches = 0;
    for (const Spot& s0 : spots) {
        const double dx = s0.x - spec.stars[0].x, dy = s0.y - spec.stars[0].y;
        bool all = true;
        for (const auto& star : spec.stars) {
            bool found = false;
            for (const Spot& s : spots)
                if (std::abs(s.x - (star.x + dx)) <= 1.5 && std::abs(s.y - (star.y + dy)) <= 1.5) found = true;
            all = all && found;
        }
        if (all) ++matches;
    }
    EXPECT_EQ(matches, 1) << spots.size() << " spots";
}

}  // namespace
