#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/core/HugePages.h"

using vastrelMath::HugePageTunables;

namespace {

const std::string kStart = ORVEX_BINARY_DIR "/tests/vastrel_hugepagestart";

std::string KernelMode() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    std::getline(in, mode);
    return mode;
}

TEST(HugePages, TunablesAddTheSettingOnlyWhereItIsMissingAndTheKernelGivesHugePages) {
    struct Case {
        const char* current;
        std::string mode;
        std::string want;
    };
    const std::string on = "glibc.malloc.hugetlb=1";
    const Case cases[] = {
        {nullptr, "always [madvise] never", on},
        {"", "always [madvise] never", on},
        {nullptr, "[always] madvise never", on},
        // Other tunables are kept.
        {"glibc.malloc.arena_max=2", "always [madvise] never", "glibc.malloc.arena_max=2:" + on},
        // The user's own value holds, whatever it is and wherever it stands.
        {"glibc.malloc.hugetlb=0", "always [madvise] never", ""},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", "always [madvise] never", ""},
        // A longer name is another tunable.
        {"glibc.malloc.hugetlbx=0", "always [madvise] never", "glibc.malloc.hugetlbx=0:" + on},
        // No huge pages from this kernel, or no word of its mode: nothing to gain.
        {nullptr, "always madvise [never]", ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current ? c.current : "(unset)") + " / " + c.mode);
        EXPECT_EQ(HugePageTunables(c.current, c.mode), c.want);
    }
}

struct Started {
    std::string output;
    std::vector<std::string> starts;
};

Started Start(const std::string& environment) {
    orvextest::TempDir dir;
    const std::string starts = dir.file("starts"), output = dir.file("output");
    const std::string command = "env -u GLIBC_TUNABLES " + environment + " " + kStart + " " +
                                orvextest::ShellQuote(starts) + " 'two words' '' 'a;b' > " +
                                orvextest::ShellQuote(output);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Started run{orvextest::ReadAll(output), {}};
    std::ifstream in(starts);
    for (std::string line; std::getline(in, line);) run.starts.push_back(line);
    return run;
}

TEST(HugePages, TheProgramStartsOnceMoreInTheSameProcessWithItsArgumentsIntact) {
    const std::string arguments = "[two words]\n[]\n[a;b]\n";
    const std::string wanted = HugePageTunables(nullptr, KernelMode());
    const Started fresh = Start("");
    if (wanted.empty()) {
        // This kernel gives no huge pages: the program goes on as it started.
        EXPECT_EQ(fresh.output, "(unset)\n" + arguments);
        EXPECT_EQ(fresh.starts.size(), 1u);
    } else {
        EXPECT_EQ(fresh.output, wanted + "\n" + arguments);
        ASSERT_EQ(fresh.starts.size(), 2u);
        // The same process, so whoever waits for it or signals it still has it.
        EXPECT_EQ(fresh.starts[0], fresh.starts[1]);
    }
    // A setting of the user's: one start, the setting untouched.
    const Started own = Start("GLIBC_TUNABLES=glibc.malloc.hugetlb=0");
    EXPECT_EQ(own.output, "glibc.malloc.hugetlb=0\n" + arguments);
    EXPECT_EQ(own.starts.size(), 1u);
}

}  // namespace
