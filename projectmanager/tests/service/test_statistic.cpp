// The project statistic: frames, series and results read into the entry lists.
#include "ServiceTest.h"

using namespace wul;
using namespace pmtest;
using nlohmann::json;

namespace {

// A null message gives an entityLog that is present but holds JSON null, which is not the same as
// a missing one. The null pointer is tested first because a string cannot be built from it.
json Log(const char* message) { return {{"logMessage", message == nullptr ? json(nullptr) : json(message)}}; }

json Input(int64_t id, const char* name, const char* status, const char* log) {
    return {{"id", id}, {"fileOriginName", name}, {"inputFitFileStatus", status}, {"entityLog", Log(log)}};
}

// The results lie beside the "series" object, not inside it. A series without results is given an
// empty array, as a missing list makes the answer unreadable.
json Series(int64_t id, const char* name, int64_t settingsId, const char* status, const char* log, json results) {
    return {{"series",
             {{"id", id}, {"seriesName", name}, {"idSettingsFile", settingsId}, {"seriesStatus", status},
              {"entityLog", Log(log)}}},
            {"listResultFitFiles", std::move(results)}};
}

// Carries the id of its series but no settings file, which the reader has to take from the series
// around it.
json Result(int64_t id, const char* name, int64_t seriesId) {
    return {{"id", id}, {"fileOriginName", name}, {"idSeries", seriesId}};
}

// 2^41, beyond 32 bits. Cut to 32 bits, Big + 1 would become 1, the id of the entries that are in
// the lists beforehand.
const int64_t Big = int64_t{1} << 41;

}  // namespace

// Tests set what the service says with Answer and fetch it with Read. The client, the closed flag
// and the three lists last for one test, and within it they keep what earlier reads left.
class StatisticTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        client_ = SignedInClient(true);
    }
    // Replaces the whole scenario, so nothing of an earlier answer remains. The key "5" is the
    // project that Read asks for.
    void Answer(const json& statistic) {
        json scenario = BaseScenario();
        scenario["statistics"] = {{"5", statistic}};
        fake_.SetScenario(scenario);
    }
    // Does not clear the lists, and GetStatistic appends to them. A test that reads more than once
    // and counts entries has to clear them itself.
    bool Read() { return client_->GetStatistic(5, closed_, inputs_, outputs_, series_); }

    std::unique_ptr<TWulServiceClient> client_;
    int32_t closed_ = -1;
    TWulEntryFitsFileInputList inputs_;
    TWulEntryFitsFileOutputList outputs_;
    TWulEntrySeriesPullList series_;
};

