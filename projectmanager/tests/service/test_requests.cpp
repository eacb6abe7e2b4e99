// What the client puts on the wire, judged from the fake service's record: methods,
// paths, headers in order, JSON bodies and multipart fields; and the credentials.
#include <openssl/evp.h>

#include <iomanip>
#include <sstream>

#include "ServiceTest.h"

using namespace wul;
using namespace pmtest;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Returns the digest as lower-case hex, 64 characters for SHA-256, in the form the service's
// record gives for an uploaded field. That lets a test compare content without the record having
// to hold it.
std::string Sha256(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    std::ostringstream out;
    // The width set by setw lasts for one output, so it is set again for each byte. Without the
    // zero fill a byte 0x0a would come out as "a" and shorten the text. The cast to int prints the
    // number instead of the character.
    for (unsigned int i = 0; i < length; ++i) out << std::hex << std::setw(2) << std::setfill('0') << int(digest[i]);
    return out.str();
}

// Bytes that a careless multipart writer would damage: line ends, NULs, a fake boundary.
std::string AwkwardBytes(size_t size) {
    std::string data;
    // The explicit length 6 keeps the NUL and the 0xff behind it. Built from the bare literal, the
    // string would end after "\r\n--".
    const std::string pattern = std::string("\r\n--\0\xff", 6) + "SIMPLE  =                    T";
    while (data.size() < size) data += pattern;
    // The loop runs past the wanted size to a whole number of patterns, so the tail is cut here,
    // perhaps in the middle of one. The result has exactly the asked size, and size 0 gives an
    // empty string.
    data.resize(size);
    return data;
}

}  // namespace

class RequestsTest : public ServiceTest {};

