// What CFITSIO's static archive calls in curl (its https and ftps drivers), answered
// without curl: the programs open disk files only, and the shared CFITSIO would load curl
// and the thirty-odd libraries behind it into every process. The archive's calls are
// renamed to these (cmake/OutsideLibraries.cmake), so a program that links curl for its
// own use keeps it. A name that reaches those drivers fails to open, as it would on a
// machine without a network.
#include <cstdarg>

namespace {
// CURLE_FAILED_INIT: curl's own answer when it cannot start a transfer.
constexpr int kFailedInit = 2;
}  // namespace

extern "C" {

int orvex_nocurl_global_init(long /*flags*/) { return 0; }
void orvex_nocurl_global_cleanup() {}
void* orvex_nocurl_easy_init() { return nullptr; }
int orvex_nocurl_easy_setopt(void* /*handle*/, int /*option*/, ...) { return kFailedInit; }
int orvex_nocurl_easy_perform(void* /*handle*/) { return kFailedInit; }
void orvex_nocurl_easy_cleanup(void* /*handle*/) {}

}  // extern "C"
