/*
 * Sends HTTPS requests through libcurl and delivers the answer as text or into an open file. A
 * caller sets headers and at most one body, then calls Request or RequestToFile; both choose the
 * output and hand over to Perform, which sends the request and follows redirects itself. Headers
 * and body stay set for later requests until they are cleared or replaced. Failures are thrown as
 * EWulHttpClient, while the status of the last answer can still be read. One curl handle and its
 * state are shared by all calls, so an object must not be used by two threads at once.
 */
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "projectmanager/service/uWulService.h"

namespace wul {

namespace {

void GlobalInit() {
    // Clients may be created in several threads; call_once makes the others wait until the first
    // has initialised the library.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct UrlParts {
    std::string scheme, host, port;
};

// Splits a URL into the parts that identify a server, in lower case so that they can be compared
// directly. CURLU_DEFAULT_PORT fills in a port that is not written, so an https address without
// one gives "443" and equals the same address with ":443". A missing part makes the answer false.
bool ParseUrl(const std::string& text, UrlParts& parts) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    auto get = [&](CURLUPart part, std::string& out, unsigned flags) {
        char* value = nullptr;
        if (curl_url_get(url.get(), part, &value, flags) != CURLUE_OK) return false;
        out = value;
        curl_free(value);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return true;
    };
    return get(CURLUPART_SCHEME, parts.scheme, 0) && get(CURLUPART_HOST, parts.host, 0) &&
           get(CURLUPART_PORT, parts.port, CURLU_DEFAULT_PORT);
}

// The headers "pass" and "token" may only ever reach the server they were meant for.
bool SameServer(const std::string& from, const std::string& to) {
    UrlParts a, b;
    return ParseUrl(from, a) && ParseUrl(to, b) && b.scheme == "https" && a.scheme == b.scheme && a.host == b.host &&
           a.port == b.port;
}

// Other codes of the 3xx range, such as 304, are treated as final answers.
bool IsRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

struct TWulHttpClient::Impl {
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    std::string textBody;
    bool hasTextBody = false;
    int32_t statusCode = 0;
    std::string statusText;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string caFile;

    // Where the body of the response goes: a text or an open file.
    std::string* textOut = nullptr;
    int fileOut = -1;
    int fileError = 0;

    // Called by curl for each piece of the body. Any answer other than the full count makes curl
    // stop the transfer, so a failed write returns 0 and leaves its cause in fileError for Perform
    // to report.
    static size_t OnData(char* data, size_t size, size_t count, void* self) {
        auto* impl = static_cast<Impl*>(self);
        size_t bytes = size * count;
        if (impl->textOut != nullptr) {
            impl->textOut->append(data, bytes);
            return bytes;
        }
        size_t written = 0;
        // write may take only part of the data, so the loop goes on from where it stopped; a call
        // interrupted by a signal is repeated.
        while (written < bytes) {
            ssize_t n = ::write(impl->fileOut, data + written, bytes - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                impl->fileError = n < 0 ? errno : ENOSPC;
                return 0;  // curl breaks the transfer off
            }
            written += static_cast<size_t>(n);
        }
        return bytes;
    }

    // Called for each header line. In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the
    // text starts at 13; a status line without a second space leaves the text empty. If several
    // status lines arrive, the last one stays.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* impl = static_cast<Impl*>(self);
        size_t bytes = size * count;
        std::string line(data, bytes);
        if (line.compare(0, 5, "HTTP/") == 0) {
            // "HTTP/1.1 404 Not Found": the text after the code.
            size_t code = line.find(' ');
            size_t text = code == std::string::npos ? std::string::npos : line.find(' ', code + 1);
            impl->statusText = text == std::string::npos ? "" : TrimText(line.substr(text + 1));
        }
        return bytes;
    }

    // Runs before each request of a redirect chain, so the body of a redirect does not end up in
    // front of the real answer. A file must therefore be seekable, and whatever it held before is
    // lost.
    void ResetOutput() {
        if (textOut != nullptr) textOut->clear();
        if (fileOut >= 0) {
            if (::ftruncate(fileOut, 0) != 0 || ::lseek(fileOut, 0, SEEK_SET) < 0)
                throw EWulHttpClient(std::string("Cannot empty the file of the answer: ") + std::strerror(errno));
        }
    }

