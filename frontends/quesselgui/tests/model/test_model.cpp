// The conversion window's logic without the window: names of the files beside each
// input, the output folder and extension, the log line, and the settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "QuesselGuiModel.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using orvextest::ReadAll;
using orvextest::TempDir;

namespace {

TEST(QuesselGuiModel, FilesBesideTheInput) {
    struct Case {
        std::string file, task, result;
    };
    // Only the last extension gives way to the new one, so a.b.mea becomes a.b.result. The dot in
    // the folder name d.v1 is not taken for an extension: obs has none and just gets one added.
    for (const Case& c : {Case{"/d/a.mea", "/d/a.convert_xml", "/d/a.result"},
                          Case{"/d/a.b.mea", "/d/a.b.convert_xml", "/d/a.b.result"},
                          Case{"/d.v1/obs", "/d.v1/obs.convert_xml", "/d.v1/obs.result"},
                          Case{"a.mea", "a.convert_xml", "a.result"}}) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(TaskPathFor(c.file), c.task);
        EXPECT_EQ(ResultPathFor(c.file), c.result);
    }
}

TEST(QuesselGuiModel, ExtensionAndFolder) {
    struct Case {
        bool autoExt;
        std::string format, own, expected;
    };
    // With autoExt set the format gives the extension and the typed one is ignored, as "x" is
    // here. Without it the typed one counts, and a dot is put in front only if it is missing: both
    // mpc and .mpc give .mpc, and an empty text gives a lone dot.
    for (const Case& c : {Case{true, "tdm.xml", "x", ".tdm.xml"}, Case{true, "mea", "", ".mea"},
                          Case{false, "tdm.xml", "mpc", ".mpc"}, Case{false, "tdm.xml", ".mpc", ".mpc"},
                          Case{false, "tdm.xml", "", "."}}) {
        SCOPED_TRACE(c.own);
        EXPECT_EQ(OutputExtension(c.autoExt, c.format, c.own), c.expected);
    }
    TempDir dir;
    EXPECT_EQ(OutputFolderFor("/in/obs.mea", dir.str()), dir.str()) << "an existing folder as typed";
    // A folder that does not exist, like an empty text, falls back to the folder of the input, and
    // that one comes back with its closing slash.
    EXPECT_EQ(OutputFolderFor("/in/obs.mea", dir.file("no/such")), "/in/");
    EXPECT_EQ(OutputFolderFor("/in/obs.mea", ""), "/in/");
}

TEST(QuesselGuiModel, FormatNamesAndLogLine) {
    EXPECT_EQ(InputFormatNameOf(1), "mea");
    EXPECT_EQ(InputFormatNameOf(2), "telegram");
    EXPECT_EQ(InputFormatNameOf(3), "tdm");
    EXPECT_EQ(InputFormatNameOf(4), "voved");
    // Input numbers end at 4 and output numbers run from 5 to 9, so 5 is an empty name for the
    // first function and mea for the second.
    EXPECT_EQ(InputFormatNameOf(5), "");
    EXPECT_EQ(OutputFormatNameOf(5), "mea");
    EXPECT_EQ(OutputFormatNameOf(6), "telegram");
    EXPECT_EQ(OutputFormatNameOf(7), "tdm");
    EXPECT_EQ(OutputFormatNameOf(8), "voved");
    EXPECT_EQ(OutputFormatNameOf(9), "tdm.xml");
    TFuncRes res;
    res.code = 0;
    res.text = "OK";
    res.comment = "/data/out/obs.tdm.xml";
    // The input is cut to its file name, while the output path, taken from res.comment, stays
    // whole. The word after "comment=" is res.text, not res.comment.
    EXPECT_EQ(ConversionLogLine("/data/in/obs.mea", "mea", res),
              "converting: obs.mea [mea] -->/data/out/obs.tdm.xml, code=0 comment=OK");
}