// One client goes through the operations in turn, then the fake's record is compared with a table,
// position by position. The order of the calls matters: ids are handed out upwards from firstId,
// and the statistic reflects the status change and the upload made before it.
TEST_F(RequestsTest, EveryOperationAsTheServiceReadsIt) {
    // Ids beyond 32 bits everywhere: the account, the projects and the files.
    const int64_t userId = (int64_t{1} << 35) + 1;
    // One counter serves projects and files: the project gets firstId, the settings file firstId +
    // 1, the task file + 2 and the frame + 3. Cut to 32 bits, firstId would become 3, so a narrow
    // integer anywhere on the way shows. The shift needs int64_t{1}, as a plain int cannot be
    // shifted by 40.
    const int64_t firstId = (int64_t{1} << 40) + 3;
    json account = TestAccount();
    account["id"] = userId;
    // The single archive entry "*" serves both downloads below. Its member lies in a subfolder
    // that does not exist yet, so unpacking has to create "result".
    fake_.SetScenario({{"accounts", {account}},
                       {"firstId", firstId},
                       {"archives", {{"*", {{{"name", "result/frame.txt"}, {"data", "measured"}}}}}}});
    const std::string settings = tmp_.file("my settings.conf");
    const std::string task = tmp_.file("task.xml");
    const std::string frame = tmp_.file("frame 1.fits");
    orvextest::WriteAll(settings, AwkwardBytes(1000));
    orvextest::WriteAll(task, "<task/>");
    // 2880 * 3 gives 8640 bytes, three blocks of the FITS format, filled with the awkward pattern.
    // The service is to find the same size and hash.
    orvextest::WriteAll(frame, AwkwardBytes(2880 * 3));
    const std::string downloads = tmp_.file("downloads");
    fs::create_directories(downloads);
    // The slash, the dash outside ASCII and the double quotes must come through JSON escaping
    // unchanged, since the parsed body is compared with this very string.
    const std::string projectName = "Comet 12P/Pons\u2013Brooks \"north\" 42";

    TWulServiceCredentials credentials = Credentials();
    TWulServiceClient client(&credentials);
    // The rest needs the token and the account id that signing in brings, so a failure here ends
    // the test. Many later checks are EXPECT and let the run go on to the comparison of the
    // requests.
    ASSERT_TRUE(client.SignIn()) << client.LastError();
    EXPECT_EQ(client.UserId(), userId);
    EXPECT_EQ(client.Token(), TestToken);
    EXPECT_EQ(client.LastError(), "");
    const int64_t projectId = client.CreateProject(projectName, lpsOpen, lptAsteroids);
    EXPECT_EQ(projectId, firstId) << client.LastError();
    // The project is closed before its files are registered. The uploads below still have to
    // succeed, and the statistic has to report the closed state.
    EXPECT_TRUE(client.UpdateProjectStatus(projectId, lpsClose)) << client.LastError();
    const int64_t settingsId = client.RegisterSettingsFile(projectId, settings);
    EXPECT_EQ(settingsId, firstId + 1) << client.LastError();
    EXPECT_EQ(client.RegisterTaskFile(projectId, task), firstId + 2) << client.LastError();
    EXPECT_EQ(client.RegisterFitFile(projectId, settingsId, frame, lftpDefault), firstId + 3) << client.LastError();
    // Neither 0 (open) nor 1 (closed), so a call that left the variable untouched would be
    // noticed.
    int32_t closed = -1;
    TWulEntryFitsFileInputList inputs;
    TWulEntryFitsFileOutputList outputs;
    TWulEntrySeriesPullList series;
    ASSERT_TRUE(client.GetStatistic(projectId, closed, inputs, outputs, series)) << client.LastError();
    EXPECT_EQ(closed, 1);  // the PATCH above closed it
    // Three files were registered, but just the frame counts as an input; the settings and task
    // files do not appear in this list.
    ASSERT_EQ(inputs.Count(), 1);
    EXPECT_EQ(inputs.Get(0).Id, firstId + 3);
    EXPECT_EQ(inputs.Get(0).OriginFileName, "frame 1.fits");
    // 2 is what the status INPUT_FIT_READY_TO_WORK is read as; StatisticTest holds the whole
    // table.
    EXPECT_EQ(inputs.Get(0).Status, 2);
    // The series id firstId + 7 and the file id firstId + 9 were not handed out by the fake. They
    // merely have to turn up in the right places of the request path.
    EXPECT_TRUE(client.DownloadIntraFrameResult(projectId, firstId + 7, firstId + 9, downloads)) << client.LastError();
    // The folder is given with a trailing slash here and without one in the call before; both
    // forms have to work. This archive holds the same member, so unpacking also meets the file
    // left by the first download.
    EXPECT_TRUE(client.DownloadInterFrameResult(projectId, firstId + 7, downloads + "/")) << client.LastError();
    EXPECT_EQ(orvextest::ReadAll(downloads + "/result/frame.txt"), "measured");
    EXPECT_TRUE(client.CheckToken()) << client.LastError();

    const std::string user = "/user/" + std::to_string(userId);
    const std::string project = user + "/project/" + std::to_string(projectId);
    const std::string accept = "application/json";
    // One row for each request. An empty field means that no file is uploaded, and fileName and
    // content are then not looked at.
    struct Expected {
        std::string method;
        std::string path;
        Headers headers;
        json body;  // null: no JSON body
        std::string field;
        std::string fileName;
        std::string content;
    };
    // The rows stand in the order of the calls above, and the headers within a row in the order
    // they are sent. A new call above needs its row at the same place, and swapping two headers in
    // the client breaks the comparison. Ids inside the JSON body are texts, "0" standing for the
    // id of a project not yet created.
    const std::vector<Expected> expected = {
        {"GET", "/auth/token", {{"accept", accept}, {"email", TestUser}, {"pass", TestPassword}}, nullptr, "", "", ""},
        {"POST",
         user + "/project",
         {{"accept", accept}, {"token", TestToken}, {"Content-Type", "application/json"}},
         {{"id", "0"},
          {"idUser", std::to_string(userId)},
          {"projectName", projectName},
          {"projectStatus", "PROJECT_OPEN"},
          {"projectType", "ASTEROIDS"}},
         "", "", ""},
        {"PATCH", project, {{"accept", accept}, {"projectStatus", "PROJECT_CLOSE"}, {"token", TestToken}}, nullptr, "",
         "", ""},
        {"POST", project + "/settings", {{"accept", accept}, {"token", TestToken}}, nullptr, "inputSettingsFile",
         "my settings.conf", orvextest::ReadAll(settings)},
        {"POST", project + "/task", {{"accept", accept}, {"token", TestToken}}, nullptr, "inputTaskFile", "task.xml",
         "<task/>"},
        {"POST",
         project + "/fitfile",
         {{"accept", accept},
          {"settingsFileId", std::to_string(settingsId)},
          {"token", TestToken},
          {"typeProcessing", "TYPE_PROCESSING_DEFAULT"}},
         nullptr, "inputFitFile", "frame 1.fits", orvextest::ReadAll(frame)},
        {"GET", project + "/statistic", {{"accept", accept}, {"token", TestToken}}, nullptr, "", "", ""},
        {"GET",
         project + "/series/" + std::to_string(firstId + 7) + "/resultIntraFrame/" + std::to_string(firstId + 9),
         {{"accept", "*/*"}, {"downloadFileFormat", "FITS"}, {"token", TestToken}},
         nullptr, "", "", ""},
        {"GET", project + "/series/" + std::to_string(firstId + 7) + "/resultInterFrame",
         {{"accept", "*/*"}, {"token", TestToken}}, nullptr, "", "", ""},
        {"GET", "/auth/" + std::string(TestToken) + "/user", {{"accept", accept}, {"email", TestUser}}, nullptr, "",
         "", ""},
    };
    std::vector<json> records = fake_.Records();
    // Stops before records[i] could run past the end. It also catches a request sent twice or one
    // too many, since the ten calls must leave exactly ten records.
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const json& r = records[i];
        SCOPED_TRACE(e.method + " " + e.path);
        EXPECT_EQ(r.at("method"), e.method);
        EXPECT_EQ(r.at("path"), e.path);
        EXPECT_EQ(r.at("query"), "");
        EXPECT_EQ(OwnHeaders(r), e.headers);
        // A nullptr in the table becomes JSON null, so for requests without a JSON body the record
        // has to hold null as well, not an empty object.
        EXPECT_EQ(r.at("json"), e.body);
        if (e.body.is_object()) {
            // Every member a JSON string, numbers included.
            for (const auto& [name, value] : r.at("json").items()) EXPECT_TRUE(value.is_string()) << name;
        }
        // Three kinds of request meet here: an upload has one multipart field, a JSON request has
        // a body but no fields, and the others must have neither. The size is therefore compared
        // with 0 just where the row has no JSON object.
        if (e.field.empty()) {
            EXPECT_TRUE(r.at("fields").empty());
            if (!e.body.is_object()) {
                EXPECT_EQ(r.at("bodySize"), 0);
            }
        } else {
            ASSERT_EQ(r.at("fields").size(), 1u);
            const json& f = r.at("fields").at(0);
            EXPECT_EQ(f.at("name"), e.field);
            EXPECT_EQ(f.at("filename"), e.fileName);
            EXPECT_EQ(f.at("contentType"), "application/octet-stream");
            // The size tells a cut or padded file at once, and the hash finds a changed byte in a
            // file of the right length, such as a line end that was converted.
            EXPECT_EQ(f.at("size"), e.content.size());
            EXPECT_EQ(f.at("sha256"), Sha256(e.content));
        }
    }
    // Nothing of the archives is left beside what they held.
    for (const auto& entry : fs::directory_iterator(downloads)) EXPECT_NE(entry.path().extension(), ".zip");
}

