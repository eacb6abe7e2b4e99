// The main window on a real X server (Xvfb, through xvfb-run): the splash, then the window
// with its three default tool windows after the 3 s splash. The pictures the server shows
// are grabbed from its screen, kept beside the test programs (peerlux-splash.png,
// peerlux-main.png) and compared with what the widgets paint. Then the built viewer is
// started and driven with xdotool: a synthetic survey opened through the folder dialog,
// its frame activated and the stars found on the screen (peerlux-survey.png). Last, a
// series with the three kinds of object lists: each object's pixel is computed with
// astropy from the frame's TAN WCS, and the list's colour must be on the screen there
// (peerlux-objects.png), and the same for both satellite lists (peerlux-satellites.png).
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MainWindowRun.h"
#include "SeriesFrames.h"
#include "ViewerTestEnv.h"
#include "uKezObjects.h"
#include "uKezSurvey.h"
#include "ufmAbout.h"
#include "ufmImageView.h"
#include "ufmManagerObjects.h"
#include "ufmManagerSurvey.h"
#include "ufrFrameDock.h"
#include "ufrObjAsteroidQvt.h"
#include "ufrProgress.h"
#include "vastrel/formats/ObjectList.h"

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

// How a command run without a shell ended (xdotool's arguments are ours): its exit status,
// -1 when it was stopped at its time limit, and what it wrote.
struct CommandResult {
    int status = -1;
    std::string out;
};

CommandResult RunCommand(const std::vector<std::string>& args, int limitMs = 10000) {
    CommandResult r;
    int out[2];
    if (::pipe(out) != 0) return r;
    const pid_t pid = fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return r;
    }
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        // xdotool complains on its error stream where the server has no focus window; the
        // status tells failure.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    ::close(out[1]);
    // A command that waits (--sync) must not hold the test beyond its limit.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    char buf[512];
    bool stopped = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            stopped = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        r.out.append(buf, std::size_t(n));
    }
    ::close(out[0]);
    if (stopped) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!stopped && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty()) lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

struct XWindow {
    std::string id;
    // The caption, its lines joined by "|".
    std::string name;
};

// The built viewer, started as a user starts it and driven through the X server with
// xdotool. There is no window manager under Xvfb: windows are told apart by their captions
// and only mapped ones count, and the input focus is set on the server itself.
class DrivenViewer {
public:
    explicit DrivenViewer(const std::string& program) {
        pid_ = fork();
        if (pid_ == 0) {
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            ::execv(program.c_str(), argv);
            _exit(127);
        }
    }
    ~DrivenViewer() {
        if (pid_ > 0 && ended_.empty()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    DrivenViewer(const DrivenViewer&) = delete;
    DrivenViewer& operator=(const DrivenViewer&) = delete;

    bool Started() const { return pid_ > 0; }

    // How the viewer ended; empty while it runs.
    std::string Ended() {
        if (ended_.empty() && pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                           : "was ended by signal " + std::to_string(WTERMSIG(status));
            }
        }
        return ended_;
    }

    // The viewer's mapped windows.
    std::vector<XWindow> Visible() {
        std::vector<XWindow> windows;
        for (const std::string& id :
             Lines(RunCommand({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_), "--name", ""}).out)) {
            std::string name;
            for (const std::string& line : Lines(RunCommand({"xdotool", "getwindowname", id}).out))
                name += (name.empty() ? "" : "|") + line;
            // The search also names the root window, which has no caption.
            if (!name.empty()) windows.push_back({id, name});
        }
        return windows;
    }

    // What the viewer shows, for a failure's message; the screen is kept as the test's
    // picture.
    std::string Shown() {
        Screen().save(QString::fromStdString(kShots + "peerlux-survey.png"));
        std::string text;
        for (const XWindow& w : Visible()) text += " \"" + w.name + "\"";
        const std::string ended = Ended();
        return "; mapped windows:" + (text.empty() ? std::string(" none") : text) +
               (ended.empty() ? "" : "; the viewer " + ended);
    }

    // The steps' times, for a slow run's log.
    static void Log(const std::string& what) {
        static const auto t0 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::fprintf(stderr, "%7.1f s: %s\n", s, what.c_str());
    }

