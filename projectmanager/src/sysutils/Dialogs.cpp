/*
 * Routes messages to whichever dialog object is installed, or to the error output when there is
 * none.
 */
#include "projectmanager/sysutils/uWulDialogs.h"

#include <atomic>
#include <cstdio>

namespace wul {

namespace {

// Without a window system the message still reaches the user, on the error output.
class TStandardErrorDialogs : public TWulDialogs {
public:
    int Show(TWulDialogKind, const std::string& caption, const std::string& text,
             const std::vector<std::string>&) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        // Nobody can press a button here, so no button index is returned.
        return -1;
    }
};

TStandardErrorDialogs standardErrorDialogs;
// Atomic, so the pointer can be exchanged while another thread reads it.
std::atomic<TWulDialogs*> installed{nullptr};

}  // namespace

TWulDialogs& WulDialogs() {
    TWulDialogs* d = installed.load();
    return d != nullptr ? *d : standardErrorDialogs;
}

// Only the pointer is kept: the object must outlive its use, and null brings back the error
// output.
void SetWulDialogs(TWulDialogs* dialogs) { installed.store(dialogs); }

void ShowWarning(const std::string& caption, const std::string& text) {
    WulDialogs().Show(TWulDialogKind::Warning, caption, text, {"OK"});
}

void ShowError(const std::string& caption, const std::string& text) {
    WulDialogs().Show(TWulDialogKind::Error, caption, text, {"OK"});
}

}  // namespace wul