// Takes the enumeration values the run through the operations leaves out. The texts are the
// service's own, so "SATELITES" with its single L must stay as it is.
TEST_F(RequestsTest, TheOtherTextsOfTheEnumerations) {
    TWulServiceCredentials credentials = Credentials();
    TWulServiceClient client(&credentials);
    ASSERT_TRUE(client.SignIn()) << client.LastError();
    struct Case {
        TWulProjectStatus status;
        TWulServiceProjectType type;
        const char* statusText;
        const char* typeText;
    };
    const Case cases[] = {{lpsOpen, lptVariableStars, "PROJECT_OPEN", "VARIABLE_STARS"},
                          {lpsClose, lptSatellites, "PROJECT_CLOSE", "SATELITES"},
                          {lpsOpen, lptAsteroids, "PROJECT_OPEN", "ASTEROIDS"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeText);
        // Drops what was recorded so far, the sign-in in the first round, so that records[0] is
        // the request of this case.
        fake_.ClearRecord();
        ASSERT_NE(client.CreateProject("p", c.status, c.type), 0) << client.LastError();
        std::vector<json> records = fake_.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at("json").at("projectStatus"), c.statusText);
        EXPECT_EQ(records[0].at("json").at("projectType"), c.typeText);
    }
    // Made just to give the upload below a project. It has to come before the record is cleared,
    // or the upload would not be the single request found there.
    const int64_t projectId = client.CreateProject("p", lpsOpen, lptAsteroids);
    const std::string frame = tmp_.file("f.fits");
    orvextest::WriteAll(frame, "x");
    fake_.ClearRecord();
    // No settings file with id 5 was registered. The client passes the number on, and what counts
    // is its text in the settingsFileId header.
    EXPECT_NE(client.RegisterFitFile(projectId, 5, frame, lftpTaskFile), 0) << client.LastError();
    std::vector<json> records = fake_.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(OwnHeaders(records[0]), (Headers{{"accept", "application/json"},
                                               {"settingsFileId", "5"},
                                               {"token", TestToken},
                                               {"typeProcessing", "TYPE_PROCESSING_TASK_FILE"}}));
}