    // Waits for a mapped window whose caption passes `wanted`; a window whose caption
    // passes `unwanted` (an error where a result is awaited) ends the wait at once.
    testing::AssertionResult WaitFor(const std::string& step, const std::function<bool(const std::string&)>& wanted,
                                     int limitMs, XWindow& found,
                                     const std::function<bool(const std::string&)>& unwanted = {}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        do {
            for (const XWindow& w : Visible()) {
                if (wanted(w.name)) {
                    Log(step + ": shown");
                    found = w;
                    return testing::AssertionSuccess();
                }
                if (unwanted && unwanted(w.name))
                    return testing::AssertionFailure() << step << ": \"" << w.name << "\" came instead" << Shown();
            }
            if (!Ended().empty()) break;
            PumpUntil([] { return false; }, 200);
        } while (std::chrono::steady_clock::now() < end);
        return testing::AssertionFailure() << step << ": not there within " << limitMs / 1000 << " s" << Shown();
    }

    // Waits until a window is unmapped.
    testing::AssertionResult WaitGone(const std::string& step, const XWindow& window, int limitMs) {
        const bool gone = PumpUntil([&] {
            const std::vector<XWindow> shown = Visible();
            return std::none_of(shown.begin(), shown.end(), [&](const XWindow& w) { return w.id == window.id; });
        }, limitMs);
        if (gone) return testing::AssertionSuccess();
        return testing::AssertionFailure() << step << ": \"" << window.name << "\" still there after "
                                           << limitMs / 1000 << " s" << Shown();
    }

    // Gives a window the input focus before keys are sent to it. The server refuses the
    // focus (BadMatch) to a window not yet viewable, and the viewer may move it while it
    // shows a window of its own: try until the server reports it on the window.
    testing::AssertionResult Focus(const std::string& step, const XWindow& window, int limitMs = 30000) {
        const bool focused = PumpUntil([&] {
            if (Lines(RunCommand({"xdotool", "getwindowfocus"}).out) == std::vector<std::string>{window.id}) return true;
            RunCommand({"xdotool", "windowfocus", "--sync", window.id}, 3000);
            return false;
        }, limitMs);
        if (focused) return testing::AssertionSuccess();
        return testing::AssertionFailure() << step << ": \"" << window.name << "\" did not get the focus within "
                                           << limitMs / 1000 << " s" << Shown();
    }

    // Keys to the focused window.
    testing::AssertionResult Keys(const std::string& step, const std::vector<std::string>& keys) {
        std::vector<std::string> args{"xdotool", "key", "--delay", "100"};
        args.insert(args.end(), keys.begin(), keys.end());
        Log(step + ": sent");
        if (RunCommand(args).status == 0) return testing::AssertionSuccess();
        return testing::AssertionFailure() << step << ": xdotool could not send the keys";
    }

private:
    pid_t pid_ = -1;
    std::string ended_;
};

// Clipboard text that notes when a program has taken it.
class WatchedText : public QMimeData {
public:
    mutable bool taken = false;

protected:
    QVariant retrieveData(const QString& type, QVariant::Type preferred) const override {
        taken = true;
        return QMimeData::retrieveData(type, preferred);
    }
};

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

// How many places the whole pattern of stars lies among the small bright spots, moved as
// a whole (scale 1, no turn, no mirror: the display keeps the frame's axes).
int PatternMatches(const std::vector<Spot>& spots, const std::vector<orvextest::SynthStar>& stars) {
    int matches = 0;
    for (const Spot& s0 : spots) {
        const double dx = s0.x - stars[0].x, dy = s0.y - stars[0].y;
        bool all = true;
        for (const auto& star : stars) {
            bool found = false;
            for (const Spot& s : spots)
                if (std::abs(s.x - (star.x + dx)) <= 1.5 && std::abs(s.y - (star.y + dy)) <= 1.5) found = true;
            all = all && found;
        }
        if (all) ++matches;
    }
    return matches;
}

