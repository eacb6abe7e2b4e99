// The binding of the outside orbit library: found only in the program folder, its
// failures raised as EVastrelOrbit with the library's text, its arrays checked before the
// call; and the Java runtime located without a shell. The library is the tests' double.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ViewerTestEnv.h"
#include "uKezProfile.h"
#include "uVastrelOrbit.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a program folder of its own, at first without the library. A test that needs a
// working library calls Install; the others check what happens without it.
class Orbit : public ::testing::Test {
protected:
    void SetUp() override {
        KezProfile = new TKezProfile(f.Exe());
        library = f.Prog() + TVastrelOrbit::LibraryName;
    }
    // The library is unloaded first, so the next test has to load it again from its own program
    // folder and cannot go on with the one loaded here. The profile is a raw pointer owned by the
    // fixture.
    void TearDown() override {
        TVastrelOrbit::Unload();
        delete KezProfile;
        KezProfile = nullptr;
    }
    // The double is copied under the name the binding looks for. copy_file throws if the target
    // exists, so call this once per test and before anything else is written there.
    void Install() { fs::copy_file(ORVEX_BINARY_DIR "/tests/fake_vastrelorbit.so", library); }
    // Only EVastrelOrbit is caught; another exception type escapes and fails the test. A call that
    // does not throw returns a text that matches no expected message. The parameter hides the
    // fixture's own f.
    static std::string MessageOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const EVastrelOrbit& e) {
            return e.what();
        }
        return "no EVastrelOrbit";
    }

    viewertest::ViewerFolders f;
    std::string library;
};

TEST_F(Orbit, TheLibraryIsLookedForInTheProgramFolderOnly) {
    EXPECT_EQ(MessageOf([] { TVastrelOrbit::CreateEphems1(); }), "the orbit library is not found: " + library);
    // Not on the library path, not in the working folder.
    orvextest::TempDir elsewhere;
    fs::copy_file(ORVEX_BINARY_DIR "/tests/fake_vastrelorbit.so", elsewhere.file(TVastrelOrbit::LibraryName));
    // Copied into a string because a later setenv may invalidate the pointer that getenv returned.
    const std::string old = std::getenv("LD_LIBRARY_PATH") ? std::getenv("LD_LIBRARY_PATH") : "";
    setenv("LD_LIBRARY_PATH", elsewhere.str().c_str(), 1);
    EXPECT_EQ(MessageOf([] { TVastrelOrbit::CreateEphems1(); }), "the orbit library is not found: " + library);
    setenv("LD_LIBRARY_PATH", old.c_str(), 1);
    // A file that is no library.
    orvextest::WriteAll(library, "not a library");
    // Only the start is compared, because the rest is the system loader's own wording.
    EXPECT_EQ(MessageOf([] { TVastrelOrbit::CreateEphems1(); }).rfind("the orbit library cannot be loaded: ", 0), 0u);
}

