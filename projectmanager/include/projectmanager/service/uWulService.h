#pragma once
// The project manager's only way to the remote processing service: the stored
// credentials, an HTTPS client per thread with one operation per REST call of the
// service, and the thread that keeps checking that the service can be reached.
//
// The service is reached at "https://" + the server address + the path. Certificates
// are always verified: against the system's authorities, or, when SSL_CERT_FILE is set,
// against the certificates of that file alone. Redirects are followed only to the same
// https host and port, so the credentials never travel to another server.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "projectmanager/entries/uWulEntries.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

// A failure inside a request; it never leaves the client's operations.
class EWulService : public EWulError {
public:
    using EWulError::EWulError;
    const char* ClassName() const noexcept override { return "EWulService"; }
};

// A failure of the HTTP transport: no connection, a refused certificate, a broken
// transfer, a refused redirect, or a status the request does not accept.
class EWulHttpClient : public EWulError {
public:
    using EWulError::EWulError;
    const char* ClassName() const noexcept override { return "EWulHttpClient"; }
};

enum TWulServiceProjectType : int32_t { lptAsteroids, lptVariableStars, lptSatellites };
enum TWulServiceFitsFileTypeProcessing : int32_t { lftpDefault, lftpTaskFile };

// The texts the service knows these values by: "PROJECT_OPEN", "PROJECT_CLOSE";
// "ASTEROIDS", "VARIABLE_STARS", "SATELITES"; "TYPE_PROCESSING_DEFAULT",
// "TYPE_PROCESSING_TASK_FILE".
std::string ProjectStatusText(TWulProjectStatus status);
std::string ProjectTypeText(TWulServiceProjectType type);
std::string FitsFileTypeProcessingText(TWulServiceFitsFileTypeProcessing type);

struct TWulServiceCredentials {
    std::string ServerAddress;  // host, optionally ":" and port, no scheme
    std::string User;           // the account's e-mail address
    std::string Password;       // plain while in memory only
    // The most a result archive may unpack to, in MiB; 0 for DefaultUnpackLimit of the
    // folder it is unpacked into.
    uint64_t UnpackLimitMB = 0;

    // From the installed profile (WulProfile()): "./ServerAddress" of the shared profile
    // ("localhost" when missing or blank), "./credentials/authuser", the deciphered
    // "./credentials/authpass" and "./service/unpackLimitMB" (a whole number; anything
    // else is 0) of the program's own one. Throws EWulService when no profile is
    // installed.
    void Load();
    // Writes the three back, the password enciphered.
    void Save() const;
};

// One HTTP connection and the request being built on it: headers, and a body that the
// client owns (setting a new one frees the previous one). Connections time out after
// 3 seconds, and a transfer that receives or sends nothing for 3 minutes is broken off.
class TWulHttpClient {
public:
    static constexpr long ConnectTimeoutMs = 3000;
    static constexpr long IoTimeoutMs = 180000;
    static constexpr int MaxRedirects = 10;

    TWulHttpClient();
    ~TWulHttpClient();
    TWulHttpClient(const TWulHttpClient&) = delete;
    TWulHttpClient& operator=(const TWulHttpClient&) = delete;

    // Header lines, sent after the transport's own in the order added.
    void ClearHeaders();
    void AddHeader(const std::string& name, const std::string& value);

    void ClearBody();
    // A text body sent as it is (the caller adds its content type).
    void SetTextBody(std::string text);
    // A multipart form with one file part: the field name, the file's own name and
    // its bytes as "application/octet-stream". Throws EWulHttpClient when the file
    // cannot be read.
    void SetFileBody(const std::string& fieldName, const std::string& fileName);

    // Sends the request with the current headers and body. Connection and transfer
    // failures throw EWulHttpClient; so does any final status but 200 unless anyStatus.
    std::string Request(const std::string& method, const std::string& url, bool anyStatus);
    // As Request, the answer's body written to the open file (emptied first, and again
    // for every redirect).
    void RequestToFile(const std::string& method, const std::string& url, int fileDescriptor);

    // Of the last response: 0 when none came.
    int32_t ResponseStatusCode() const;
    // The reason phrase of the last response's status line.
    const std::string& ResponseStatusText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A client of the service; it belongs to the thread that made it. Connect first, then
// the operations: each answers false (or 0) when it failed and leaves the reason in
// LastError. None of them throws, except GetStatistic for an answer it cannot read.
class TWulServiceClient {
public:
    static constexpr int32_t DefaultAttempts = 3;
    static constexpr int RetryPauseMs = 3000;

