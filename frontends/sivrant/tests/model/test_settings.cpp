// The settings file: "~/.<program>", section LoginInfo, the keys in order with flags as 1
// and 0; read back by us and by Python's configparser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "PythonRun.h"
#include "SivrantSettings.h"
#include "TempDir.h"

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;

namespace {

// The fields are the name, whether it is a flag, the flag's state and the text. The order of the
// list is the order in the file, and the tests address entries by index.
TSivrantSettings Defaults() {
    return {{"RadioButton5", true, true, ""},  {"RadioButton6", true, false, ""}, {"CheckBox12", true, false, ""},
            {"Edit1", false, false, "/data/survey"}, {"LabeledEdit4", false, false, "60"}};
}

TEST(Settings, PathInTheHomeFolder) {
    TempDir dir;
    setenv("HOME", dir.str().c_str(), 1);
    EXPECT_EQ(SettingsPath("sivrant"), dir.str() + "/.sivrant");
    // A HOME that already ends in a slash must not give a double one.
    setenv("HOME", (dir.str() + "/").c_str(), 1);
    EXPECT_EQ(SettingsPath("sivrant"), dir.str() + "/.sivrant");
}

TEST(Settings, WrittenInOrderAndReadByConfigparser) {
    TempDir dir;
    const std::string path = dir.file(".sivrant");
    TSivrantSettings s = Defaults();
    s[1].checked = true;
    s[0].checked = false;
    // The text holds '=' and ';', so a reader has to split at the first '=' and must not take ';'
    // for the start of a comment.
    s[3].text = "/data/night 1, part=2; more";
    ASSERT_TRUE(SaveSettings(path, s));
    EXPECT_EQ(ReadAll(path), "[LoginInfo]\nRadioButton5=0\nRadioButton6=1\nCheckBox12=0\n"
                             "Edit1=/data/night 1, part=2; more\nLabeledEdit4=60\n");

    const std::string out = dir.file("read.txt");
    // optionxform = str keeps the case of the keys, which configparser would otherwise lower;
    // interpolation=None stops it from giving '%' a meaning.
    const std::string script =
        "import configparser, sys\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform = str\n"
        "c.read(sys.argv[1])\n"
        "s = c['LoginInfo']\n"
        "with open(sys.argv[2], 'w') as f:\n"
        "    for k in ('RadioButton5', 'RadioButton6', 'CheckBox12'):\n"
        "        f.write('%s=%s\\n' % (k, s.getboolean(k)))\n"
        "    f.write('Edit1=%s\\n' % s['Edit1'])\n"
        "    f.write('keys=%s\\n' % ','.join(s.keys()))\n";
    ASSERT_EQ(orvextest::RunPython({"-c", script, path, out}), 0);
    EXPECT_EQ(ReadAll(out), "RadioButton5=False\nRadioButton6=True\nCheckBox12=False\n"
                            "Edit1=/data/night 1, part=2; more\nkeys=RadioButton5,RadioButton6,CheckBox12,Edit1,"
                            "LabeledEdit4\n");

    // The defaults differ from s in three values, so equality shows that these were read from the
    // file.
    TSivrantSettings back = Defaults();
    LoadSettings(path, back);
    EXPECT_EQ(back, s);
}

TEST(Settings, MissingKeysAndOtherSections) {
    TempDir dir;
    const std::string path = dir.file(".sivrant");
    TSivrantSettings s = Defaults();
    LoadSettings(path, s);
    EXPECT_EQ(s, Defaults()) << "no file: the defaults stay";

    // The section name matches in any case, spaces around keys and values are dropped, and TRUE
    // counts as true.
    WriteAll(path, "[Other]\nEdit1=/not/ours\n\n[logininfo]\n  RadioButton5 = false\nRadioButton6=yes\n"
                   "CheckBox12=TRUE\nLabeledEdit4=\n[Last]\nx=1\n");
    LoadSettings(path, s);
    EXPECT_FALSE(s[0].checked) << "false";
    EXPECT_FALSE(s[1].checked) << "neither 1/0 nor true/false keeps the value";
    EXPECT_TRUE(s[2].checked);
    EXPECT_EQ(s[3].text, "/data/survey") << "a key of another section is not ours";
    // A key with an empty value clears the text, unlike a missing key, which leaves it.
    EXPECT_EQ(s[4].text, "");

    s[3].text = "/new";
    ASSERT_TRUE(SaveSettings(path, s));
    // The section is rewritten where it stood, with all five keys in list order; the sections
    // around it stay as they were.
    EXPECT_EQ(ReadAll(path), "[Other]\nEdit1=/not/ours\n\n[LoginInfo]\nRadioButton5=0\nRadioButton6=0\n"
                             "CheckBox12=1\nEdit1=/new\nLabeledEdit4=\n[Last]\nx=1\n");
    // Missing folders are not created; the failure comes back as false.
    EXPECT_FALSE(SaveSettings(dir.file("no/such/folder/.sivrant"), s));
}

}  // namespace