TEST_F(Orbit, CallsPassTheirFailuresAsTheLibrarysText) {
    Install();
    void* ephems = TVastrelOrbit::CreateEphems1();
    ASSERT_NE(ephems, nullptr);
    std::vector<double> rmsRa, rmsDe;
    // The counts 2 and 1 make three marks, so each mark array holds three values.
    const std::vector<int32_t> counts{2, 1}, ints{2024, 2024, 2024};
    const std::vector<double> reals{0.1, 0.2, 0.3};
    TVastrelOrbit::MergeInfo(counts, ints, ints, ints, ints, 55.5, 37.25, 150, ints, reals, reals, reals, ephems, rmsRa,
                             rmsDe);
    // These values are exact in binary, so they can be compared with ==.
    EXPECT_EQ(rmsRa, (std::vector<double>{0.5, 1.125, 2.125}));
    EXPECT_EQ(rmsDe[0], 0.25);
    // NaN never equals itself, so the vector cannot be compared as a whole. A mark without a value
    // must arrive as NaN and not as 0.
    EXPECT_TRUE(std::isnan(rmsDe[2]));
    // Arrays shorter than the counts never reach the library.
    EXPECT_EQ(MessageOf([&] {
                  // The counts ask for 2 + 2 = 4 marks while the arrays hold 3.
                  TVastrelOrbit::MergeInfo({2, 2}, ints, ints, ints, ints, 0, 0, 0, ints, reals, reals, reals, ephems,
                                           rmsRa, rmsDe);
              }),
              "MergeInfo: the marks do not match the counts of the groups");
    // The double reads the name of the call that shall fail from this file beside it.
    orvextest::WriteAll(library + ".fail", "merge");
    EXPECT_EQ(MessageOf([&] {
                  TVastrelOrbit::MergeInfo(counts, ints, ints, ints, ints, 0, 0, 0, ints, reals, reals, reals, ephems,
                                           rmsRa, rmsDe);
              }),
              "fake orbit: the solution diverged");
    orvextest::WriteAll(library + ".fail", "create1");
    EXPECT_EQ(MessageOf([] { TVastrelOrbit::CreateEphems1(); }), "fake orbit: no ephemeris");
    // The file still names create1 only, so this failure comes from the empty approximation text.
    EXPECT_EQ(MessageOf([] { TVastrelOrbit::CreateEphems2("", "25544"); }), "fake orbit: unreadable approximation");
    void* fromFile = TVastrelOrbit::CreateEphems2("ISS\n1 25544U\n", "25544");
    // The handle is passed by reference and set to null, which makes the second delete below
    // harmless.
    TVastrelOrbit::DeleteEphems(fromFile);
    EXPECT_EQ(fromFile, nullptr);
    TVastrelOrbit::DeleteEphems(fromFile);  // nothing
    TVastrelOrbit::DeleteEphems(ephems);
    // "create1" and its line break are 8 characters, so this compares the first line of the log.
    EXPECT_EQ(orvextest::ReadAll(library + ".log").substr(0, 8), "create1\n");
    // The two lines must follow each other directly: the object made from the file is deleted by
    // the call meant for such objects, with no other call between.
    EXPECT_NE(orvextest::ReadAll(library + ".log").find("create2 norad=<25544> first=<ISS>\ndelete file\n"),
              std::string::npos);
    // The caller's floating-point state comes back after a call.
    std::feraiseexcept(FE_INEXACT);
    void* again = nullptr;
    // Otherwise the double would still fail create1 and the call below would throw.
    fs::remove(library + ".fail");
    again = TVastrelOrbit::CreateEphems1();
    EXPECT_TRUE(std::fetestexcept(FE_INEXACT));
    TVastrelOrbit::DeleteEphems(again);
    // The flags belong to the thread, so the raised one is cleared for the tests that follow.
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST_F(Orbit, TheJavaRuntimeIsFoundWithoutAShell) {
    orvextest::TempDir jdk;
    fs::create_directories(jdk.file("jdk/bin"));
    orvextest::WriteAll(jdk.file("jdk/bin/java"), "#!/bin/sh\n");
    // The search wants a program that can be executed, and a freshly written file has no execute
    // permission.
    fs::permissions(jdk.file("jdk/bin/java"), fs::perms::owner_all);
    fs::create_directories(jdk.file("path"));
    // The link stands in a folder without a "bin" parent, so the home can be found only from its
    // target: jdk/bin/java leads two levels up to jdk.
    fs::create_symlink(jdk.file("jdk/bin/java"), jdk.file("path/java"));
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* oldHome = std::getenv("JAVA_HOME");
    // Keeps the text, since the pointer may become invalid once the variable is changed. Later
    // oldHome serves only to tell an unset variable from an empty one.
    const std::string keptHome = oldHome ? oldHome : "";
    struct Case {
        const char* what;
        const char* home;  // none: unset
        std::string path;
        std::string expected;
    };
    // JAVA_HOME is returned as given, without following links. The PATH cases expect a canonical
    // path because the temporary folder may itself lie behind a link. The folder that does not
    // exist at the head of PATH must be passed over.
    const Case cases[] = {
        {"JAVA_HOME wins", "/opt/some-jdk", jdk.file("path"), "/opt/some-jdk"},
        {"java on PATH, links followed", nullptr, "/nonexistent:" + jdk.file("path"), fs::canonical(jdk.file("jdk")).string()},
        {"an empty JAVA_HOME counts as none", "", jdk.file("path"), fs::canonical(jdk.file("jdk")).string()},
        {"none at all", nullptr, "/nonexistent", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.home) setenv("JAVA_HOME", c.home, 1);
        else unsetenv("JAVA_HOME");
        setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(TVastrelOrbit::JavaHome(), c.expected);
    }
    // Other tests in the same process start tools by bare name, so PATH has to come back.
    setenv("PATH", oldPath.c_str(), 1);
    if (oldHome) setenv("JAVA_HOME", keptHome.c_str(), 1);
    else unsetenv("JAVA_HOME");
}

}  // namespace