// The token goes into the path when it is checked. Unencoded, its slash would split the segment,
// its question mark would start a query and its hash sign a fragment.
TEST_F(RequestsTest, TheTokenIsOnePercentEncodedPathSegment) {
    const std::string token = "a/b c?d#e%f\u00e9+&=..";
    json account = TestAccount();
    account["token"] = token;
    fake_.SetScenario({{"accounts", {account}}});
    TWulServiceCredentials credentials = Credentials();
    TWulServiceClient client(&credentials);
    ASSERT_TRUE(client.SignIn()) << client.LastError();
    EXPECT_EQ(client.Token(), token);
    EXPECT_TRUE(client.CheckToken()) << client.LastError();
    std::vector<json> records = fake_.Records();
    ASSERT_EQ(records.size(), 2u);
    // Traced from the token: "/" gives %2F, the space %20, "?" %3F, and the accented letter its
    // two UTF-8 bytes %C3%A9. The percent sign is encoded too, as %25. Letters and dots are
    // unreserved and stay, so the token's final ".." remains part of the segment. Record 0 is the
    // sign-in.
    EXPECT_EQ(records[1].at("path"), "/auth/a%2Fb%20c%3Fd%23e%25f%C3%A9%2B%26%3D../user");
    EXPECT_EQ(records[1].at("query"), "");
}

// Follows the credentials from the defaults through Save to the files, and back through a new
// profile object into Load and a client. The steps build on each other, so their order cannot be
// changed freely.
TEST_F(RequestsTest, CredentialsKeptInTheProfilesWithThePasswordEnciphered) {
    {
        // This has to run before Save, while the profiles hold no credentials and Load falls back
        // to its defaults.
        TWulServiceCredentials none;
        none.Load();
        EXPECT_EQ(none.ServerAddress, "localhost");
        EXPECT_EQ(none.User, "");
        EXPECT_EQ(none.Password, "");
    }
    TWulServiceCredentials typed{fake_.Address(), TestUser, TestPassword};
    typed.Save();
    // A new profile object reads what reached the files.
    const std::string exe = profile_->ExeName();
    // SetWulProfile is given a bare pointer, so it is cleared before the object behind it is
    // destroyed. The program name was copied beforehand, because the new profile needs it and the
    // old one is then gone.
    SetWulProfile(nullptr);
    profile_.reset();
    // The settings are split over two files: the server address goes to the shared one, the user
    // and the enciphered password to the program's own. The plain password must be in neither.
    const std::string shared = orvextest::ReadAll((programDir_ / "orvex" / "orvex.xml").string());
    const std::string own = orvextest::ReadAll((programDir_ / "orvex" / "orvexprojectmanager.xml").string());
    EXPECT_NE(shared.find(fake_.Address()), std::string::npos);
    EXPECT_NE(own.find(TestUser), std::string::npos);
    EXPECT_EQ(own.find(TestPassword), std::string::npos);
    EXPECT_EQ(shared.find(TestPassword), std::string::npos);
    profile_ = std::make_unique<TWulProfile>(exe);
    SetWulProfile(profile_.get());
    // Reads the stored text past Load and deciphers it with PasswordKey. That the plain password
    // is missing from the files could also mean it was never saved; this rules that out.
    const std::string stored = profile_->Profile().ReadString("./credentials/authpass", "");
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(DecryptText(stored, PasswordKey()), TestPassword);

    TWulServiceCredentials loaded;
    loaded.Load();
    EXPECT_EQ(loaded.ServerAddress, fake_.Address());
    EXPECT_EQ(loaded.User, TestUser);
    EXPECT_EQ(loaded.Password, TestPassword);

    // A client made without credentials takes the profiles' and signs in with them.
    TWulServiceClient client;
    EXPECT_EQ(client.ServerAddress(), fake_.Address());
    EXPECT_EQ(client.User(), TestUser);
    EXPECT_TRUE(client.SignIn()) << client.LastError();

    // Blanks around the stored texts do not count.
    profile_->SharedProfile().WriteString("./ServerAddress", "  " + fake_.Address() + " ");
    profile_->Profile().WriteString("./credentials/authuser", " " + TestUser + "\t");
    loaded.Load();
    EXPECT_EQ(loaded.ServerAddress, fake_.Address());
    EXPECT_EQ(loaded.User, TestUser);

    // The unpack limit of result archives: a whole number of MiB, else the default (0).
    EXPECT_EQ(loaded.UnpackLimitMB, 0u);
    // The whole text has to be a number: a reader that stopped at the first other character would
    // take "1e3" for 1. The row of nines exceeds the range of uint64_t and has to give 0 instead
    // of wrapping or sticking at the maximum. As "-5" follows 2048 in the same object, Load must
    // also reset an earlier limit.
    for (const auto& [text, limit] : std::vector<std::pair<std::string, uint64_t>>{
             {"512", 512}, {" 2048 ", 2048}, {"-5", 0}, {"1e3", 0}, {"lots", 0}, {"99999999999999999999", 0}}) {
        profile_->Profile().WriteString("./service/unpackLimitMB", text);
        loaded.Load();
        EXPECT_EQ(loaded.UnpackLimitMB, limit) << text;
    }

    // Load and a client made without credentials both need the global profile and throw when there
    // is none. This comes last because the steps above depend on that profile.
    SetWulProfile(nullptr);
    EXPECT_THROW(loaded.Load(), EWulService);
    EXPECT_THROW(TWulServiceClient{}, EWulService);
}

