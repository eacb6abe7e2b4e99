/*
 * Talks to the project service over HTTPS: it signs a user in, creates projects and changes their
 * status, uploads files, and fetches results and statistics. Calls with a JSON answer go through
 * Request(), downloads through RequestGetFile(), which saves an archive and unpacks it; both hand
 * their work to RunAttempts(), which catches, logs and repeats. They share one HTTP client, whose
 * last status code decides on a repeat. SignIn() fills userId_ and token_, which the project calls
 * put into their paths and headers, so Connect() has to succeed first. Failed requests come back
 * as false or 0, with the reason in lastError_.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

#include "ServiceJson.h"
#include "projectmanager/log/uWulLog.h"
#include "projectmanager/service/uWulService.h"

namespace wul {

using nlohmann::json;

// Completed here, so that the class declaration can name the type without knowing the JSON
// library.
struct TWulServiceClient::TAnswer {
    json Object;
};

namespace {

const char* const UserStatusActive = "USER_ACTIVE";

std::string UpperCase(std::string text) {
    // toupper() is undefined for negative values, which a plain char above 127 may be, hence the
    // cast to unsigned char first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The token travels in the path: every byte but the unreserved ones is escaped, so it
// stays one path segment whatever it holds.
std::string PathSegment(const std::string& text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned so that c >> 4 stays within 0 to 15 for bytes above 127. "a/b" becomes
    // "a%2Fb": '/' is 0x2F, whose halves 2 and 15 pick '2' and 'F'.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Codes after which another attempt may succeed: no answer at all, too many requests,
// and the server's passing troubles.
bool IsRetried(int32_t code) {
    return code == 0 || code == 429 || code == 500 || code == 502 || code == 503 || code == 504;
}

// Gives the name used in the log line; post wins when both flags are set.
const char* KindName(bool post, bool patch) { return post ? "RequestPost" : patch ? "RequestPatch" : "RequestGet"; }

}  // namespace

std::string ProjectStatusText(TWulProjectStatus status) {
    // Every status other than lpsClose is sent as open.
    return status == lpsClose ? "PROJECT_CLOSE" : "PROJECT_OPEN";
}

// The words go to the service exactly as spelled here. A value outside the enumeration leaves the
// switch too and is sent as "ASTEROIDS".
std::string ProjectTypeText(TWulServiceProjectType type) {
    switch (type) {
        case lptVariableStars: return "VARIABLE_STARS";
        case lptSatellites: return "SATELITES";
        case lptAsteroids: break;
    }
    return "ASTEROIDS";
}

std::string FitsFileTypeProcessingText(TWulServiceFitsFileTypeProcessing type) {
    return type == lftpTaskFile ? "TYPE_PROCESSING_TASK_FILE" : "TYPE_PROCESSING_DEFAULT";
}

TWulServiceClient::TWulServiceClient(const TWulServiceCredentials* credentials)
    : http_(std::make_unique<TWulHttpClient>()) {
    // Lives until the constructor ends, so credentials may point to it while the members are
    // copied. Load() runs only when the caller passes no credentials.
    TWulServiceCredentials loaded;
    if (credentials == nullptr) {
        loaded.Load();
        credentials = &loaded;
    }
    serverAddress_ = credentials->ServerAddress;
    user_ = credentials->User;
    password_ = credentials->Password;
    unpackLimitMB_ = credentials->UnpackLimitMB;
}

// Defined where TWulHttpClient is a complete type, which the unique_ptr needs to delete it.
TWulServiceClient::~TWulServiceClient() = default;

std::string TWulServiceClient::Url(const std::string& path) const { return "https://" + serverAddress_ + path; }

// Runs attempt up to the given number of times. Only an exception leads to another round, and only
// when IsRetried() accepts the status code: a 503 is logged and tried again after the pause, a 404
// ends the loop at once. An attempt that returns, even with false, is final. After the last
// failure the result is false and lastError holds that exception's text.
template <typename Attempt>
static bool RunAttempts(int32_t attempts, const char* name, TWulHttpClient& http, std::string& lastError,
                        Attempt&& attempt) {
    for (int32_t i = 1; i <= attempts; ++i) {
        try {
            return attempt();
        } catch (const std::exception& error) {
            // The code is the client's, not the exception's: an answer with status 200 that fails
            // to parse also lands here, and is not retried because 200 is not in the list.
            int32_t code = http.ResponseStatusCode();
            WulLogFmt("TWulServiceClient.%s(), code %d, %s, %s", name, code, ExceptionClassName(error).c_str(),
                      error.what());
            lastError = error.what();
            if (!IsRetried(code)) break;
        }
        // No pause after the last attempt, so a single attempt never waits.
        if (i < attempts) std::this_thread::sleep_for(std::chrono::milliseconds(TWulServiceClient::RetryPauseMs));
    }
    return false;
}

// Performs one JSON exchange and returns true only for status 200 with a JSON object in the body,
// which is left in answer. Other outcomes are thrown inside the lambda, so that RunAttempts() can
// log them and decide on a repeat, except for an empty 200, which returns false directly.
bool TWulServiceClient::Request(TKind kind, const std::string& url, const THeaders& headers, TAnswer& answer,
                                const TBody& body) {
    const bool post = kind == TKind::Post || kind == TKind::PostFile;
    return RunAttempts(attempts_, KindName(post, kind == TKind::Patch), *http_, lastError_, [&]() -> bool {
        // Each attempt starts afresh: the answer of a failed round must not survive, and the
        // client is shared, so headers and body left from an earlier request have to go before the
        // new ones are set.
        answer.Object = json();
        http_->ClearHeaders();
        for (const auto& [name, value] : headers) http_->AddHeader(name, value);
        const char* method = "GET";
        switch (kind) {
            case TKind::Get: http_->ClearBody(); break;
            // A PATCH carries no body; its parameters travel in the headers.
            case TKind::Patch: http_->ClearBody(); method = "PATCH"; break;
            case TKind::Post: http_->SetTextBody(body.Text); method = "POST"; break;
            case TKind::PostFile: http_->SetFileBody(body.FieldName, body.FileName); method = "POST"; break;
        }
        // A POST takes any status here; the check below tells which one came.
        std::string text = http_->Request(method, url, post);
        bool hasObject = !text.empty();
        // Parsing comes before the status check, so an error answer whose body is not a JSON
        // object is reported as a parsing failure, not by its status text.
        if (hasObject) answer.Object = ParseAnswerObject(text);
        int32_t code = http_->ResponseStatusCode();
        // Only 200 counts as success; other 2xx codes are failures too.
        if (code != 200) {
            std::string statusText = http_->ResponseStatusText();
            // File uploads report the code with the text, as in "500, Internal Server Error"; the
            // other kinds give the text alone, or the code when there is no text.
            if (kind == TKind::PostFile)
                throw EWulService(std::to_string(code) + (statusText.empty() ? "" : ", " + statusText));
            throw EWulService(statusText.empty() ? std::to_string(code) : statusText);
        }
        lastError_ = hasObject ? "" : "No response";
        return hasObject;
    });
}

// Downloads an archive into a uniquely named .zip inside folder, unpacks it there and removes it
// whatever the outcome. Here fd and archive track what is left to clean up: fd is -1 once closed,
// and archive stays empty until the file exists, so the end of the method closes and unlinks just
// what was made.
bool TWulServiceClient::RequestGetFile(const std::string& url, const THeaders& headers, const std::string& folder) {
    bool result = false;
    std::string archive;
    int fd = -1;
    try {
        std::string path = folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + NewGuidText() + ".zip";
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) throw EWulService("Unable to create file \"" + path + "\": " + std::strerror(errno));
        archive = path;
        result = RunAttempts(attempts_, "RequestGet", *http_, lastError_, [&]() -> bool {
            http_->ClearHeaders();
            for (const auto& [name, value] : headers) http_->AddHeader(name, value);
            http_->ClearBody();
            // The body goes straight to the descriptor, so success is judged by the file's size
            // rather than by a returned text.
            http_->RequestToFile("GET", url, fd);
            struct stat st {};
            if (::fstat(fd, &st) != 0) throw EWulService(std::string("Cannot read the archive's size: ") + std::strerror(errno));
            // An empty file is a failure that is not retried, since the attempt returns instead of
            // throwing.
            lastError_ = st.st_size == 0 ? "No download" : "";
            return st.st_size != 0;
        });
        if (result) {
            ::close(fd);
            fd = -1;
            // The limit is set in megabytes and passed in bytes: 512 << 20 is 536870912. Zero or a
            // negative setting selects the default computed for the folder.
            UnzipFile(archive, folder, unpackLimitMB_ > 0 ? unpackLimitMB_ << 20 : DefaultUnpackLimit(folder));
        }
    } catch (const std::exception& error) {
        WulLogFmt("TWulServiceClient.RequestGet(), %s, %s", ExceptionClassName(error).c_str(), error.what());
        lastError_ = error.what();
        // A result that arrived but could not be unpacked is not downloaded.
        result = false;
    }
    if (fd >= 0) ::close(fd);
    if (!archive.empty()) ::unlink(archive.c_str());
    return result;
}

// Zero stands for a missing or unusable id, so callers can return it directly as their failure
// value.
int64_t TWulServiceClient::AnswerId(const TAnswer& answer) {
    int64_t id = MemberId(answer.Object, "id");
    if (id == 0) lastError_ = "ID not defined";
    return id;
}

bool TWulServiceClient::Connect() {
    // One attempt, so a failed sign-in comes back without pauses. The value is kept in the member
    // and also applies to requests made after Connect().
    attempts_ = 1;
    if (token_.empty()) return SignIn();
    // A token already held is checked first; if it is refused, SignIn() discards it and asks for a
    // new one.
    return CheckToken() || SignIn();
}

// Clearing token_ first is what makes a failed sign-in return false: userId_ may still hold the id
// of an earlier one, but the final test needs both.
bool TWulServiceClient::SignIn() {
    token_.clear();
    TAnswer answer;
    bool hasAnswer = Request(TKind::Get, Url("/auth/token"),
                             {{"accept", "application/json"}, {"email", user_}, {"pass", password_}}, answer);
    if (hasAnswer) {
        if (UpperCase(MemberText(answer.Object, "userStatus")) == UserStatusActive) {
            userId_ = MemberId(answer.Object, "id");
            token_ = MemberText(answer.Object, "token");
            if (userId_ == 0) lastError_ = "ID not defined";
            else if (token_.empty()) lastError_ = "Token not defined";
        } else {
            lastError_ = "User " + user_ + " is blocked";
        }
    }
    // Placed last so that it replaces the general status text Request() left in lastError_ for a
    // 404.
    if (http_->ResponseStatusCode() == 404) lastError_ = "Invalid password";
    return userId_ != 0 && !token_.empty();
}

// The token counts as valid only if the service answers for an active user and returns the very
// same token. userId_ is not read again, so it stays as SignIn() set it.
bool TWulServiceClient::CheckToken() {
    TAnswer answer;
    std::string taken;
    bool hasAnswer = Request(TKind::Get, Url("/auth/" + PathSegment(token_) + "/user"),
                             {{"accept", "application/json"}, {"email", user_}}, answer);
    if (hasAnswer) {
        if (UpperCase(MemberText(answer.Object, "userStatus")) == UserStatusActive)
            taken = MemberText(answer.Object, "token");
        else
            lastError_ = "User " + user_ + " is blocked";
    }
    if (http_->ResponseStatusCode() == 401) lastError_ = "Unauthorized user: wrong email or token";
    return !token_.empty() && taken == token_;
}

int64_t TWulServiceClient::CreateProject(const std::string& name, TWulProjectStatus status,
                                         TWulServiceProjectType type) {
    std::string body;
    // dump() throws when name is not valid UTF-8; that is turned into a result of 0 before any
    // request is sent.
    try {
        // Every member a string, numbers too: that is what the service reads.
        nlohmann::ordered_json object = {{"id", "0"},
                                         {"idUser", std::to_string(userId_)},
                                         {"projectName", name},
                                         {"projectStatus", ProjectStatusText(status)},
                                         {"projectType", ProjectTypeText(type)}};
        body = object.dump();
    } catch (const std::exception& error) {
        WulLogFmt("TWulServiceClient.CreateProject(), %s, %s", ExceptionClassName(error).c_str(), error.what());
        lastError_ = error.what();
        return 0;
    }
    TAnswer answer;
    if (!Request(TKind::Post, Url("/user/" + std::to_string(userId_) + "/project"),
                 {{"accept", "application/json"}, {"token", token_}, {"Content-Type", "application/json"}}, answer,
                 {body, "", ""}))
        return 0;
    return AnswerId(answer);
}

// The new status goes out as a header, and the change counts as done only when the answer repeats
// the same word; a 200 with another status or none gives false.
bool TWulServiceClient::UpdateProjectStatus(int64_t projectId, TWulProjectStatus status) {
    const std::string wanted = ProjectStatusText(status);
    TAnswer answer;
    if (!Request(TKind::Patch, Url("/user/" + std::to_string(userId_) + "/project/" + std::to_string(projectId)),
                 {{"accept", "application/json"}, {"projectStatus", wanted}, {"token", token_}}, answer))
        return false;
    std::string received = MemberText(answer.Object, "projectStatus");
    if (received == wanted) return true;
    lastError_ = received.empty() ? "Project status not defined" : "Unknown project status \"" + received + "\"";
    return false;
}

// Shared by the three uploads below, which differ in path, headers and the form field that carries
// the file. The text part of the body stays empty, because a PostFile request uses only the field
// and file names.
int64_t TWulServiceClient::RegisterFile(const std::string& path, const THeaders& headers,
                                        const std::string& fieldName, const std::string& fileName) {
    TAnswer answer;
    if (!Request(TKind::PostFile, Url(path), headers, answer, {"", fieldName, fileName})) return 0;
    return AnswerId(answer);
}

int64_t TWulServiceClient::RegisterSettingsFile(int64_t projectId, const std::string& fileName) {
    return RegisterFile("/user/" + std::to_string(userId_) + "/project/" + std::to_string(projectId) + "/settings",
                        {{"accept", "application/json"}, {"token", token_}}, "inputSettingsFile", fileName);
}

int64_t TWulServiceClient::RegisterTaskFile(int64_t projectId, const std::string& fileName) {
    return RegisterFile("/user/" + std::to_string(userId_) + "/project/" + std::to_string(projectId) + "/task",
                        {{"accept", "application/json"}, {"token", token_}}, "inputTaskFile", fileName);
}

// settingsFileId names the settings file to go with this image and travels as a header, not in the
// path.
int64_t TWulServiceClient::RegisterFitFile(int64_t projectId, int64_t settingsFileId, const std::string& fileName,
                                           TWulServiceFitsFileTypeProcessing typeProcessing) {
    return RegisterFile("/user/" + std::to_string(userId_) + "/project/" + std::to_string(projectId) + "/fitfile",
                        {{"accept", "application/json"},
                         {"settingsFileId", std::to_string(settingsFileId)},
                         {"token", token_},
                         {"typeProcessing", FitsFileTypeProcessingText(typeProcessing)}},
                        "inputFitFile", fileName);
}

bool TWulServiceClient::DownloadIntraFrameResult(int64_t projectId, int64_t seriesId, int64_t resultId,
                                                 const std::string& folder) {
    return RequestGetFile(Url("/user/" + std::to_string(userId_) + "/project/" + std::to_string(projectId) +
                              "/series/" + std::to_string(seriesId) + "/resultIntraFrame/" +
                              std::to_string(resultId)),
                          {{"accept", "*/*"}, {"downloadFileFormat", "FITS"}, {"token", token_}}, folder);
}

// Unlike the intra-frame download, the path needs no result id and no file format is asked for.
bool TWulServiceClient::DownloadInterFrameResult(int64_t projectId, int64_t seriesId, const std::string& folder) {
    return RequestGetFile(Url("/user/" + std::to_string(userId_) + "/project/" + std::to_string(projectId) +
                              "/series/" + std::to_string(seriesId) + "/resultInterFrame"),
                          {{"accept", "*/*"}, {"token", token_}}, folder);
}

// A failed request returns false and leaves all the output arguments as they were. A 200 answer
// that lacks expected members makes ReadStatistic() throw, and that exception passes on to the
// caller.
bool TWulServiceClient::GetStatistic(int64_t projectId, int32_t& closed, TWulEntryFitsFileInputList& inputs,
                                     TWulEntryFitsFileOutputList& outputs, TWulEntrySeriesPullList& series) {
    TAnswer answer;
    if (!Request(TKind::Get,
                 Url("/user/" + std::to_string(userId_) + "/project/" + std::to_string(projectId) + "/statistic"),
                 {{"accept", "application/json"}, {"token", token_}}, answer))
        return false;
    ReadStatistic(answer.Object, closed, inputs, outputs, series);
    return true;
}

}  // namespace wul
