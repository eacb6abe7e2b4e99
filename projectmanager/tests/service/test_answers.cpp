// How the client reads the service's answers and statuses: sign-in and token check,
// empty and broken answers, ids, project statuses, and which failures are tried again.
#include <thread>

#include "ServiceTest.h"

using namespace wul;
using namespace pmtest;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Runs a client against the fake service and judges it by its return value, its LastError() and
// the requests the service recorded. Tests get their client from SignedIn(), which clears the
// record, then script answers with SetFaults() under "METHOD path" keys, so the record count
// afterwards is the number of attempts. That count depends on the client's state: it starts with
// three attempts, and a successful Connect() lowers it to one. Tests that clear the record do so
// after connecting, because connecting sends requests of its own.
const std::string StatisticPath = "/user/17/project/5/statistic";

// Takes the scenario by value, so the caller's copy stays as it was. The project's owner is user
// 17, matching the "/user/17/project/5" paths used in the tests.
json WithProject(json scenario) {
    scenario["projects"] = {{"5", {{"userId", TestUserId}, {"projectName", "p"}}}};
    return scenario;
}

}  // namespace

class AnswersTest : public ServiceTest {
protected:
    // A client signed in once, still trying requests three times.
    std::unique_ptr<TWulServiceClient> SignedIn() {
        // SignIn() instead of Connect(), because Connect() would lower the attempts to one.
        auto client = SignedInClient(false);
        fake_.ClearRecord();
        return client;
    }
    // Builds the whole scenario anew, so faults of an earlier call do not carry over, while the
    // account and its token stay the same and the client remains signed in. The record is not
    // cleared here; callers that count requests do that themselves.
    void SetFaults(const json& faults) {
        json scenario = WithProject(BaseScenario());
        scenario["faults"] = faults;
        fake_.SetScenario(scenario);
    }
};