// Covers the known status texts and an unknown one for frames and for series. Ids, names and
// settings ids differ from row to row, so a value taken from the wrong entry is noticed.
TEST_F(StatisticTest, FramesSeriesAndResultsWithTheirStatuses) {
    // Entries already in the lists stay; the statistic adds after them.
    inputs_.Add({1, "old.fits", 4, "old"});
    series_.Add({1, "old", 2, 0, ""});
    Answer({{"project", {{"id", 5}, {"projectStatus", "PROJECT_CLOSE"}}},
            {"listAllCountInputFitFiles",
             {Input(Big + 1, "a.fits", "INPUT_FIT_READY_TO_WORK", "ignored"),
              Input(Big + 2, "b.fits", "INPUT_FIT_IN_PROGRESS", "measuring"),
              Input(Big + 3, "c.fits", "INPUT_FIT_DONE", "ignored"),
              Input(Big + 4, "d.fits", "INPUT_FIT_BAD", "no stars"),
              Input(Big + 5, "e.fits", "INPUT_FIT_SOMETHING_NEW", "ignored"),
              Input(Big + 6, "f.fits", "INPUT_FIT_IN_PROGRESS", nullptr)}},
            {"listSeriesResult",
             {Series(Big + 10, "s0", Big + 100, "SERIES_READY_TO_WORK", "queued", json::array()),
              Series(Big + 11, "s1", Big + 101, "SERIES_IN_PROGRESS", "running",
                     json::array({Result(Big + 20, "STEP-a.fits", Big + 11), Result(Big + 21, "STEP-b.fits", Big + 11)})),
              Series(Big + 12, "s2", Big + 102, "SERIES_DONE", "done", json::array()),
              Series(Big + 13, "s3", Big + 103, "SERIES_CLOSED", "closed", json::array({Result(Big + 22, "STEP-c.fits", Big + 13)})),
              Series(Big + 14, "s4", Big + 104, "SERIES_BAD", nullptr, json::array()),
              Series(Big + 15, "s5", Big + 105, "SERIES_SOMETHING_NEW", "ignored", json::array())}}});
    ASSERT_TRUE(Read()) << client_->LastError();
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(client_->LastError(), "");

    struct InputRow {
        int64_t id;
        const char* name;
        int32_t status;
        const char* report;
    };
    // An unknown status counts as 5, the same as INPUT_FIT_DONE. The log message reaches Report
    // just for frames in progress (4) and bad ones (6); elsewhere it is dropped, and a null
    // message gives an empty text.
    const InputRow inputRows[] = {{1, "old.fits", 4, "old"},
                                  {Big + 1, "a.fits", 2, ""},
                                  {Big + 2, "b.fits", 4, "measuring"},
                                  {Big + 3, "c.fits", 5, ""},
                                  {Big + 4, "d.fits", 6, "no stars"},
                                  {Big + 5, "e.fits", 5, ""},
                                  {Big + 6, "f.fits", 4, ""}};
    // One entry from before and six from the answer. A different count ends the test before the
    // rows are indexed.
    ASSERT_EQ(inputs_.Count(), 7);
    for (int i = 0; i < inputs_.Count(); ++i) {
        SCOPED_TRACE(inputRows[i].name);
        TWulEntryFitsFileInput in = inputs_.Get(i);
        EXPECT_EQ(in.Id, inputRows[i].id);
        EXPECT_EQ(in.OriginFileName, inputRows[i].name);
        EXPECT_EQ(in.Status, inputRows[i].status);
        EXPECT_EQ(in.Report, inputRows[i].report);
    }

    struct SeriesRow {
        int64_t id;
        const char* name;
        int64_t settingsId;
        int32_t status;
        const char* report;
    };
    // Two pairs share a number: in progress and done give 1, closed and an unknown status give 2.
    // Unlike frames, series keep their message for each known status; the unknown one drops it, so
    // s3 and s5 differ in Report though not in Status.
    const SeriesRow seriesRows[] = {{1, "old", 2, 0, ""},
                                    {Big + 10, "s0", Big + 100, 0, "queued"},
                                    {Big + 11, "s1", Big + 101, 1, "running"},
                                    {Big + 12, "s2", Big + 102, 1, "done"},
                                    {Big + 13, "s3", Big + 103, 2, "closed"},
                                    {Big + 14, "s4", Big + 104, 3, ""},
                                    {Big + 15, "s5", Big + 105, 2, ""}};
    ASSERT_EQ(series_.Count(), 7);
    for (int i = 0; i < series_.Count(); ++i) {
        SCOPED_TRACE(seriesRows[i].name);
        TWulEntrySeriesPull s = series_.Get(i);
        EXPECT_EQ(s.Id, seriesRows[i].id);
        EXPECT_EQ(s.Name, seriesRows[i].name);
        EXPECT_EQ(s.ConfFileId, seriesRows[i].settingsId);
        EXPECT_EQ(s.Status, seriesRows[i].status);
        EXPECT_EQ(s.Report, seriesRows[i].report);
    }

    // A result takes the settings file of its series and its own series id.
    ASSERT_EQ(outputs_.Count(), 3);
    // The results of s1 and s3 come in one flat list, in the order of the series. STEP-a.fits
    // names series Big + 11, which is s1, and s1 has the settings file Big + 101.
    const TWulEntryFitsFileOutput expected[] = {{Big + 20, "STEP-a.fits", Big + 101, Big + 11},
                                                {Big + 21, "STEP-b.fits", Big + 101, Big + 11},
                                                {Big + 22, "STEP-c.fits", Big + 103, Big + 13}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].OriginFileName);
        TWulEntryFitsFileOutput out = outputs_.Get(i);
        EXPECT_EQ(out.Id, expected[i].Id);
        EXPECT_EQ(out.OriginFileName, expected[i].OriginFileName);
        EXPECT_EQ(out.ConfFileId, expected[i].ConfFileId);
        EXPECT_EQ(out.SeriesId, expected[i].SeriesId);
    }
}

