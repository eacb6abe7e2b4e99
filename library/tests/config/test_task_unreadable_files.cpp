// Every task and settings reader over files that hold no document: a file of no bytes,
// one of blanks and line ends only, and text that is not XML. Each must answer the way it
// answers for a broken file, neither crash nor invent values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/config/DevelopSettings.h"
#include "vastrel/config/SmallSettings.h"
#include "vastrel/config/Tasks.h"

using namespace vastrelUtils;
using orvextest::TempDir;
using orvextest::WriteAll;
using Strings = std::vector<std::string>;

namespace {

// The label goes into the failure trace; the content is written to the file unchanged.
struct Unreadable {
    const char* what;
    std::string content;
};

// The last two forms carry believable values, such as /data/a.fit and a complete FRAME element, so
// a reader that takes partial content would be noticed.
const Unreadable kUnreadable[] = {
    {"no bytes", ""},
    {"blanks and line ends", "  \n\t\r\n"},
    {"plain text", "FRAME=/data/a.fit\nCODE=5\n"},
    {"unclosed root", "<?xml version=\"1.0\"?>\n<MEZLAR><FRAME>/a.fit</FRAME>"},
};

// Runs `check` on every unreadable form; `check` asserts the reader's answer.
void ForEachUnreadable(const std::function<void(const std::string&)>& check) {
    TempDir dir;
    int n = 0;
    for (const Unreadable& u : kUnreadable) {
        // The same assertions run for every form, so without this trace a failure would not tell
        // which content caused it.
        SCOPED_TRACE(u.what);
        // The counter gives the forms their own files, task0.xml to task3.xml, so no reader meets
        // content left from an earlier round.
        const std::string path = dir.file("task" + std::to_string(n++) + ".xml");
        // The file has to exist before the check runs; otherwise the reader would be answering for
        // a missing file.
        WriteAll(path, u.content);
        check(path);
    }
}

// Turns a thrown VastrelException into its code so that it can be compared. Zero stands for no
// throw, so expected codes must differ from zero. Exceptions of other types pass through and fail
// the test.
int ThrownCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const VastrelException& e) {
        return e.getCode();
    }
    return 0;
}

}  // namespace