// Every step waits on what the server shows, with a limit of its own that holds for the
// sanitized viewer on a loaded machine; a failure names the step and what was shown.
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

    // The pointer stays out of the way: over the folder dialog's completion list it would
    // pick an entry.
    ASSERT_EQ(RunCommand({"xdotool", "mousemove", "0", "0"}).status, 0) << "xdotool cannot reach the X server";
    DrivenViewer viewer(ORVEX_BINARY_DIR "/bin/peerlux");
    ASSERT_TRUE(viewer.Started());
    const auto named = [](const std::string& caption) { return [caption](const std::string& n) { return n == caption; }; };
    const auto startsWith = [](const std::string& prefix) {
        return [prefix](const std::string& n) { return n.rfind(prefix, 0) == 0; };
    };
    // Any message but the awaited one ends a wait: the folder without frames and a failed
    // load say so in one.
    const auto otherMessage = [](const std::string& awaited) {
        return [awaited](const std::string& n) {
            return n != awaited && (n == "Confirmation" || n == "Information" || n == "Warning" || n == "Error");
        };
    };

    XWindow main;
    ASSERT_TRUE(viewer.WaitFor("the main window", startsWith("peerlux - "), 120000, main));
    // The survey manager's command exists once the splash is over; until then the keys are
    // lost, and are sent again.
    XWindow dialog;
    bool opened = false;
    const auto openUntil = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (!opened && viewer.Ended().empty() && std::chrono::steady_clock::now() < openUntil) {
        ASSERT_TRUE(viewer.Focus("the main window before Ctrl+Shift+O", main));
        ASSERT_TRUE(viewer.Keys("Ctrl+Shift+O", {"ctrl+shift+o"}));
        opened = viewer.WaitFor("the folder dialog", startsWith("peerlux. Open series"), 15000, dialog);
    }
    ASSERT_TRUE(opened) << "the folder dialog did not open within 180 s" << viewer.Shown();
    EXPECT_EQ(dialog.name, "peerlux. Open series... - Search mode of files of series: only STEP");
    // The folder is pasted whole: typed key by key, the dialog starts to follow the partial
    // path while it reads the folders on the way (a large /tmp), and under load it drops
    // the head of what was typed ("Directory not found") or ends in another folder.
    ASSERT_TRUE(viewer.Focus("the folder dialog", dialog));
    auto* text = new WatchedText;
    text->setText(QString::fromStdString(folder));
    QGuiApplication::clipboard()->setMimeData(text);
    ASSERT_TRUE(viewer.Keys("pasting the folder", {"ctrl+v"}));
    // The viewer reads the clipboard from this process, which must answer meanwhile.
    ASSERT_TRUE(PumpUntil([&] { return text->taken; }, 60000))
        << "the folder dialog did not take the folder from the clipboard within 60 s" << viewer.Shown();
    ASSERT_TRUE(viewer.Keys("Return in the folder dialog", {"Return"}));

    // Searching and loading, then the question whether to activate the frame; it is answered
    // Yes: Cancel, the last button, has the focus, and Yes is two buttons to the left.
    XWindow question;
    ASSERT_TRUE(viewer.WaitFor("the activation question", named("Confirmation"), 180000, question,
                               otherMessage("Confirmation")));
    ASSERT_TRUE(viewer.Focus("the activation question", question));
    ASSERT_TRUE(viewer.Keys("Yes to the question", {"Tab", "Tab", "Return"}));
    ASSERT_TRUE(viewer.WaitGone("the activation question after Yes", question, 60000));
    // The activation, then its report.
    XWindow report;
    ASSERT_TRUE(viewer.WaitFor("the report", named("Information"), 180000, report, otherMessage("Information")));
    ASSERT_TRUE(viewer.Focus("the report", report));
    ASSERT_TRUE(viewer.Keys("Ok to the report", {"Return"}));
    ASSERT_TRUE(viewer.WaitGone("the report after Ok", report, 60000));

    // The main window, grabbed until the view under the report is painted again.
    const std::string geometry = RunCommand({"xdotool", "getwindowgeometry", "--shell", main.id}).out;
    QRect window;
    for (const std::string& line : Lines(geometry)) {
        const QString l = QString::fromStdString(line);
        const int value = l.section('=', 1).toInt();
        if (l.startsWith("X=")) window.moveLeft(value);
        if (l.startsWith("Y=")) window.moveTop(value);
        if (l.startsWith("WIDTH=")) window.setWidth(value);
        if (l.startsWith("HEIGHT=")) window.setHeight(value);
    }
    ASSERT_FALSE(window.isEmpty()) << geometry;
    QImage shot;
    std::vector<Spot> spots;
    int matches = 0;
    const bool seen = PumpUntil([&] {
        shot = Screen().copy(window);
        spots = BrightSpots(shot, 200);
        matches = PatternMatches(spots, spec.stars);
        return matches == 1;
    }, 60000);
    shot.save(QString::fromStdString(kShots + "peerlux-survey.png"));
    EXPECT_TRUE(seen) << "the stars on the screen: " << matches << " places of the pattern among " << spots.size()
                      << " spots within 60 s" << viewer.Shown();
    EXPECT_EQ(viewer.Ended(), "");
}