TEST_F(AnswersTest, SignInOutcomes) {
    struct Case {
        const char* name;
        std::string password;    // sent
        json userStatus;         // of the account; null: none given (the fake says USER_ACTIVE)
        bool signedIn;
        std::string lastError;
    };
    // A null status leaves the field out of the account, whereas "" sets it to an empty text,
    // which is refused with the same message as a blocked user. The lower case row shows that the
    // comparison ignores case.
    const std::vector<Case> cases = {
        {"active", TestPassword, nullptr, true, ""},
        {"active in lower case", TestPassword, "user_active", true, ""},
        {"blocked", TestPassword, "USER_BLOCKED", false, "User " + TestUser + " is blocked"},
        {"no status", TestPassword, "", false, "User " + TestUser + " is blocked"},
        // The fake answers 404; the HTTP error text is replaced.
        {"wrong password", "wrong", nullptr, false, "Invalid password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json account = TestAccount();
        if (!c.userStatus.is_null()) account["userStatus"] = c.userStatus;
        fake_.SetScenario({{"accounts", {account}}});
        fake_.ClearRecord();
        TWulServiceCredentials credentials{fake_.Address(), TestUser, c.password};
        TWulServiceClient client(&credentials);
        EXPECT_EQ(client.SignIn(), c.signedIn);
        EXPECT_EQ(client.LastError(), c.lastError);
        // A refused sign-in must leave the token empty, even for a blocked account that has one in
        // the scenario.
        EXPECT_EQ(client.Token(), c.signedIn ? TestToken : "");
        EXPECT_EQ(fake_.Records().size(), 1u);  // 404 is not tried again
    }
}

TEST_F(AnswersTest, ConnectChecksTheTokenAndSignsInAgainWhenItIsForgotten) {
    TWulServiceCredentials credentials = Credentials();
    TWulServiceClient client(&credentials);
    // Three attempts until the first successful Connect(), one from then on.
    EXPECT_EQ(client.Attempts(), 3);
    ASSERT_TRUE(client.Connect()) << client.LastError();
    EXPECT_EQ(client.Attempts(), 1);
    EXPECT_EQ(client.Token(), TestToken);
    ASSERT_TRUE(client.Connect()) << client.LastError();

    // The service forgets the token: the check fails (401) and a sign-in brings the new one.
    json account = TestAccount();
    // Only the service's side changes: the client still holds the old token, so its next check no
    // longer matches.
    account["token"] = "tok-new";
    fake_.SetScenario({{"accounts", {account}}});
    EXPECT_FALSE(client.CheckToken());
    EXPECT_EQ(client.LastError(), "Unauthorized user: wrong email or token");
    ASSERT_TRUE(client.Connect()) << client.LastError();
    EXPECT_EQ(client.Token(), "tok-new");
    // The check inside Connect() failed, but the sign-in after it succeeded, so no error text may
    // remain.
    EXPECT_EQ(client.LastError(), "");

    // The record was never cleared in this test, so it holds the whole sequence. The first
    // Connect() has no token and signs in; the second only checks; CheckToken() checks and fails;
    // the third Connect() checks, fails and signs in. That makes five requests, and all three
    // checks carry the old token, since the new one arrives with the last request.
    std::vector<std::string> requests;
    for (const json& r : fake_.Records()) requests.push_back(r.at("method").get<std::string>() + " " + r.at("path").get<std::string>());
    const std::string check = "GET /auth/" + TestToken + "/user";
    EXPECT_EQ(requests, (std::vector<std::string>{"GET /auth/token", check, check, check, "GET /auth/token"}));

    // A blocked account fails the check with its own message.
    account["userStatus"] = "USER_BLOCKED";
    // The account keeps "tok-new", which the client now holds, so the check fails because of the
    // status and not because of the token.
    fake_.SetScenario({{"accounts", {account}}});
    EXPECT_FALSE(client.CheckToken());
    EXPECT_EQ(client.LastError(), "User " + TestUser + " is blocked");
}

TEST_F(AnswersTest, EmptyAndUnreadableAnswers) {
    auto client = SignedIn();
    // The frame has to exist for the upload to reach the service, as the loop below expects one
    // recorded request from every operation.
    const std::string frame = tmp_.file("f.fits");
    orvextest::WriteAll(frame, "SIMPLE");
    struct Case {
        const char* name;
        json fault;
        std::string lastError;
    };
    // Byte positions in the parse error count from 1: the "<" that opens the HTML is byte 1. Valid
    // JSON is still refused when its top level is not an object.
    const std::vector<Case> cases = {
        {"empty", {{"body", ""}}, "No response"},
        {"not JSON", {{"body", "<html>busy</html>"}}, "The answer is not JSON (error at byte 1)"},
        {"an array", {{"body", "[1, 2]"}}, "The answer is not a JSON object"},
        {"a text", {{"body", "\"id\""}}, "The answer is not a JSON object"},
    };
    using Operation = std::function<bool()>;
    int32_t closed = 0;
    TWulEntryFitsFileInputList inputs;
    TWulEntryFitsFileOutputList outputs;
    TWulEntrySeriesPullList series;
    // The text is both the fault's key and the request its function must make; if the two differ,
    // the fault does not apply. Functions that return an id are turned into success or failure
    // with "!= 0", as 0 is the failure value.
    const std::vector<std::pair<std::string, Operation>> operations = {
        {"GET " + StatisticPath, [&] { return client->GetStatistic(5, closed, inputs, outputs, series); }},
        {"POST /user/17/project", [&] { return client->CreateProject("p", lpsOpen, lptAsteroids) != 0; }},
        {"POST /user/17/project/5/fitfile", [&] { return client->RegisterFitFile(5, 1, frame, lftpDefault) != 0; }},
        {"PATCH /user/17/project/5", [&] { return client->UpdateProjectStatus(5, lpsClose); }},
        {"GET /auth/token", [&] { return client->SignIn(); }},
    };
    for (const auto& [key, operation] : operations) {
        for (const Case& c : cases) {
            SCOPED_TRACE(key + ", " + c.name);
            SetFaults({{key, c.fault}});
            fake_.ClearRecord();
            EXPECT_FALSE(operation());
            EXPECT_EQ(client->LastError(), c.lastError);
            EXPECT_EQ(fake_.Records().size(), 1u);  // a 200 is not tried again
        }
    }
    // The lists are shared by all the statistic cases, so a sum of 0 shows that no refused answer
    // added an entry.
    EXPECT_EQ(inputs.Count() + outputs.Count() + series.Count(), 0);
}

TEST_F(AnswersTest, IdsAndProjectStatusesOfTheAnswers) {
    auto client = SignedIn();
    const std::string file = tmp_.file("s.conf");
    orvextest::WriteAll(file, "conf");
    struct IdCase {
        const char* name;
        json answer;
        int64_t id;
        std::string lastError;
    };
    // The big id is 2^53 + 1; passing through a double would turn it into 9007199254740992. The
    // one beyond the range is 2^64 - 1, which fits an unsigned 64-bit number but not the signed
    // id: a plain cast would give -1, which is not 0 and would pass for success.
    const std::vector<IdCase> idCases = {
        {"big", {{"id", int64_t{9007199254740993}}}, 9007199254740993, ""},  // not exact as a double
        {"zero", {{"id", 0}}, 0, "ID not defined"},
        {"missing", {{"name", "x"}}, 0, "ID not defined"},
        {"null", {{"id", nullptr}}, 0, "ID not defined"},
        {"beyond 64 bits", json::parse("{\"id\": 18446744073709551615}"), 0, "ID not defined"},
    };
    for (const IdCase& c : idCases) {
        SCOPED_TRACE(c.name);
        // The same answer goes to a plain POST and to a file POST, so both must read ids alike and
        // report the same error.
        SetFaults({{"POST /user/17/project", {{"json", c.answer}}}, {"POST /user/17/project/5/settings", {{"json", c.answer}}}});
        EXPECT_EQ(client->CreateProject("p", lpsOpen, lptAsteroids), c.id);
        EXPECT_EQ(client->LastError(), c.lastError);
        EXPECT_EQ(client->RegisterSettingsFile(5, file), c.id);
        EXPECT_EQ(client->LastError(), c.lastError);
    }

    struct StatusCase {
        json answer;
        bool result;
        std::string lastError;
    };
    // Closing succeeds only with the exact text "PROJECT_CLOSE". Unlike the user status at
    // sign-in, case matters here. A missing field and an empty one give the same error.
    const std::vector<StatusCase> statusCases = {
        {{{"projectStatus", "PROJECT_CLOSE"}}, true, ""},
        {{{"projectStatus", "PROJECT_OPEN"}}, false, "Unknown project status \"PROJECT_OPEN\""},
        {{{"projectStatus", "project_close"}}, false, "Unknown project status \"project_close\""},
        {{{"projectStatus", ""}}, false, "Project status not defined"},
        {{{"id", 5}}, false, "Project status not defined"},
    };
    for (const StatusCase& c : statusCases) {
        SCOPED_TRACE(c.answer.dump());
        SetFaults({{"PATCH /user/17/project/5", {{"json", c.answer}}}});
        EXPECT_EQ(client->UpdateProjectStatus(5, lpsClose), c.result);
        EXPECT_EQ(client->LastError(), c.lastError);
    }
}

TEST_F(AnswersTest, RefusedStatusesOfEachRequestKind) {
    auto client = SignedIn();
    // With three attempts the 503 of the GET would be repeated after pauses, and the count of one
    // request below would fail.
    ASSERT_TRUE(client->Connect());  // one attempt each
    const std::string file = tmp_.file("s.conf");
    orvextest::WriteAll(file, "conf");
    struct Case {
        const char* name;
        std::string key;
        json fault;
        std::function<bool()> operation;
        std::string lastError;
    };
    // The refused answers carry usable content on purpose: the PATCH has the right project status
    // and the first POST has id 8, yet both must fail. When a plain POST's body is not JSON, the
    // parse error is reported instead of the 502. A file POST reports the code and the status
    // text, or the code alone when that text is empty.
    const std::vector<Case> cases = {
        {"GET", "GET " + StatisticPath, {{"status", 503}}, [&] { return StatisticOfProject5(*client); },
         "Unexpected response status code: 503"},
        {"PATCH", "PATCH /user/17/project/5", {{"status", 500}, {"json", {{"projectStatus", "PROJECT_CLOSE"}}}},
         [&] { return client->UpdateProjectStatus(5, lpsClose); }, "Unexpected response status code: 500"},
        // A POST reads the answer first, then the status text decides.
        {"POST", "POST /user/17/project", {{"status", 500}, {"reason", "Database Down"}, {"json", {{"id", 8}}}},
         [&] { return client->CreateProject("p", lpsOpen, lptAsteroids) != 0; }, "Database Down"},
        {"POST, not JSON", "POST /user/17/project", {{"status", 502}, {"body", "Bad gateway"}},
         [&] { return client->CreateProject("p", lpsOpen, lptAsteroids) != 0; }, "The answer is not JSON (error at byte 1)"},
        {"file POST", "POST /user/17/project/5/settings", {{"status", 503}},
         [&] { return client->RegisterSettingsFile(5, file) != 0; }, "503, Service Unavailable"},
        {"file POST, no status text", "POST /user/17/project/5/settings", {{"status", 507}, {"reason", ""}},
         [&] { return client->RegisterSettingsFile(5, file) != 0; }, "507"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFaults({{c.key, c.fault}});
        fake_.ClearRecord();
        EXPECT_FALSE(c.operation());
        EXPECT_EQ(client->LastError(), c.lastError);
        EXPECT_EQ(fake_.Records().size(), 1u);
    }
    // A file that cannot be read is never sent.
    fake_.ClearRecord();
    // Id 0 signals the failure, and the error names the path that could not be opened.
    EXPECT_EQ(client->RegisterTaskFile(5, tmp_.file("missing.xml")), 0);
    EXPECT_EQ(client->LastError(), "Unable to open file \"" + tmp_.file("missing.xml") + "\"");
    EXPECT_EQ(client->RegisterTaskFile(5, tmp_.str()), 0);
    EXPECT_TRUE(fake_.Records().empty());
}

TEST_F(AnswersTest, PassingTroublesAreTriedThreeTimesUntilConnected) {
    // 503 and no answer at all (a closed port) are tried again after 3-second pauses.
    // The two run side by side to share their waiting.
    auto client = SignedIn();
    SetFaults({{"GET " + StatisticPath, {{"status", 503}}}});
    double statisticSeconds = 0;
    // Until the join, this thread alone uses the client and writes statisticSeconds; the main
    // thread works with its own client.
    std::thread statistic([&] {
        auto start = Clock::now();
        EXPECT_FALSE(StatisticOfProject5(*client));
        statisticSeconds = Seconds(Clock::now() - start);
    });
    // The inner block ends the second fake service and so closes its port, while its address is
    // kept for a client that will find nobody there.
    std::string closedPort;
    {
        FakeService gone;
        closedPort = gone.Address();
    }
    TWulServiceCredentials nowhere{closedPort, TestUser, TestPassword};
    TWulServiceClient lost(&nowhere);
    auto start = Clock::now();
    EXPECT_FALSE(lost.SignIn());
    double lostSeconds = Seconds(Clock::now() - start);
    // Must come before the results are read. The checks above are EXPECT and not ASSERT, because
    // leaving the test with the thread still joinable would terminate the program.
    statistic.join();

    EXPECT_EQ(client->LastError(), "Unexpected response status code: 503");
    std::vector<json> records = fake_.Records();
    ASSERT_EQ(records.size(), 3u);
    for (size_t i = 1; i < records.size(); ++i) {
        double pause = records[i].at("time").get<double>() - records[i - 1].at("time").get<double>();
        EXPECT_GE(pause, 2.95);
        EXPECT_LT(pause, 6.0);
    }
    // Three attempts have two pauses between them, 2 x 3 = 6 seconds, less a small allowance for
    // timing.
    EXPECT_GE(statisticSeconds, 5.95);  // no pause after the last attempt
    EXPECT_LT(statisticSeconds, 12.0);
    EXPECT_FALSE(lost.LastError().empty());
    EXPECT_GE(lostSeconds, 5.95);
    std::string log = LogText();
    // Both clients write to the same log and are told apart by the code: 503 for the answered
    // requests, 0 where no answer came. Every attempt is logged, hence three lines each.
    EXPECT_EQ(Occurrences(log, "TWulServiceClient.RequestGet(), code 503, EWulHttpClient, "
                               "Unexpected response status code: 503"), 3u);
    EXPECT_EQ(Occurrences(log, "TWulServiceClient.RequestGet(), code 0, EWulHttpClient, "), 3u);

    // Once connected, a request is tried once.
    ASSERT_TRUE(client->Connect());
    fake_.ClearRecord();
    start = Clock::now();
    EXPECT_FALSE(StatisticOfProject5(*client));
    // Less than one 3-second pause, so a second attempt would show in the time as well as in the
    // record.
    EXPECT_LT(Seconds(Clock::now() - start), 2.5);
    EXPECT_EQ(fake_.Records().size(), 1u);
}

TEST_F(AnswersTest, FinalFailuresAreNotTriedAgain) {
    auto client = SignedIn();  // three attempts for what may pass
    struct Case {
        const char* name;
        json fault;
        std::string lastError;  // empty: any text
    };
    // The last case differs from a closed port, which is tried again: here a status had already
    // arrived before the connection broke. Its error text is not fixed, so it must only be
    // non-empty.
    const std::vector<Case> cases = {
        {"401", {{"status", 401}}, "Unexpected response status code: 401"},
        {"404", {{"status", 404}}, "Unexpected response status code: 404"},
        {"400", {{"status", 400}}, "Unexpected response status code: 400"},
        {"dropped after the status 200", {{"drop", true}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFaults({{"GET " + StatisticPath, c.fault}});
        fake_.ClearRecord();
        auto start = Clock::now();
        EXPECT_FALSE(StatisticOfProject5(*client));
        EXPECT_LT(Seconds(Clock::now() - start), 2.5);
        if (c.lastError.empty())
            EXPECT_FALSE(client->LastError().empty());
        else
            EXPECT_EQ(client->LastError(), c.lastError);
        EXPECT_EQ(fake_.Records().size(), 1u);
    }
}
