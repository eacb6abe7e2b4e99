// The credentials stay between the client and its server: verified certificates,
// redirects only to the same server, and no secret in the log.
#include "ServiceTest.h"

using namespace wul;
using namespace pmtest;
using nlohmann::json;

class SafetyTest : public ServiceTest {};

// Each case runs a server of its own with its own certificate, so what one case does cannot show
// in the record of another.
TEST_F(SafetyTest, OnlyAVerifiedServerIsSpokenTo) {
    const TestPki& pki = TrustedPki();
    orvextest::TempDir certificates;
    // Plays two parts below: it signs a certificate with the right names, and it is itself
    // presented as a server's self-signed certificate.
    const TestCertificate otherAuthority = MakeAuthority(certificates.str(), "other");
    struct Case {
        const char* name;
        TestCertificate certificate;
        std::string host;
        bool connects;
    };
    // The refused rows separate the reasons: "stranger" has the right names but the wrong signer,
    // "elsewhere" the right signer but a name that does not match 127.0.0.1. A client that checked
    // just one of the two would let one of them through.
    const std::vector<Case> cases = {
        {"trusted, by address", pki.Server, "127.0.0.1", true},
        {"trusted, by name", pki.Server, "localhost", true},
        {"another authority",
         MakeServerCertificate(otherAuthority, certificates.str(), "stranger", "IP:127.0.0.1,DNS:localhost"),
         "127.0.0.1", false},
        {"another host name",
         MakeServerCertificate(pki.Authority, certificates.str(), "elsewhere", "DNS:service.example.org"),
         "127.0.0.1", false},
        {"self-signed", otherAuthority, "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService server(c.certificate);
        server.SetScenario(BaseScenario());
        TWulServiceCredentials credentials{c.host + ":" + std::to_string(server.Port()), TestUser, TestPassword};
        TWulServiceClient client(&credentials);
        // Ends the test when a connection that should work fails. A refused case passes this line
        // whatever Connect returns, and is judged by the checks in the else branch.
        ASSERT_TRUE(client.Connect() || !c.connects) << client.LastError();
        if (c.connects) {
            EXPECT_EQ(server.Records().size(), 1u);
        } else {
            // Status 0 means that no HTTP answer came. With the empty record it shows that the
            // connection ended before the request, and the password in its headers, was sent.
            EXPECT_EQ(client.Http().ResponseStatusCode(), 0);
            EXPECT_FALSE(client.LastError().empty());
            EXPECT_TRUE(server.Records().empty());
        }
    }
}

// The second fake service is a redirect target on another port. Its record has to stay empty
// throughout, for there the credentials would have reached a different server.
TEST_F(SafetyTest, RedirectsAreFollowedOnlyToTheSameServer) {
    FakeService other;
    other.SetScenario(BaseScenario());
    const std::string port = std::to_string(fake_.Port());
    struct Case {
        const char* name;
        std::string target;
        int status;
        bool followed;
    };
    // The same server means the same scheme, host text and port. "localhost" leads to the very
    // same fake and is refused all the same, because the names are compared as written.
    const std::vector<Case> cases = {
        {"same server", "https://127.0.0.1:" + port + "/auth/token", 302, true},
        {"same server, relative", "/auth/token", 307, true},
        {"another port", other.Url("/auth/token"), 302, false},
        {"another host name for the same server", "https://localhost:" + port + "/auth/token", 302, false},
        {"plain http", "http://127.0.0.1:" + port + "/auth/token", 301, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json scenario = BaseScenario();
        // With times 1 the fault answers the first request and is then used up. The followed
        // redirect leads to the same path, and without the limit it would be redirected again and
        // again.
        scenario["faults"] = {{"GET /auth/token", {{"redirect", c.target}, {"redirectStatus", c.status}, {"times", 1}}}};
        fake_.SetScenario(scenario);
        fake_.ClearRecord();
        other.ClearRecord();
        TWulServiceCredentials credentials = Credentials();
        TWulServiceClient client(&credentials);
        EXPECT_EQ(client.SignIn(), c.followed) << client.LastError();
        std::vector<json> records = fake_.Records();
        // A followed redirect leaves two records, the redirected request and its repetition. A
        // refused one leaves just the first.
        ASSERT_EQ(records.size(), c.followed ? 2u : 1u);
        // Sign-in sends accept, email and pass in that order, so index 2 is the password. After a
        // redirect to the same server it has to be sent again.
        for (const json& r : records) EXPECT_EQ(OwnHeaders(r).at(2), (std::pair<std::string, std::string>{"pass", TestPassword}));
        if (!c.followed) {
            EXPECT_EQ(client.LastError(), "Redirect to another server refused");
            EXPECT_EQ(client.Http().ResponseStatusCode(), c.status);  // a final answer: not tried again
        }
        EXPECT_TRUE(other.Records().empty());
    }

    // A redirected upload carries its file again; one that goes elsewhere carries nothing there.
    auto client = SignedInClient(true);
    const std::string file = tmp_.file("s.conf");
    orvextest::WriteAll(file, "settings");
    json scenario = BaseScenario();
    scenario["projects"] = {{"5", {{"userId", TestUserId}}}};
    const std::string upload = "/user/17/project/5/settings";
    // Status 307 keeps the method and the body, so the client must send the POST anew with its
    // file. The size 8 checked below is the length of "settings".
    scenario["faults"] = {{"POST " + upload, {{"redirect", fake_.Url(upload)}, {"redirectStatus", 307}, {"times", 1}}}};
    fake_.SetScenario(scenario);
    fake_.ClearRecord();
    EXPECT_NE(client->RegisterSettingsFile(5, file), 0) << client->LastError();
    std::vector<json> records = fake_.Records();
    ASSERT_EQ(records.size(), 2u);
    for (const json& r : records) {
        ASSERT_EQ(r.at("fields").size(), 1u);
        EXPECT_EQ(r.at("fields").at(0).at("size"), 8);
    }
    // No times here, so the redirect stands for as long as this scenario does. The upload has to
    // fail with id 0 and leave nothing at the other service.
    scenario["faults"] = {{"POST " + upload, {{"redirect", other.Url(upload)}, {"redirectStatus", 307}}}};
    fake_.SetScenario(scenario);
    EXPECT_EQ(client->RegisterSettingsFile(5, file), 0);
    EXPECT_TRUE(other.Records().empty());
}

// Brings about many kinds of failure, since failures are what the client logs, and then searches
// the log for both secrets. Their texts are unusual enough not to turn up by chance.
TEST_F(SafetyTest, TheLogHoldsNeitherPasswordNorToken) {
    const std::string password = "Secret-Pa55-9c1e";
    const std::string token = "Token-7f3d-b2a0";
    json account = TestAccount();
    account["password"] = password;
    account["token"] = token;
    json scenario = {{"accounts", {account}}, {"projects", {{"5", {{"userId", TestUserId}}}}}};
    fake_.SetScenario(scenario);
    TWulServiceCredentials credentials{fake_.Address(), TestUser, password};
    TWulServiceClient client(&credentials);
    ASSERT_TRUE(client.Connect()) << client.LastError();

    const std::string statistic = "GET /user/17/project/5/statistic";
    // Beside plain error codes and a dropped connection, some answers carry the secrets in their
    // body, so a log that quoted an unreadable answer would be caught. One row fails both the
    // token check and the sign-in, and the token is part of that path.
    const std::vector<json> faults = {
        {{statistic, {{"status", 401}}}},
        {{statistic, {{"status", 404}}}},
        {{statistic, {{"status", 503}}}},
        {{statistic, {{"drop", true}}}},
        {{statistic, {{"body", "token " + token + " pass " + password}}}},
        {{"GET /auth/" + token + "/user", {{"status", 503}}}, {"GET /auth/token", {{"status", 404}}}},
        {{"POST /user/17/project", {{"status", 500}, {"body", password}}}},
    };
    // Under each fault three operations run with their results ignored, as which of them fail
    // depends on the fault. Then the faultless scenario returns and Connect must succeed, so that
    // the next round starts from a working client.
    for (const json& f : faults) {
        json faulted = scenario;
        faulted["faults"] = f;
        fake_.SetScenario(faulted);
        StatisticOfProject5(client);
        client.CreateProject("p", lpsOpen, lptAsteroids);
        client.Connect();
        fake_.SetScenario(scenario);
        ASSERT_TRUE(client.Connect()) << client.LastError();
    }
    // The connection refused after the server has gone.
    fake_.Stop();
    client.Connect();

    std::string log = LogText();
    // Seven faults and the stopped server make at least eight failures. These checks come first
    // because an empty log would also hold no secret.
    EXPECT_GE(Occurrences(log, "TWulServiceClient."), 8u);  // the failures are there
    EXPECT_NE(log.find("code 401"), std::string::npos);
    EXPECT_NE(log.find("code 404"), std::string::npos);
    EXPECT_NE(log.find("code 503"), std::string::npos);
    EXPECT_NE(log.find("code 0"), std::string::npos);
    EXPECT_EQ(log.find(password), std::string::npos);
    EXPECT_EQ(log.find(token), std::string::npos);
}