// The frame pixels (0-based, as the viewer counts them) of sky positions through the
// frame's WCS, computed by astropy.
std::vector<Spot> AstropyPixels(const std::string& fitsFile, const std::vector<std::pair<double, double>>& sky) {
    QStringList args{"-c",
                     "import sys\n"
                     "from astropy.io import fits\n"
                     "from astropy.wcs import WCS\n"
                     "w = WCS(fits.getheader(sys.argv[1]))\n"
                     "v = [float(a) for a in sys.argv[2:]]\n"
                     "for ra, de in zip(v[0::2], v[1::2]):\n"
                     "    x, y = w.all_world2pix(ra, de, 0)\n"
                     "    print('%.6f %.6f' % (x, y))\n",
                     QString::fromStdString(fitsFile)};
    for (const auto& [ra, de] : sky) args << QString::number(ra, 'f', 10) << QString::number(de, 'f', 10);
    QProcess p;
    p.start("/usr/bin/python3", args);
    EXPECT_TRUE(p.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), static_cast<int>(sky.size())) << p.readAllStandardError().toStdString();
    std::vector<Spot> out;
    for (const QString& l : lines) {
        const QStringList xy = l.split(' ');
        out.push_back({xy.value(0).toDouble(), xy.value(1).toDouble()});
    }
    return out;
}

// Pixels of a colour on the screen around a point, within a radius.
int ColourNear(const QImage& screen, QPoint at, QRgb colour, int radius) {
    int n = 0;
    for (int y = at.y() - radius; y <= at.y() + radius; ++y)
        for (int x = at.x() - radius; x <= at.x() + radius; ++x)
            if (screen.rect().contains(x, y) && screen.pixel(x, y) == colour) ++n;
    return n;
}

