// Report mail over libcurl's SMTP with OpenSSL: always TLS, always verified.
#include <curl/curl.h>

#include <QByteArray>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string_view>

#include "uKezTools.h"

namespace {

// The steps a send reports, in order.
const char* const kStepTexts[TSendMail::kSteps] = {
    "Connecting to the server",  // 1
    "Greeting the server",       // 2 EHLO
    "Starting TLS",              // 3 STARTTLS (implicit TLS: done with the connection)
    "Logging in",                // 4 AUTH
    "Sending the sender",        // 5 MAIL FROM
    "Sending the recipient",     // 6 RCPT TO
    "Opening the message",       // 7 DATA
    "Sending the message",       // 8 the message text
    "Closing the connection",    // 9 QUIT
    "Message sent",              // 10
};

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool IsAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

// RFC 5322 date in UTC, with English names whatever the locale.
std::string MailDate(std::time_t t) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string ComposeMail(const std::string& sender, const std::string& receiver, std::string subject,
                        const std::vector<std::string>& lines) {
    // A line break in the subject would start a header of its own.
    std::replace_if(subject.begin(), subject.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    if (!IsAscii(subject))
        subject = "=?UTF-8?B?" + QByteArray::fromStdString(subject).toBase64().toStdString() + "?=";
    std::string text = "Date: " + MailDate(std::time(nullptr)) + "\r\nFrom: " + sender + "\r\nTo: <" + receiver +
                       ">\r\nSubject: " + subject +
                       "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                       "Content-Transfer-Encoding: 8bit\r\n\r\n";
    for (const std::string& line : lines) {
        // Every line break of a line becomes CR LF; curl doubles leading dots.
        std::size_t start = 0;
        for (;;) {
            const std::size_t eol = line.find_first_of("\r\n", start);
            text += line.substr(start, eol == std::string::npos ? std::string::npos : eol - start) + "\r\n";
            if (eol == std::string::npos) break;
            start = eol + (line.compare(eol, 2, "\r\n") == 0 ? 2 : 1);
        }
    }
    return text;
}

int ParsePort(const std::string& text) {
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw EKezMailError("Invalid port \"" + text + "\"");
    const int port = std::atoi(text.c_str());
    if (port < 1 || port > 65535) throw EKezMailError("Invalid port \"" + text + "\"");
    return port;
}

struct TSession {
    TSendMail* mail = nullptr;
    int reported = 0;  // last step reported
    std::string payload;
    std::size_t sent = 0;
    // An error of Progress, kept until curl has returned: it must not cross curl's frames.
    std::exception_ptr failure;

    // Reports every step up to this one that was not reported yet.
    void ReachStep(int step) {
        try {
            while (!failure && reported < step) {
                ++reported;
                mail->Progress(reported, TSendMail::kSteps, kStepTexts[reported - 1]);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }

    static size_t Read(char* buffer, size_t size, size_t count, void* user) {
        auto* s = static_cast<TSession*>(user);
        s->ReachStep(8);
        if (s->failure) return CURL_READFUNC_ABORT;
        const std::size_t n = std::min(size * count, s->payload.size() - s->sent);
        std::memcpy(buffer, s->payload.data() + s->sent, n);
        s->sent += n;
        return n;
    }

    // Follows the commands curl sends. Nothing is printed or kept: the login lines carry
    // the credentials. A command counts only after the one before it, so base64 login
    // text can never pass for one.
    static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
        if (type != CURLINFO_HEADER_OUT) return 0;
        auto* s = static_cast<TSession*>(user);
        const std::string_view line(data, size);
        auto starts = [&](std::string_view command) { return line.substr(0, command.size()) == command; };
        if (s->reported < 4 && (starts("EHLO") || starts("HELO")))
            s->ReachStep(2);
        else if (s->reported < 4 && starts("STARTTLS"))
            s->ReachStep(3);
        else if (s->reported < 4 && starts("AUTH "))
            s->ReachStep(4);
        else if (starts("MAIL FROM:"))
            s->ReachStep(5);
        else if (s->reported >= 5 && starts("RCPT TO:"))
            s->ReachStep(6);
        else if (s->reported >= 6 && s->reported < 7 && starts("DATA"))
            s->ReachStep(7);
        else if (s->reported >= 8 && starts("QUIT"))
            s->ReachStep(9);
        return 0;
    }
};

struct TCurlEasy {
    CURL* curl = curl_easy_init();
    curl_slist* recipients = nullptr;
    ~TCurlEasy() {
        curl_slist_free_all(recipients);
        if (curl) curl_easy_cleanup(curl);
    }
};

}  // namespace

void TSendMail::Progress(int, int, const std::string&) {}

void TSendMail::Send() {
    // Texts that go into SMTP commands: a line break there would add a command of its own.
    for (const std::string* s : {&SMTP.TargetHost, &SMTP.UserName, &Sender})
        if (HasLineBreak(*s)) throw EKezMailError("Invalid mail setting: a line break in \"" + *s + "\"");
    for (const std::string& r : Receivers)
        if (HasLineBreak(r)) throw EKezMailError("Invalid recipient: a line break in \"" + r + "\"");
    if (Receivers.empty()) throw EKezMailError("No recipient");
    const int port = ParsePort(SMTP.TargetPort);
    const bool implicitTls = SMTP.FullSSL && (port == 465 || !SMTP.AutoTLS);

    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) throw EKezMailError(curl_easy_strerror(initialised));
    TCurlEasy easy;
    if (!easy.curl) throw EKezMailError("curl_easy_init failed");
    CURL* curl = easy.curl;

    TSession session;
    session.mail = this;
    std::string mailFrom = Sender;
    if (mailFrom.empty() || mailFrom.front() != '<') mailFrom = "<" + mailFrom + ">";
    session.payload = ComposeMail(mailFrom, Receivers.front(), Subject, Lines);
    for (const std::string& r : Receivers) easy.recipients = curl_slist_append(easy.recipients, ("<" + r + ">").c_str());

    const std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + SMTP.TargetHost + ":" +
                            std::to_string(port);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string caFile;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, implicitTls ? "smtps" : "smtp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // STARTTLS or the end: never the plain connection when the server offers no TLS.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // OpenSSL's meaning of SSL_CERT_FILE: these authorities instead of the system's.
    if (const char* ca = std::getenv("SSL_CERT_FILE"); ca != nullptr && *ca != '\0') {
        caFile = ca;
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_USERNAME, SMTP.UserName.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, SMTP.Password.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, easy.recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &TSession::Read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &session);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(session.payload.size()));
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &TSession::Debug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &session);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    // The connection ends with the send, so its QUIT is one of the steps.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

    session.ReachStep(1);
    const CURLcode code = curl_easy_perform(curl);
    if (session.failure) std::rethrow_exception(session.failure);
    if (code != CURLE_OK) {
        std::string message = curl_easy_strerror(code);
        if (*errorBuffer) message += ": " + std::string(errorBuffer);
        throw EKezMailError(message);
    }
    session.ReachStep(kSteps);
}
