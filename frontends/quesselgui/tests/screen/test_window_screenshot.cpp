// The window on a real X server (Xvfb): the pixels the server holds for it are the
// pixels Qt drew, so the window shows. The picture is kept as
// build/tests/quesselgui-window.png for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QtTest/QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "QuesselGuiTestEnv.h"
#include "Unit1.h"

namespace {

// An Xvfb of its own: the display number comes back through a pipe (-displayfd), so
// servers of other tests never clash.
class Xvfb {
public:
    // Returns once the server has written its display number or has ended. If the pipe, the fork
    // or the start fails, the display name stays empty, which is what the test checks.
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            // Reached only if execlp fails. _exit leaves out the exit handlers and buffered output
            // copied from the test process, and the end of the child closes its side of the pipe.
            _exit(127);
        }
        // The parent has to give up its own writing end, or read would wait forever for a server
        // that ended without writing a number.
        close(fds[1]);
        char buf[32] = {};
        ssize_t n = 0, got = 0;
        // The number may come in pieces, so reading goes on until the newline, the end of the pipe
        // or a full buffer.
        while (got < static_cast<ssize_t>(sizeof buf) - 1 && (n = read(fds[0], buf + got, sizeof buf - 1 - got)) > 0) {
            got += n;
            if (buf[got - 1] == '\n') break;
        }
        close(fds[0]);
        // The newline is cut off if there is one: the three bytes "99\n" give ":99".
        if (got > 0) display_ = ":" + std::string(buf, static_cast<size_t>(got - (buf[got - 1] == '\n' ? 1 : 0)));
    }
    ~Xvfb() {
        // pid_ is still -1 when the pipe or the fork failed, and kill with -1 would signal all
        // processes the user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

TEST(WindowScreenshot, ShowsOnXvfb) {
    Xvfb server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start (Debian package xvfb)";
    // Qt reads both variables while the application object is being made, so they must be set
    // before it.
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    quesselguitest::Folders folders;

    QImage onServer, drawn;
    {
        // QApplication keeps a reference to argc and uses argv for as long as it lives, hence the
        // static storage.
        static int argc = 1;
        static char name[] = "quesselgui";
        static char* argv[] = {name, nullptr};
        auto app = std::make_unique<QApplication>(argc, argv);
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        {
            TForm1 form(QString::fromStdString(folders.program), "quesselgui");
            form.Memo1->appendPlainText("converting: obs.mea [mea] -->/data/obs.tdm.xml, code=0 comment=OK");
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 10000));
            // Exposed means only that the window is on the screen; the wait keeps events running
            // so that the painting can reach the server.
            QTest::qWait(300);
            // This picture is read back from the X server, the next one is rendered by the widget
            // itself. Both get the same pixel format so that they can be compared value by value.
            onServer = QGuiApplication::primaryScreen()->grabWindow(form.winId()).toImage().convertToFormat(
                QImage::Format_RGB32);
            drawn = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
            form.close();
        }
        app.reset();  // leaves the server before it ends
    }

    const std::string png = ORVEX_BINARY_DIR "/tests/quesselgui-window.png";
    ASSERT_TRUE(onServer.save(QString::fromStdString(png)));
    ASSERT_EQ(onServer.size(), QSize(789, 508));
    // The loop below reads both pictures with the bounds of the first, so the sizes have to agree
    // before it.
    ASSERT_EQ(drawn.size(), onServer.size());
    long differ = 0;
    int darkest = 255;
    for (int y = 0; y < onServer.height(); ++y)
        for (int x = 0; x < onServer.width(); ++x) {
            const QRgb a = onServer.pixel(x, y);
            if (a != drawn.pixel(x, y)) ++differ;
            darkest = std::min(darkest, qGray(a));
        }
    // At 789 by 508 there are 400812 pixels, so at most 4007 may differ.
    EXPECT_LT(differ, onServer.width() * onServer.height() / 100) << "the server shows what Qt drew";
    // Two equally blank pictures would pass the comparison above, so some pixel must also be dark.
    EXPECT_LT(darkest, 80) << "text is drawn";
}

}  // namespace