TEST(Screenshot, TheImageViewDrawsTheObjectListsWhereTheWcsPutsThem) {
    viewertest::EnsureQtApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    viewertest::ViewerFolders f;
    MainWindowRun run(f);
    const std::string folder = f.Base() + "objects/";
    viewertest::FrameSpec spec = viewertest::At(0, 400, 300);
    spec.stars = {{200.0, 150.0, 3e4, 1.5}};
    spec.withPlate = true;
    spec.plate = orvextest::QvtPlate(150, 30, 2.0, 15, 400, 300);
    const std::string frameFile = viewertest::WriteFrame(folder, "step001.fits", spec);
    TKezFits* fits = KezSurvey->AddFits(frameFile);
    ASSERT_TRUE(fits->HasEquSys());
    // Sky positions of chosen pixels through the viewer's plate; astropy says where the
    // WCS puts them.
    const auto sky = [&](double x, double y) {
        double ra = 0, de = 0;
        fits->XYToRaDe(x, y, ra, de);
        return std::pair{ra, de};
    };
    const std::vector<std::pair<double, double>> objects = {sky(160, 120), sky(150, 115), sky(250, 130), sky(230, 190)};
    const auto cell = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.8f", v);
        return std::string(text);
    };
    std::filesystem::create_directories(folder + "vastrel/data");
    // Asteroid 1 at 21:30 (the frame's time) and a minute before; MPC asteroid 5 at 21:30.
    std::string qvt = "v2\n" + vastrelUtils::getHeadTrack() + "\n";
    for (int mark = 0; mark < 2; ++mark) {
        std::string row;
        for (const THeadTrack& c : vastrelUtils::GetColumns(vastrelUtils::getHeadTrack())) {
            std::string v = "0";
            if (c.Name == "N" || c.Name == "Draw") v = "1";
            if (c.Name == "QVTName") v = "A1";
            if (c.Name == "date") v = "2024-05-06";
            if (c.Name == "time") v = mark == 0 ? "21:30:00.000" : "21:29:00.000";
            if (c.Name == "RA") v = cell(objects[std::size_t(mark)].first);
            if (c.Name == "DE") v = cell(objects[std::size_t(mark)].second);
            if (c.Name == "MPCChecker" || c.Name == "NORAD" || c.Name == "QVTID") v = "";
            if (c.Name == "TrMade") v = "STROB";
            row += v + "\t";
        }
        qvt += row + "\n";
    }
    orvextest::WriteAll(folder + TKezObjects::AsteroidQvtFile, qvt + "---\n");
    orvextest::WriteAll(folder + TKezObjects::AsteroidMpcFile,
                        "v2\n" + vastrelUtils::getHeadMPC() + "\n5\t1\t2024-05-06\t21:30:00.000\t2019 AB\t" +
                            cell(objects[2].first) + "\t" + cell(objects[2].second) + "\t18.2\t0\t1\n---\n");
    orvextest::WriteAll(folder + TKezObjects::StarVsxFile,
                        "v2\n" + vastrelUtils::getHeadVSX() + "\n7\tVSX\tV Ori\t-\t" + cell(objects[3].first) +
                            "\t" + cell(objects[3].second) + "\t0\t0\tOri\tEA\t1.2\t10-11\t1\n");
    fits->SetActive(true);
    ASSERT_EQ(KezObjects->AsteroidQvt->State, lsOpen);
    ASSERT_EQ(KezObjects->AsteroidMpc->State, lsOpen);
    ASSERT_EQ(KezObjects->StarVsx->State, lsOpen);
    ASSERT_TRUE(PumpUntil([] { return fmImageView->Fits != nullptr && !fmImageView->Image1->Picture.isNull(); }));
    PumpUntil([] { return false; }, 1000);
    const QImage screen = Screen();
    screen.save(QString::fromStdString(kShots + "peerlux-objects.png"));

    const std::vector<Spot> pixels = AstropyPixels(frameFile, objects);
    ASSERT_EQ(pixels.size(), objects.size());
    // Astropy and the viewer's plate agree on the chosen pixels.
    EXPECT_NEAR(pixels[2].x, 250, 0.05);
    EXPECT_NEAR(pixels[2].y, 130, 0.05);
    const TKezRect scene = fits->GetSceneRect();
    const QPoint origin = fmImageView->Image1->mapToGlobal(QPoint(0, 0));
    const auto onScreen = [&](const Spot& p, double dx, double dy) {
        double sx = 0, sy = 0;
        fits->Geometry.FrameToScene(p.x + dx, p.y + dy, sx, sy);
        return origin + QPoint(int(std::floor(sx)) - scene.Left, int(std::floor(sy)) - scene.Top);
    };
    const QRgb red = qRgb(255, 0, 0), yellow = qRgb(255, 255, 0);
    // The yellow square of half-size 3 at asteroid 1's position, its left and right sides.
    EXPECT_GT(ColourNear(screen, onScreen(pixels[0], -3, 0), yellow, 1), 0);
    EXPECT_GT(ColourNear(screen, onScreen(pixels[0], 3, 0), yellow, 1), 0);
    EXPECT_EQ(ColourNear(screen, onScreen(pixels[0], 0, 0), yellow, 1), 0) << "an empty square";
    // The red MPC square of half-size 17 and the red VSX circle of radius 10.
    for (const auto& [dx, dy] : {std::pair{-17, 0}, std::pair{17, 0}, std::pair{0, -17}, std::pair{0, 17}})
        EXPECT_GT(ColourNear(screen, onScreen(pixels[2], dx, dy), red, 1), 0) << dx << " " << dy;
    for (const auto& [dx, dy] : {std::pair{-10, 0}, std::pair{10, 0}, std::pair{0, -10}})
        EXPECT_GT(ColourNear(screen, onScreen(pixels[3], dx, dy), red, 1), 0) << dx << " " << dy;
    EXPECT_EQ(ColourNear(screen, onScreen(pixels[3], 0, 0), red, 4), 0);
    // The outline around the track runs 7 pixels outside the marks.
    EXPECT_GT(ColourNear(screen, onScreen(pixels[0], 0, 0), yellow, 12) - ColourNear(screen, onScreen(pixels[0], 0, 0), yellow, 4), 10);
}