TEST(QuesselGuiModel, NoTaskOrResultOverTheInput) {
    TempDir dir;
    // A converter that would leave a mark if it ran.
    const std::string converter = dir.file("quessel");
    // $0 is the path the script is started by, so a run would create quessel.ran beside it.
    orvextest::WriteAll(converter, "#!/bin/sh\ntouch \"$0.ran\"\n");
    // Without the right to execute, the script could not run at all and the missing mark would
    // prove nothing.
    fs::permissions(converter, fs::perms::owner_all);
    TConversionChoice choice;
    choice.inputFormat = "mea";
    choice.outputFormat = "mpc";
    // Each name already ends in an extension the conversion gives its own files: the result path
    // of obs.result is obs.result itself, and the task path of obs.convert_xml is that same file.
    // Going on would overwrite the measurements, so code -3 is expected before anything is written
    // or started.
    for (const char* name : {"obs.result", "obs.convert_xml"}) {
        SCOPED_TRACE(name);
        const std::string file = dir.file(name);
        orvextest::WriteAll(file, "measurements");
        EXPECT_EQ(ConvertFile(file, choice, converter),
                  "converting: " + std::string(name) + " [mea] -->" + file + ", code=-3 comment=input file = output file");
        EXPECT_EQ(ReadAll(file), "measurements");
    }
    EXPECT_FALSE(fs::exists(converter + ".ran"));
}

TEST(QuesselGuiModel, SettingsFile) {
    TempDir dir;
    // The last argument replaces a HOME that is already set. The change holds for the whole
    // process, not just for this test.
    setenv("HOME", dir.str().c_str(), 1);
    EXPECT_EQ(SettingsPath("quesselgui"), dir.str() + "/.quesselgui");

    const std::string path = dir.file("settings.ini");
    TQuesselGuiSettings saved;
    // The values include a comma, spaces and an empty text, which must come back unchanged and not
    // be split into a list or dropped.
    saved.flags = {{"CheckBox1", false}, {"CheckBox2", true}, {"RadioButton3", true}};
    saved.texts = {{"LabeledEdit1", "/data/out, night 2"}, {"LabeledEdit2", ""}, {"ComboBox1", "ITRF-93"}};
    SaveSettings(path, saved);
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("[LoginInfo]"), std::string::npos) << text;
    EXPECT_NE(text.find("CheckBox1=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CheckBox2=1\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("true"), std::string::npos) << text;

    TQuesselGuiSettings read;
    // Each value that the file holds starts out different here, so a key that was not loaded shows
    // up in the comparison. RadioButton4 and LabeledEdit3 are not in the file.
    read.flags = {{"CheckBox1", true}, {"CheckBox2", false}, {"RadioButton3", false}, {"RadioButton4", true}};
    read.texts = {{"LabeledEdit1", "x"}, {"LabeledEdit2", "y"}, {"ComboBox1", "z"}, {"LabeledEdit3", "kept"}};
    LoadSettings(path, read);
    TQuesselGuiSettings expected = saved;
    expected.flags["RadioButton4"] = true;
    expected.texts["LabeledEdit3"] = "kept";
    EXPECT_EQ(read, expected) << "keys the file lacks keep their values";

    // A file written by hand or by another tool.
    orvextest::WriteAll(path, "[LoginInfo]\nCheckBox1=true\nCheckBox2=False\nRadioButton3=\nLabeledEdit1=/a,b\n");
    // The load goes on from the state left by the one before: CheckBox1 was false and CheckBox2
    // true, so both must flip, while RadioButton3 was true and must stay so.
    LoadSettings(path, read);
    EXPECT_TRUE(read.flags["CheckBox1"]);
    EXPECT_FALSE(read.flags["CheckBox2"]);
    EXPECT_TRUE(read.flags["RadioButton3"]) << "an empty value keeps the state";
    EXPECT_EQ(read.texts["LabeledEdit1"], "/a,b");
}

}  // namespace
