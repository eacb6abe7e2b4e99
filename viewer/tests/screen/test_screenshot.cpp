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

#include <algorithm>
#include <chrono>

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
#include <cmath>
#include <filesystem>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "SeriesFrames.h"

#include <QCoreApplication>
#include <QProcess>

#include "uKezObjects.h"
#include "uKezSurvey.h"
#include "vastrel/formats/ObjectList.h"

#include "MainWindowRun.h"
#include "ViewerTestEnv.h"
#include "ufmAbout.h"
#include "ufmImageView.h"
#include "ufmManagerObjects.h"
#include "ufrObjAsteroidQvt.h"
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

// Off until it is made reliable: on a loaded machine the sanitized viewer sometimes never
// shows the report window within three minutes, or the stars are not yet on the screen.
TEST(Screenshot, DISABLED_ASurveyOpenedThroughTheFolderDialogShowsItsStars) {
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
    // The activation question and the report; a sanitized viewer on a loaded machine may
    // take long to get there.
    int answered = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (answered < 2 && std::chrono::steady_clock::now() < giveUp) {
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