// Both satellite lists over one frame: the yellow square (half-size 15) of the satellite
// found by the system and the red square (half-size 17) of the catalogued one, where
// astropy puts their sky positions (peerlux-satellites.png).
TEST(Screenshot, TheImageViewDrawsBothSatelliteListsWhereTheWcsPutsThem) {
    viewertest::EnsureQtApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    viewertest::ViewerFolders f;
    MainWindowRun run(f);
    const std::string folder = f.Base() + "satellites/";
    viewertest::FrameSpec spec = viewertest::At(0, 400, 300);
    spec.stars = {{200.0, 150.0, 3e4, 1.5}};
    spec.withPlate = true;
    spec.plate = orvextest::QvtPlate(150, 30, 2.0, 15, 400, 300);
    const std::string frameFile = viewertest::WriteFrame(folder, "step001.fits", spec);
    TKezFits* fits = KezSurvey->AddFits(frameFile);
    ASSERT_TRUE(fits->HasEquSys());
    const auto sky = [&](double x, double y) {
        double ra = 0, de = 0;
        fits->XYToRaDe(x, y, ra, de);
        return std::pair{ra, de};
    };
    const std::vector<std::pair<double, double>> objects = {sky(140, 110), sky(110, 95), sky(270, 200)};
    const auto cell = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.8f", v);
        return std::string(text);
    };
    std::filesystem::create_directories(folder + "vastrel/data");
    // Satellite 3 at 21:30 (the frame's time) and a minute before; catalogued 8 at 21:30.
    std::string qvt = "v2\nN:Int\tNBl:Int\tQVTName:Text\tdate:Date\ttime:Time\tRA:Float:deg\tDE:Float:deg\t"
                      "AccurRaDe:Float\tm:Float\tm_m:Float\tNORAD:Text\tTrMade:Text\tDraw:Bool\n";
    for (int mark = 0; mark < 2; ++mark)
        qvt += "3\t2\tSAT 3\t2024-05-06\t" + std::string(mark == 0 ? "21:30:00.000" : "21:29:00.000") + "\t" +
               cell(objects[std::size_t(mark)].first) + "\t" + cell(objects[std::size_t(mark)].second) +
               "\t0.5\t9.1\t9.25\t25544\tSTROB\t1\n";
    orvextest::WriteAll(folder + TKezObjects::SatelliteQvtFile, qvt + "---\n");
    orvextest::WriteAll(folder + TKezObjects::SatelliteCatFile,
                        "v2\n" + vastrelUtils::getHeadSAT() + "\n8\t1\t2024-05-06\t21:30:00.000\t43013\t" +
                            cell(objects[2].first) + "\t" + cell(objects[2].second) + "\t1\n---\n");
    fits->SetActive(true);
    ASSERT_EQ(KezObjects->SatelliteQvt->State, lsOpen);
    ASSERT_EQ(KezObjects->SatelliteCat->State, lsOpen);
    ASSERT_TRUE(PumpUntil([] { return fmImageView->Fits != nullptr && !fmImageView->Image1->Picture.isNull(); }));
    PumpUntil([] { return false; }, 1000);
    const QImage screen = Screen();
    screen.save(QString::fromStdString(kShots + "peerlux-satellites.png"));

    const std::vector<Spot> pixels = AstropyPixels(frameFile, objects);
    ASSERT_EQ(pixels.size(), objects.size());
    EXPECT_NEAR(pixels[2].x, 270, 0.05);
    EXPECT_NEAR(pixels[2].y, 200, 0.05);
    const TKezRect scene = fits->GetSceneRect();
    const QPoint origin = fmImageView->Image1->mapToGlobal(QPoint(0, 0));
    const auto onScreen = [&](const Spot& p, double dx, double dy) {
        double sx = 0, sy = 0;
        fits->Geometry.FrameToScene(p.x + dx, p.y + dy, sx, sy);
        return origin + QPoint(int(std::floor(sx)) - scene.Left, int(std::floor(sy)) - scene.Top);
    };
    const QRgb red = qRgb(255, 0, 0), yellow = qRgb(255, 255, 0);
    for (const auto& [dx, dy] : {std::pair{-15, 0}, std::pair{15, 0}, std::pair{0, -15}, std::pair{0, 15}})
        EXPECT_GT(ColourNear(screen, onScreen(pixels[0], dx, dy), yellow, 1), 0) << dx << " " << dy;
    EXPECT_EQ(ColourNear(screen, onScreen(pixels[0], 0, 0), yellow, 4), 0) << "an empty square";
    for (const auto& [dx, dy] : {std::pair{-17, 0}, std::pair{17, 0}, std::pair{0, -17}, std::pair{0, 17}})
        EXPECT_GT(ColourNear(screen, onScreen(pixels[2], dx, dy), red, 1), 0) << dx << " " << dy;
    EXPECT_EQ(ColourNear(screen, onScreen(pixels[2], 0, 0), red, 4), 0);
    // The catalogued list draws nothing yellow, the list found by the system nothing red.
    EXPECT_EQ(ColourNear(screen, onScreen(pixels[2], 0, 0), yellow, 20), 0);
    EXPECT_EQ(ColourNear(screen, onScreen(pixels[0], 0, 0), red, 10), 0);
}