    // Setting HTTPGET first takes back what an earlier request left in the handle. A body turns
    // the request into a POST, and CUSTOMREQUEST then only renames it: a PUT with text is sent
    // like a POST under the name PUT. A POST without a body gets an explicit length of 0.
    void SetMethod(const std::string& method, bool withBody) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        if (withBody && mime != nullptr) {
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
        } else if (withBody && hasTextBody) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(textBody.size()));
            // curl keeps only the pointer, so textBody must not change until the transfer is over.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, textBody.c_str());
        }
        if (method != "GET" && method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        else if (method == "POST" && !withBody) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        }
    }

    // Sends the request and repeats it for each redirect until a final answer arrives. Unless
    // anyStatus is set, a status other than 200 throws, and that includes 201 and 204. The body
    // has been delivered by then, so a file may hold the text of an error answer.
    void Perform(const std::string& method, const std::string& url, bool anyStatus) {
        statusCode = 0;
        statusText.clear();
        fileError = 0;
        std::string current = url;
        std::string currentMethod = method;
        bool withBody = mime != nullptr || hasTextBody;
        for (int hop = 0;; ++hop) {
            ResetOutput();
            statusCode = 0;
            statusText.clear();
            errorBuffer[0] = '\0';
            SetMethod(currentMethod, withBody);
            curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
            CURLcode result = curl_easy_perform(curl);
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            statusCode = static_cast<int32_t>(status);
            if (result != CURLE_OK) {
                // The write error is tested first, because curl itself knows only that its
                // callback broke the transfer off.
                if (fileError != 0)
                    throw EWulHttpClient(std::string("Cannot write the answer to its file: ") + std::strerror(fileError));
                throw EWulHttpClient(errorBuffer[0] != '\0' ? TrimText(errorBuffer) : curl_easy_strerror(result));
            }
            char* location = nullptr;
            // curl works out the absolute address even though it does not follow it. The text
            // belongs to the handle, so it is copied into current before the next request.
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
            if (IsRedirect(status) && location != nullptr) {
                // The test comes before the next request, so at most MaxRedirects redirects are
                // followed, which makes MaxRedirects + 1 requests.
                if (hop >= MaxRedirects) throw EWulHttpClient("Too many redirects");
                if (!SameServer(current, location)) throw EWulHttpClient("Redirect to another server refused");
                // Browsers' rules: a 303 (and a 301 or 302 after a POST) continues as a GET.
                if ((status == 303 && currentMethod != "GET") ||
                    ((status == 301 || status == 302) && currentMethod == "POST")) {
                    // A POST answered with 302 goes on as a GET without its body, while 307 and
                    // 308 repeat the same method and body. A PUT keeps its method on 302 but not
                    // on 303.
                    currentMethod = "GET";
                    withBody = false;
                }
                current = location;
                continue;
            }
            if (!anyStatus && status != 200)
                throw EWulHttpClient("Unexpected response status code: " + std::to_string(status));
            return;
        }
    }
};

TWulHttpClient::TWulHttpClient() : impl_(std::make_unique<Impl>()) {
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) throw EWulHttpClient("Cannot create an HTTP client");
    impl_->curl = curl;
    // Keeps curl from using signals for its timeouts, which would not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Redirects are followed here, not by curl, which would send our headers anywhere.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy also overrides proxy settings from the environment, so requests go straight
    // to the server.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    // There is no limit on the whole transfer, only on a stall: it ends when less than 1 byte per
    // second arrives for IoTimeoutMs, given to curl in seconds. A large file may thus take as long
    // as it needs.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, IoTimeoutMs / 1000);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // OpenSSL's meaning of SSL_CERT_FILE: these authorities instead of the system's.
    if (const char* caFile = std::getenv("SSL_CERT_FILE"); caFile != nullptr && *caFile != '\0') {
        impl_->caFile = caFile;
        curl_easy_setopt(curl, CURLOPT_CAINFO, impl_->caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, impl_->errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Impl::OnData);
    // The callbacks get the address of Impl, which lives on the heap and stays the same for the
    // life of the handle.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, impl_.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, impl_.get());
    ClearHeaders();
}

