#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "TempDir.h"
#include "projectmanager/sysutils/uWulDialogs.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

using namespace wul;
namespace fs = std::filesystem;

namespace {

struct Shown {
    TWulDialogKind kind;
    std::string caption, text;
    std::vector<std::string> buttons;
};

class RecordingDialogs : public TWulDialogs {
public:
    int Show(TWulDialogKind kind, const std::string& caption, const std::string& text,
             const std::vector<std::string>& buttons) override {
        shown.push_back({kind, caption, text, buttons});
        return 0;
    }
    std::vector<Shown> shown;
};

// Another copy of the program: a child process that tries to take the lock, says
// whether it got it, and waits to be killed.
struct Holder {
    pid_t pid = -1;
    bool locked = false;

    explicit Holder(const std::string& programDir) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            char ok = TWulUniqueInstance::Check(programDir) ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char ok = 'n';
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        locked = ok == 'y';
    }
    ~Holder() { Kill(); }
    void Kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

}  // namespace

TEST(UniqueInstance, OneCopyAtATime) {
    orvextest::TempDir tmp;
    RecordingDialogs dialogs;
    SetWulDialogs(&dialogs);

    // The product folder does not exist yet: the first copy makes it.
    Holder first(tmp.str());
    ASSERT_TRUE(first.locked);
    EXPECT_TRUE(fs::exists(tmp.path() / "orvex" / "orvexprojectmanager.lock"));

    EXPECT_FALSE(TWulUniqueInstance::Check(tmp.str()));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, TWulDialogKind::Warning);
    EXPECT_EQ(dialogs.shown[0].caption, "Orvex Project Manager");
    EXPECT_EQ(dialogs.shown[0].text, "Only one instance can be active at a time!");
    EXPECT_EQ(dialogs.shown[0].buttons, std::vector<std::string>{"OK"});

    // A crashed holder leaves the file but not the lock.
    first.Kill();
    EXPECT_TRUE(TWulUniqueInstance::Check(tmp.str()));
    EXPECT_EQ(dialogs.shown.size(), 1u);

    // Now this process holds it; another copy can start only once it is released.
    Holder second(tmp.str());
    EXPECT_FALSE(second.locked);
    // A forked child shares this process's open lock file; started programs do not
    // (close-on-exec), and this one is gone before the release.
    second.Kill();
    TWulUniqueInstance::Release();
    EXPECT_TRUE(fs::exists(tmp.path() / "orvex" / "orvexprojectmanager.lock"));
    Holder third(tmp.str());
    EXPECT_TRUE(third.locked);
    SetWulDialogs(nullptr);
}