    // The given credentials, or, when none are given, those of the profiles.
    explicit TWulServiceClient(const TWulServiceCredentials* credentials = nullptr);
    ~TWulServiceClient();
    TWulServiceClient(const TWulServiceClient&) = delete;
    TWulServiceClient& operator=(const TWulServiceClient&) = delete;

    // One attempt per request from now on; then a token check while a token is held,
    // and a sign-in when there is none or the check failed.
    bool Connect();
    bool SignIn();
    bool CheckToken();

    int64_t CreateProject(const std::string& name, TWulProjectStatus status, TWulServiceProjectType type);
    bool UpdateProjectStatus(int64_t projectId, TWulProjectStatus status);
    int64_t RegisterSettingsFile(int64_t projectId, const std::string& fileName);
    int64_t RegisterTaskFile(int64_t projectId, const std::string& fileName);
    int64_t RegisterFitFile(int64_t projectId, int64_t settingsFileId, const std::string& fileName,
                            TWulServiceFitsFileTypeProcessing typeProcessing);
    // The result archive is unpacked into the folder; a received archive that cannot be
    // unpacked (an unsafe entry refuses it whole) is a failure.
    bool DownloadIntraFrameResult(int64_t projectId, int64_t seriesId, int64_t resultId, const std::string& folder);
    bool DownloadInterFrameResult(int64_t projectId, int64_t seriesId, const std::string& folder);
    // Appends to the three lists (never empties them). An answer missing a member it
    // must have, or with a value of the wrong type, throws to the caller.
    bool GetStatistic(int64_t projectId, int32_t& closed, TWulEntryFitsFileInputList& inputs,
                      TWulEntryFitsFileOutputList& outputs, TWulEntrySeriesPullList& series);

    TWulHttpClient& Http() { return *http_; }
    int32_t Attempts() const { return attempts_; }
    const std::string& LastError() const { return lastError_; }
    const std::string& ServerAddress() const { return serverAddress_; }
    const std::string& User() const { return user_; }
    int64_t UserId() const { return userId_; }
    const std::string& Token() const { return token_; }

private:
    enum class TKind { Get, Patch, Post, PostFile };
    using THeaders = std::vector<std::pair<std::string, std::string>>;
    struct TAnswer;
    // A JSON text for Post; a field name and a file for PostFile.
    struct TBody {
        std::string Text;
        std::string FieldName;
        std::string FileName;
    };

    std::string Url(const std::string& path) const;
    // The attempt loop of the JSON requests; true when an object came back.
    bool Request(TKind kind, const std::string& url, const THeaders& headers, TAnswer& answer,
                 const TBody& body = {});
    bool RequestGetFile(const std::string& url, const THeaders& headers, const std::string& folder);
    int64_t RegisterFile(const std::string& path, const THeaders& headers, const std::string& fieldName,
                         const std::string& fileName);
    int64_t AnswerId(const TAnswer& answer);

    std::unique_ptr<TWulHttpClient> http_;
    int32_t attempts_ = DefaultAttempts;
    std::string lastError_;
    std::string serverAddress_;
    std::string user_;
    std::string password_;
    int64_t userId_ = 0;
    std::string token_;
    uint64_t unpackLimitMB_ = 0;
};

// ---- Connection status monitor ----

using TWulConnectionStatusHandler = std::function<void(bool connected)>;

// A thread that connects to the service with the profiles' credentials every 20 seconds
// while the connection holds and every second while it does not, and hands each result
// to the handler in the GUI thread (the thread of the Qt application object; without
// one, in its own thread), waiting until the handler has run.
class TWulServiceConnectionStatus {
public:
    static constexpr int ConnectedIntervalMs = 20000;
    static constexpr int DisconnectedIntervalMs = 1000;
    static constexpr int SleepMs = 50;

    // Starts the thread at once.
    explicit TWulServiceConnectionStatus(TWulConnectionStatusHandler onStatus);
    // Terminates and waits.
    ~TWulServiceConnectionStatus();
    TWulServiceConnectionStatus(const TWulServiceConnectionStatus&) = delete;
    TWulServiceConnectionStatus& operator=(const TWulServiceConnectionStatus&) = delete;

    // Asks the thread to end; it notices within one sleep, or after the check under way.
    void Terminate();
    // Waits until the thread has ended. In the GUI thread, handler calls the thread
    // waits for are run meanwhile, so the two never wait for each other.
    void WaitFor();
    bool Connected() const;
    bool Finished() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Creates the program's one monitor with the handler; nothing happens when one exists.
void StartConnectionStatus(TWulConnectionStatusHandler handler);
// Terminates the monitor, waits for its thread and frees it; nothing when there is none.
void StopConnectionStatus();
// The program's monitor, or none.
TWulServiceConnectionStatus* ConnectionStatus();

}  // namespace wul
