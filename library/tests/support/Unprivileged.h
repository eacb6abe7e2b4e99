#pragma once
// Root passes every file-mode check, so tests of unreadable or unwritable files run
// their checks in a child process that has given root up.
#include <functional>

namespace orvextest {

// Runs body in a child process; when the tests run as root, the child first becomes
// user and group 65534 ("nobody"), which must be able to reach the files involved (a
// TempDir is made with mode 0700). Returns body's result (0 to 253; an exception gives
// 255) as the child's exit status, or -1 when the child could not be made, could not
// give root up or did not exit normally. Assertions inside body are not seen by the
// parent: return a code.
int RunUnprivileged(const std::function<int()>& body);

}  // namespace orvextest