// The object manager beside the image view: a double click on an asteroid's row centres
// the view on the object's box (peerlux-objmanager.png).
TEST(Screenshot, ADoubleClickOnAnObjectRowCentresItsBox) {
    viewertest::EnsureQtApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    viewertest::ViewerFolders f;
    MainWindowRun run(f);
    const std::string folder = f.Base() + "objmanager/";
    // Larger than the view, so that centring has to scroll.
    viewertest::FrameSpec spec = viewertest::At(0, 2400, 1800);
    spec.stars = {{1800.0, 1400.0, 3e4, 1.5}};
    spec.withPlate = true;
    spec.plate = orvextest::QvtPlate(150, 30, 2.0, 0, 2400, 1800);
    const std::string frameFile = viewertest::WriteFrame(folder, "step001.fits", spec);
    TKezFits* fits = KezSurvey->AddFits(frameFile);
    std::filesystem::create_directories(folder + "vastrel/data");
    const auto cell = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.8f", v);
        return std::string(text);
    };
    // Asteroid 3 moves from (1790, 1380) to (1810, 1400) over two marks around the frame's time.
    std::string qvt = "v2\n" + vastrelUtils::getHeadTrack() + "\n";
    const double px[2][2] = {{1790, 1380}, {1810, 1400}};
    for (int mark = 0; mark < 2; ++mark) {
        double ra = 0, de = 0;
        fits->XYToRaDe(px[mark][0], px[mark][1], ra, de);
        std::string row;
        for (const THeadTrack& c : vastrelUtils::GetColumns(vastrelUtils::getHeadTrack())) {
            std::string v = "0";
            if (c.Name == "N") v = "3";
            if (c.Name == "Draw") v = "1";
            if (c.Name == "QVTName") v = "A3";
            if (c.Name == "date") v = "2024-05-06";
            if (c.Name == "time") v = mark == 0 ? "21:30:00.000" : "21:31:00.000";
            if (c.Name == "RA") v = cell(ra);
            if (c.Name == "DE") v = cell(de);
            if (c.Name == "MPCChecker" || c.Name == "NORAD" || c.Name == "QVTID") v = "";
            if (c.Name == "TrMade") v = "STROB";
            row += v + "\t";
        }
        qvt += row + "\n";
    }
    orvextest::WriteAll(folder + TKezObjects::AsteroidQvtFile, qvt + "---\n");
    fits->SetActive(true);
    ASSERT_EQ(KezObjects->AsteroidQvt->State, lsOpen);
    fmManagerObjects->ShowDock();
    auto* frame = dynamic_cast<TfrObjAsteroidQvt*>(fmManagerObjects->CurrentFrame());
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->Grid1->rowCount(), 1);
    ASSERT_TRUE(PumpUntil([] { return fmImageView->Fits != nullptr && !fmImageView->Image1->Picture.isNull(); }));
    frame->Grid1->setCurrentCell(0, 1);
    frame->Grid1DblClick();
    PumpUntil([] { return false; }, 1000);
    const QImage screen = Screen();
    screen.save(QString::fromStdString(kShots + "peerlux-objmanager.png"));
    EXPECT_TRUE(ShownAsPainted(screen, fmManagerObjects->DockFrame, QRect(0, 0, 150, 28)));
    // The box's middle, (1800, 1390) of the frame, is the middle of the visible scene.
    double sx = 0, sy = 0;
    fits->Geometry.FrameToScene(1800, 1390, sx, sy);
    // x, y, width and height of the visible part.
    const TKezRect scene = fits->GetSceneRect();
    EXPECT_NEAR(sx, scene.Left + scene.Right / 2.0, 12);
    EXPECT_NEAR(sy, scene.Top + scene.Bottom / 2.0, 12);
    EXPECT_GT(scene.Left, 0);
}

}  // namespace

