// The product folder beside the programs, as the build leaves it and as an install puts
// it: the shared profile with the paths of the programs, the logs folder and the default
// configurations; and mezlar run from each place finds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/config/MezlarTask.h"
#include "vastrel/config/Settings.h"
#include "vastrel/io/XmlDocument.h"

namespace fs = std::filesystem;
using orvextest::ReadAll;
using orvextest::ShellQuote;
using orvextest::WriteAll;

namespace {

const std::string kBuilt = ORVEX_BINARY_DIR "/bin";

// The texts of the shared profile's program paths.
std::string ModulePath(const std::string& profile, const std::string& key) {
    vastrelUtils::TvastrelXmlDocument doc(profile);
    if (!doc.LoadFile() || !doc.RootElement()) return "<unreadable>";
    std::string value;
    vastrelUtils::GetText(doc.RootElement()->FirstChildElement("modulesPaths"), key, value);
    return value;
}

void ExpectProductFolder(const std::string& programFolder) {
    const std::string product = programFolder + "/orvex";
    const std::string profile = product + "/orvex.xml";
    ASSERT_TRUE(fs::is_regular_file(profile)) << profile;
    EXPECT_EQ(orvextest::RunTool("xmllint --noout " + ShellQuote(profile)), 0);
    EXPECT_EQ(vastrelUtils::SharedProfileState(programFolder).code, 0);
    // The programs that the others start are found through these keys.
    for (const char* program : {"mezlar", "zembra", "orvexconfigcli", "orvexconfigmanager"}) {
        SCOPED_TRACE(program);
        const std::string key = std::string(program) == "mezlar"                ? "MezlarPath"
                                : std::string(program) == "zembra"               ? "ZembraPath"
                                : std::string(program) == "orvexconfigcli"       ? "ConfigUpdater"
                                                                                 : "ConfigManager";
        EXPECT_EQ(ModulePath(profile, key), std::string(program) + "%exe%");
    }
    EXPECT_TRUE(fs::is_directory(product + "/logs"));
    EXPECT_TRUE(fs::is_regular_file(product + "/default/schema-userconf.xsd"));
    EXPECT_TRUE(fs::is_regular_file(product + "/default/asteroids-default.conf"));
}

// mezlar from this program folder on a peak task: 123 without a configuration in the
// series, 0 with one; its log is in the product folder's logs.
void ExpectMezlarRuns(const std::string& programFolder) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    fs::create_directories(series);
    orvextest::SynthFrame f;
    f.stars.push_back({100.3, 80.7, 5.0e4, 1.5});
    ASSERT_EQ(orvextest::WriteSyntheticFrame(series + "/f01.fits", f), 0);
    vastrelUtils::TMezlarPeakTask t;
    t.Frame = series + "/f01.fits";
    t.Mark = {101.2, 79.6, "", ""};
    t.Data = dir.file("mezlar.data");
    t.Code = dir.file("mezlar.result");
    ASSERT_TRUE(vastrelUtils::WritePeakTask(dir.file("mezlar.xml"), t));
    const std::string log = programFolder + "/orvex/logs/mezlar.log";
    const std::string run = ShellQuote(programFolder + "/mezlar") + " " + ShellQuote(dir.file("mezlar.xml")) + " peak";

    const auto before = fs::exists(log) ? fs::file_size(log) : 0;
    EXPECT_EQ(orvextest::RunTool(run), 123);
    EXPECT_GT(fs::file_size(log), before);
    EXPECT_NE(ReadAll(t.Code).find("<Code>123</Code>"), std::string::npos) << ReadAll(t.Code);

    fs::copy_file(programFolder + "/orvex/default/asteroids-default.conf", series + "/series.conf");
    EXPECT_EQ(orvextest::RunTool(run), 0);
    EXPECT_EQ(ReadAll(t.Data), "100\t81\n");
    // Read whole: no line of the log says a setting failed.
    EXPECT_EQ(ReadAll(t.Code).find("settings not all read"), std::string::npos) << ReadAll(t.Code);
}

}  // namespace

TEST(ProductFolder, BuiltBesideThePrograms) {
    ExpectProductFolder(kBuilt);
    ExpectMezlarRuns(kBuilt);
}

TEST(ProductFolder, InstalledBesideThePrograms) {
    orvextest::TempDir prefix;
    ASSERT_EQ(orvextest::RunTool(ShellQuote(ORVEX_CMAKE) + " --install " + ShellQuote(ORVEX_BINARY_DIR) +
                                 " --prefix " + ShellQuote(prefix.str()) + " > " +
                                 ShellQuote(prefix.file("install.txt"))),
              0)
        << ReadAll(prefix.file("install.txt"));
    const std::string programs = prefix.file(ORVEX_INSTALL_DIR);
    ASSERT_TRUE(fs::is_regular_file(programs + "/mezlar"));
    ExpectProductFolder(programs);
    // An empty logs folder, whatever the build's own has gathered.
    EXPECT_FALSE(fs::exists(programs + "/orvex/logs/mezlar.log"));
    ExpectMezlarRuns(programs);
}