TWulHttpClient::~TWulHttpClient() {
    // The form was made for this handle, so it is detached and freed while the handle still
    // exists.
    ClearBody();
    curl_slist_free_all(impl_->headers);
    curl_easy_cleanup(impl_->curl);
}

void TWulHttpClient::ClearHeaders() {
    curl_slist_free_all(impl_->headers);
    // An empty "Expect:" keeps curl from waiting for "100 Continue" before large bodies.
    impl_->headers = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(impl_->curl, CURLOPT_HTTPHEADER, impl_->headers);
}

void TWulHttpClient::AddHeader(const std::string& name, const std::string& value) {
    // A line break inside a name or value would end the header early and start another one, so it
    // is refused.
    for (char c : name + value)
        if (c == '\r' || c == '\n') throw EWulHttpClient("A header holds a line break");
    curl_slist* list = curl_slist_append(impl_->headers, (name + ": " + value).c_str());
    if (list == nullptr) throw EWulHttpClient("Out of memory for a header");
    // The list is never empty here, so curl appended at its end and the first node is still the
    // one given to CURLOPT_HTTPHEADER; it need not be set again. On failure the old list stays
    // valid.
    impl_->headers = list;
}

// The handle is made to forget both bodies before their memory is released, so it keeps no pointer
// to freed data.
void TWulHttpClient::ClearBody() {
    curl_easy_setopt(impl_->curl, CURLOPT_MIMEPOST, nullptr);
    curl_easy_setopt(impl_->curl, CURLOPT_POSTFIELDS, nullptr);
    curl_mime_free(impl_->mime);
    impl_->mime = nullptr;
    impl_->textBody.clear();
    impl_->hasTextBody = false;
}

void TWulHttpClient::SetTextBody(std::string text) {
    ClearBody();
    impl_->textBody = std::move(text);
    impl_->hasTextBody = true;
}

// Makes a form with one file field. The file is checked here to give a clear error, but curl reads
// its content only during the request, so it must stay in place until then. Just the last part of
// the path is sent as the file's name.
void TWulHttpClient::SetFileBody(const std::string& fieldName, const std::string& fileName) {
    ClearBody();
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(fileName.c_str(), R_OK) != 0)
        throw EWulHttpClient("Unable to open file \"" + fileName + "\"");
    curl_mime* mime = curl_mime_init(impl_->curl);
    curl_mimepart* part = curl_mime_addpart(mime);
    std::string shortName = std::filesystem::path(fileName).filename().string();
    if (curl_mime_name(part, fieldName.c_str()) != CURLE_OK ||
        curl_mime_filedata(part, fileName.c_str()) != CURLE_OK ||
        curl_mime_filename(part, shortName.c_str()) != CURLE_OK ||
        curl_mime_type(part, "application/octet-stream") != CURLE_OK) {
        // The form does not belong to impl_ yet, so ClearBody would not free it.
        curl_mime_free(mime);
        throw EWulHttpClient("Cannot make the form of file \"" + fileName + "\"");
    }
    impl_->mime = mime;
}

std::string TWulHttpClient::Request(const std::string& method, const std::string& url, bool anyStatus) {
    std::string text;
    // textOut points to a local string, so it must be reset on each way out, exceptions included.
    impl_->textOut = &text;
    impl_->fileOut = -1;
    try {
        impl_->Perform(method, url, anyStatus);
    } catch (...) {
        impl_->textOut = nullptr;
        throw;
    }
    impl_->textOut = nullptr;
    return text;
}

// The descriptor remains the caller's: it is written to, but not closed, and forgotten when the
// request ends.
void TWulHttpClient::RequestToFile(const std::string& method, const std::string& url, int fileDescriptor) {
    impl_->textOut = nullptr;
    impl_->fileOut = fileDescriptor;
    try {
        impl_->Perform(method, url, false);
    } catch (...) {
        impl_->fileOut = -1;
        throw;
    }
    impl_->fileOut = -1;
}

int32_t TWulHttpClient::ResponseStatusCode() const { return impl_->statusCode; }

const std::string& TWulHttpClient::ResponseStatusText() const { return impl_->statusText; }

}  // namespace wul