// Checks the fake itself, through the plain HTTP client, because the service client would not send
// such wrong requests. If the fake were lenient about paths or methods, the other tests would
// prove less.
TEST_F(RequestsTest, TheStandInAnswersOnlyTheServicesRequests) {
    json scenario = BaseScenario();
    scenario["projects"] = {{"5", {{"userId", TestUserId}}}};
    // The array is spelt out because nlohmann reads a brace list of pairs that begin with strings
    // as an object, and the archive needs a list of members.
    scenario["archives"] = {{"*", json::array({json{{"name", "a.txt"}, {"data", "a"}}})}};
    fake_.SetScenario(scenario);
    TWulHttpClient http;
    // The headers are added once and have to go out with each request of the loop: sign-in reads
    // the first two, the project paths the token.
    http.AddHeader("email", TestUser);
    http.AddHeader("pass", TestPassword);
    http.AddHeader("token", TestToken);
    struct Case {
        const char* method;
        const char* path;
        int32_t status;
    };
    // Accepted paths stand next to near misses: a wrong method, a segment too many or too few, a
    // plural, an id that is no number. The literal paths repeat the values of TestUserId and
    // TestToken and must change with them.
    const Case cases[] = {
        {"GET", "/auth/token", 200},
        {"POST", "/auth/token", 404},
        {"GET", "/auth/token/more", 404},
        {"GET", "/auth/tok-3f9a/user", 200},
        {"GET", "/auth/tok-3f9a/users", 404},
        {"GET", "/user/17/project", 404},
        {"GET", "/user/17/project/5", 404},
        {"PUT", "/user/17/project/5", 404},
        {"DELETE", "/user/17/project/5", 404},
        {"PATCH", "/user/17/project/6", 404},  // no such project
        {"GET", "/user/17/project/5/statistic", 200},
        {"GET", "/user/17/project/5/statistics", 404},
        {"GET", "/user/17/project/x/statistic", 404},
        {"GET", "/user/18/project/5/statistic", 401},  // not the token's account
        {"GET", "/user/17/project/5/series/7/resultInterFrame", 200},
        {"GET", "/user/17/project/5/series/7/resultInterFrame/9", 404},
        {"GET", "/user/17/project/5/series/7/resultIntraFrame", 404},
        {"GET", "/user/17/project/5/series/7/resultIntraFrame/9", 200},
        {"GET", "/", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        // With true as the last argument a 404 comes back as a status to compare; with false it
        // would end in an exception.
        http.Request(c.method, fake_.Url(c.path), true);
        EXPECT_EQ(http.ResponseStatusCode(), c.status);
    }
    // Refused requests are recorded as well, and none was sent twice. The count is taken before
    // the request below adds another.
    EXPECT_EQ(fake_.Records().size(), std::size(cases));
    // The client itself accepts only 200 unless told otherwise.
    EXPECT_THROW(http.Request("GET", fake_.Url("/"), false), EWulHttpClient);
}