// An answer may leave out the frame and series lists altogether. A list that is present but null
// is an error, as the next test shows.
TEST_F(StatisticTest, AStatisticOfTheProjectAloneOnlySetsClosed) {
    struct Case {
        json status;
        int32_t closed;
    };
    // Just the exact text PROJECT_CLOSE means closed. Null and the lower-case spelling count as
    // open, while a status that is missing makes the read throw.
    const Case cases[] = {{"PROJECT_CLOSE", 1}, {"PROJECT_OPEN", 0}, {nullptr, 0}, {"project_close", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.dump());
        Answer({{"project", {{"projectStatus", c.status}}}});
        // Set back for each case, as the flag keeps its value between reads and the 0 of one case
        // would hide a call that sets nothing in the next.
        closed_ = -1;
        EXPECT_TRUE(Read()) << client_->LastError();
        EXPECT_EQ(closed_, c.closed);
        EXPECT_EQ(inputs_.Count() + outputs_.Count() + series_.Count(), 0);
    }
}

// The untouched answer is read first and has to give four entries: two frames, one result and one
// series. Without that, a throw below might come from something other than the spoilt part.
TEST_F(StatisticTest, AnswersThatCannotBeReadThrowAndAddNothing) {
    // Each case spoils one thing of an answer that reads well.
    const json valid = {
        {"project", {{"projectStatus", "PROJECT_OPEN"}}},
        {"listAllCountInputFitFiles",
         json::array({Input(1, "a.fits", "INPUT_FIT_DONE", nullptr), Input(2, "b.fits", "INPUT_FIT_BAD", "bad")})},
        {"listSeriesResult",
         json::array({Series(3, "s", 4, "SERIES_CLOSED", "x", json::array({Result(9, "STEP-a.fits", 3)}))})}};
    Answer(valid);
    ASSERT_TRUE(Read()) << client_->LastError();
    ASSERT_EQ(inputs_.Count() + outputs_.Count() + series_.Count(), 4);
    // Read appends, so the four entries have to go before the cases can expect empty lists.
    inputs_.Clear();
    outputs_.Clear();
    series_.Clear();

    struct Case {
        const char* name;
        std::function<void(json&)> spoil;
    };
    // Several cases spoil the second frame and others the series or its result, by which point
    // earlier entries have read well. The lists must still stay empty, so GetStatistic may add
    // entries only once the whole answer is read.
    const std::vector<Case> cases = {
        {"no project", [](json& a) { a.erase("project"); }},
        {"no project status", [](json& a) { a["project"].erase("projectStatus"); }},
        {"project status a number", [](json& a) { a["project"]["projectStatus"] = 1; }},
        {"frames not an array", [](json& a) { a["listAllCountInputFitFiles"] = {{"id", 1}}; }},
        {"frames null", [](json& a) { a["listAllCountInputFitFiles"] = nullptr; }},
        {"frame id a text", [](json& a) { a["listAllCountInputFitFiles"][1]["id"] = "2"; }},
        {"frame id a fraction", [](json& a) { a["listAllCountInputFitFiles"][1]["id"] = 2.5; }},
        {"frame without a name", [](json& a) { a["listAllCountInputFitFiles"][1].erase("fileOriginName"); }},
        {"bad frame without a log", [](json& a) { a["listAllCountInputFitFiles"][1].erase("entityLog"); }},
        {"series name null", [](json& a) { a["listSeriesResult"][0]["series"]["seriesName"] = nullptr; }},
        {"series without results", [](json& a) { a["listSeriesResult"][0].erase("listResultFitFiles"); }},
        {"result without a series id",
         [](json& a) { a["listSeriesResult"][0]["listResultFitFiles"][0].erase("idSeries"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that the faults do not add up.
        json answer = valid;
        c.spoil(answer);
        Answer(answer);
        // An unreadable answer comes out as an exception, not as false. The type is left open
        // here, so callers cannot take a particular one from this test.
        EXPECT_ANY_THROW(Read());
        EXPECT_EQ(inputs_.Count() + outputs_.Count() + series_.Count(), 0);
    }
}