TEST(UnreadableTaskFiles, MeasurementTasksGiveTheirDefaults) {
    ForEachUnreadable([](const std::string& path) {
        const TParamFittingHAND fit = lParamFittingXML(path);
        EXPECT_EQ(fit.FRAME, "");
        // The note carries the path of the task file even though nothing could be read from it.
        EXPECT_EQ(fit.Note, path);
        // These three numbers are the defaults that apply when the file supplies none.
        EXPECT_EQ(fit.SEARCHPEAK, 5.0);
        EXPECT_EQ(fit.LEVELSNR, 3.0);
        EXPECT_EQ(fit.GAMMA, 0.8);
        EXPECT_TRUE(fit.MARKS.empty());
        EXPECT_TRUE(fit.Casts.empty());

        const TParamTrackHAND tr = lParamTrackXML(path);
        EXPECT_EQ(tr.Note, path);
        EXPECT_EQ(tr.FRAMEBASE, "");
        EXPECT_TRUE(tr.TRACKS.empty());

        // Starts as true, so the false below must have been written by ReadPeaks.
        bool ok = true;
        const TManualPeaks peaks = ReadPeaks(path, ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(peaks.PEAKS.empty());
    });
}

TEST(UnreadableTaskFiles, PackConversionAndPhotometryTasksLeaveTheirRecords) {
    ForEachUnreadable([](const std::string& path) {
        // Filled with non-default values, so both clearing and overwriting the record would be
        // seen.
        T_PACK pack{"KEEP", "res", {"a.fit"}, {"b.fit"}};
        const T_PACK packBefore = pack;
        lPACKxml(path, pack);
        EXPECT_EQ(pack, packBefore);

        TConvMea conv;
        conv.path_in = "in";
        const TConvMea convBefore = conv;
        TFuncRes res;
        EXPECT_FALSE(ltaskconv(path, conv, res));
        // The overload without a result record must give the same answer, and the single
        // comparison below covers both calls.
        EXPECT_FALSE(ltaskconv(path, conv));
        EXPECT_EQ(conv, convBefore);

        std::string s[9] = {"0", "1", "2", "3", "4", "5", "6", "7", "8"};
        int32_t ind = 42;
        // The integer output sits between the sixth and seventh strings. The checks look at the
        // first and last strings and at this integer.
        lconvertmea(path, s[0], s[1], s[2], s[3], s[4], s[5], ind, s[6], s[7], s[8]);
        EXPECT_EQ(s[0], "0");
        EXPECT_EQ(s[8], "8");
        EXPECT_EQ(ind, 42);

        TThressConvFormats formats;
        formats.toFormat = "MPC";
        lThresConvFormats(path, formats);
        EXPECT_EQ(formats.toFormat, "MPC");
        EXPECT_EQ(formats.pathRes, "");

        TConfConvert table;
        table.Mode = "m";
        // This reader reports through the returned record: code 139, with the path both as the
        // comment and as the sole item. The caller's table is left alone.
        const TFuncRes tres = lConvToTable(path, table);
        EXPECT_EQ(tres.code, 139);
        EXPECT_EQ(tres.comment, path);
        EXPECT_EQ(tres.items, Strings{path});
        EXPECT_EQ(table.Mode, "m");

        EXPECT_EQ(lLCTask(path), TLCTask{});
    });
}

TEST(UnreadableTaskFiles, RunTasksAnswerFalseOrThrowTheirCodes) {
    ForEachUnreadable([](const std::string& path) {
        TInput input;
        input.IDFrame = "id";
        const TInput before = input;
        EXPECT_FALSE(lRunTask(path, input));
        EXPECT_EQ(input, before);
        // The same unreadable file makes lRunTask return false but lThresFitting throw code 5. The
        // input must be unchanged after the throw too.
        EXPECT_EQ(ThrownCode([&] { lThresFitting(path, input); }), 5);
        EXPECT_EQ(input, before);

        TFitEdit edit;
        edit.task = "t";
        EXPECT_FALSE(lFitEdit(path, edit));
        EXPECT_EQ(edit.task, "t");

        std::string frames = "f", list = "l";
        Strings full{"x"};
        EXPECT_FALSE(LFrameSelector(path, frames, list, full));
        EXPECT_EQ(frames, "f");
        EXPECT_EQ(full, Strings{"x"});

        Strings surveys{"s"};
        // No answer is checked here, so the kept list is the evidence that nothing was read.
        lAS_Compare(path, surveys);
        EXPECT_EQ(surveys, Strings{"s"});
    });
}

TEST(UnreadableTaskFiles, DeveloperSettings) {
    ForEachUnreadable([](const std::string& path) {
        // An optional file that is there but unreadable stops the run.
        TFitt fitt;
        TDevFitting dev;
        bool dct = true;
        // The throw must come before the outputs are touched: both records still equal their
        // defaults afterwards and dct is still true.
        EXPECT_EQ(ThrownCode([&] { lDevelopFitting(path, fitt, dev, dct); }), 5);
        EXPECT_EQ(fitt, TFitt{});
        EXPECT_EQ(dev, TDevFitting{});
        EXPECT_TRUE(dct);

        // Unlike the fitting settings, these two readers return default records and do not throw.
        // They share dct with the calls around them, and it has to stay true.
        EXPECT_EQ(lDevelopAstro(path, dct), TDevAstro{});
        EXPECT_EQ(lDevelopLocalPhoto(path, dct), TDevPhoto{});
        EXPECT_TRUE(dct);

        TDevVO vo;
        EXPECT_FALSE(ldevelop_interaip(path, vo, dct));
        EXPECT_EQ(vo, TDevVO{});

        int32_t v[14];
        // The array has no initial values, so it is filled with -7 first; that makes a write by
        // the reader visible.
        for (int32_t& x : v) x = -7;
        bool flags[4] = {true, true, true, true};
        std::string storage = "keep", out2 = "keep2";
        lDevelopClon(path, dct, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                     v[13], flags[0], flags[1], flags[2], flags[3], storage, out2);
        for (int32_t x : v) EXPECT_EQ(x, -7);
        EXPECT_EQ(storage, "keep");
        EXPECT_TRUE(dct);

        // The on-line settings still derive the work folders from the caller's folder.
        std::string folder = "/proc", host = "h", port, name, user, password = "pw", stop, quarantine, service, tmp,
                    stUser, stPassword = "st";
        int32_t sleep = 9;
        // Connection values passed in are kept, while the quarantine folder starts empty and is
        // built from the folder argument: "/proc" gives "/proc/ulmast/quarantin/", with a closing
        // slash.
        lUlmastXML(path, folder, host, port, name, user, password, stop, quarantine, service, tmp, sleep, stUser,
                   stPassword);
        EXPECT_EQ(host, "h");
        EXPECT_EQ(password, "pw");
        EXPECT_EQ(stPassword, "st");
        EXPECT_EQ(sleep, 9);
        EXPECT_EQ(quarantine, "/proc/ulmast/quarantin/");
    });
}

TEST(UnreadableTaskFiles, SmallSettingsFiles) {
    ForEachUnreadable([](const std::string& path) {
        std::string code = "c";
        EXPECT_FALSE(LoadStatConfig(path, code));
        EXPECT_EQ(code, "c");

        std::string mode = "m";
        lTestTaskXML(path, mode);
        EXPECT_EQ(mode, "m");

        std::string a = "a", b = "b", op = "op", res = "r";
        // The answer is -2, the code for a file that exists but does not parse, and this holds for
        // a file of no bytes as well.
        EXPECT_EQ(LoadOpearations(path, a, b, op, res), -2);
        // Joining the four strings checks them in one comparison.
        EXPECT_EQ(a + b + op + res, "abopr");

        Strings limits{"1", "2", "3"};
        lvo_track_control(path, limits);
        lsat_track_control(path, limits);
        lvs_control(path, limits);
        EXPECT_EQ(limits, (Strings{"1", "2", "3"}));  // not even resized

        double lon = 1, lat = 2, alt = 3;
        EXPECT_FALSE(lConfTLECompar(path, lon, lat, alt));
        // The start values 1, 2 and 3 add up to exactly 6 in floating point, so plain equality is
        // enough.
        EXPECT_EQ(lon + lat + alt, 6.0);

        EXPECT_EQ(LoadParamStarLoader(path), TStarLoaderParams{});

        TConfDave dave;
        // A non-default path is set first, so a reader that reset the record on failure would be
        // caught.
        dave.pathRes = "r";
        EXPECT_FALSE(LoadParamDave(path, dave));
        EXPECT_EQ(dave.pathRes, "r");

        TConfDevelopDave devDave;
        EXPECT_FALSE(LoadDevelopDave(path, devDave));
    });
}
