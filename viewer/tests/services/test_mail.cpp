// Report mail against a loopback SMTP server (fake_smtp.py over aiosmtpd) whose
// certificate comes from an authority the test makes and trusts through SSL_CERT_FILE:
// STARTTLS on an ordinary port, implicit TLS on 465, no plain-text fall-back, and the
// settings checked before any connection. The progress panel is gone after every send.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressBar>
#include <QLabel>
#include <QTimer>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ProgressTestEnv.h"
#include "ViewerQtApp.h"
#include "ViewerTestEnv.h"
#include "uKezGlobals.h"
#include "uKezLanguage.h"
#include "uKezTools.h"
#include "uKezToolsGui.h"
#include "ufrProgress.h"

// Each delivery test starts a Python SMTP server as a child process in a folder of its own, sends
// a report to it and then reads back what the server wrote there: the port in "ready", the mails
// in "messages.txt", the logins in "auth.txt". The server has to be up before a send, because its
// port and its authority file are known only then. Failures are judged from both ends, by the
// error the caller gets and by the absence of logins and messages in the folder.
extern char** environ;

namespace {

using orvextest::ReadAll;

// Given to the server and to the client alike. The tests also search messages, progress texts and
// error texts for it, so it must not be a string that could turn up there by chance.
const char* const kPassword = "s3cret-Pa55";
const char* const kSender = "observer@example.org";

// One run of fake_smtp.py, stopped with the test.
class SmtpServer {
public:
    // Returns once the child has written "ready", or after 60 seconds. It does not throw when the
    // start fails: Port() is then empty, which Start() checks.
    SmtpServer(const std::string& folder, const std::string& mode, int port, const std::string& trust)
        : folder_(folder) {
        std::vector<std::string> args = {"/usr/bin/python3", ORVEX_SOURCE_DIR "/viewer/tests/services/fake_smtp.py",
                                         folder, mode, std::to_string(port), trust, kSender, kPassword};
        // posix_spawn wants a null-terminated array of writable char pointers. They point into the
        // strings of args, so args must not be changed or destroyed before the spawn.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // No PATH search is made by posix_spawn, hence the absolute interpreter path. A pid of -1
        // marks a failed start and makes both the wait below and the destructor do nothing.
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pid_ > 0 && !std::filesystem::exists(folder + "/ready") && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The file's text is taken whole, untrimmed, and is what the tests hand to Send() as the
        // port.
        port_ = std::filesystem::exists(folder + "/ready") ? ReadAll(folder + "/ready") : "";
    }
    // The guard matters: kill() with a pid of -1 would signal every process the user may signal.
    // waitpid() reaps the child, so it has ended before the next test starts.
    ~SmtpServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // A copy would signal and reap the same pid a second time.
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    const std::string& Port() const { return port_; }
    std::string Authority() const { return folder_ + "/ca.pem"; }
    // The messages received, one JSON object each.
    std::vector<QJsonObject> Messages() const {
        std::vector<QJsonObject> out;
        const std::string file = folder_ + "/messages.txt";
        if (!std::filesystem::exists(file)) return out;
        // The newline after the last object leaves an empty piece, which is skipped. A line that
        // is not valid JSON would still count, as an empty object.
        for (const QByteArray& line : QByteArray::fromStdString(ReadAll(file)).split('\n'))
            if (!line.isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
        return out;
    }
    // The login attempts ("ok" or "refused"), in order.
    std::string Logins() const {
        // Without the file the result is empty, so a test for "no login was tried" compares with
        // "".
        const std::string file = folder_ + "/auth.txt";
        return std::filesystem::exists(file) ? ReadAll(file) : "";
    }

private:
    std::string folder_;
    pid_t pid_ = -1;
    std::string port_;
};

using viewertest::MessageOf;

// A send that keeps its progress steps and texts.
class RecordingMail : public TSendMail {
public:
    // Steps are kept as text, the third of ten as "3/10", so that order and repeats can be
    // compared in one go.
    void Progress(int step, int steps, const std::string& text) override {
        steps_.push_back(std::to_string(step) + "/" + std::to_string(steps));
        texts += text + "\n";
    }
    std::vector<std::string> steps_;
    std::string texts;
};

class Mail : public viewertest::ProgressOwnerTest {
protected:
    // A server in a folder of its own, trusted through SSL_CERT_FILE.
    std::unique_ptr<SmtpServer> Start(const std::string& mode, int port, const std::string& trust = "trusted") {
        // The counter gives "smtp1", "smtp2" and so on. With a shared folder the "ready" file of
        // an earlier server would end the wait too soon and give the wrong port.
        const std::string folder = f.Base() + "smtp" + std::to_string(++servers);
        std::filesystem::create_directories(folder);
        auto server = std::make_unique<SmtpServer>(folder, mode, port, trust);
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
        EXPECT_FALSE(server->Port().empty()) << "the SMTP server did not start";
        f.env.Set("SSL_CERT_FILE", server->Authority());
        return server;
    }
    // The lines are awkward ones for SMTP: a leading dot has to be doubled on the wire and undone
    // by the receiver, and an empty line must stay inside the body.
    void Send(const std::string& port, const std::string& password = kPassword) {
        SendEmail("127.0.0.1", port, kSender, password, "centre@example.net", "Report 7",
                  {"COD 123", ".a line with a leading dot", "", "END"}, area.get());
    }
    int servers = 0;
};

// An ASSERT that fails in here leaves only this helper; the calling test runs on.
void ExpectReport(const SmtpServer& server) {
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const QJsonObject m = messages[0];
    EXPECT_EQ(m["from"].toString().toStdString(), kSender);
    ASSERT_EQ(m["to"].toArray().size(), 1);
    EXPECT_EQ(m["to"].toArray()[0].toString().toStdString(), "centre@example.net");
    const std::string data = m["data"].toString().toStdString();
    // The line break in front pins the text to the start of a header line, so it cannot match
    // inside another header.
    EXPECT_NE(data.find("\r\nSubject: Report 7\r\n"), std::string::npos) << data;
    EXPECT_NE(data.find("From: <observer@example.org>\r\n"), std::string::npos) << data;
    EXPECT_NE(data.find("To: <centre@example.net>\r\n"), std::string::npos) << data;
    // The body after the header's empty line, lines as given (the leading dot survives).
    const std::size_t body = data.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    // The 4 skips the two line breaks that end the header. Every line given, the last one
    // included, comes back ended by CR LF.
    EXPECT_EQ(data.substr(body + 4), "COD 123\r\n.a line with a leading dot\r\n\r\nEND\r\n");
    EXPECT_EQ(data.find(kPassword), std::string::npos);
}

TEST_F(Mail, StartTlsOnAnOrdinaryPortDeliversTheReport) {
    const auto server = Start("starttls", 0);
    // What the panel shows while the send lets events run.
    std::vector<std::string> seen;
    int top = -1;
    QTimer timer;
    // With an interval of 0 this runs each time the send processes events. The panel is looked up
    // anew on every tick, because it is not there before or after the send, and a line is kept
    // only when it differs from the one before.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* p = area->findChild<TfrProgress*>()) {
            const std::string line = p->Panel1->text().toStdString() + " | " + p->Label1->text().toStdString();
            if (seen.empty() || seen.back() != line) seen.push_back(line);
            top = std::max(top, p->ProgressBar1->value());
        }
    });
    timer.start(0);
    Send(server->Port());
    timer.stop();
    ASSERT_FALSE(seen.empty());
    // 18 characters are the caption up to and including the space after the name; what follows
    // depends on the step caught first.
    EXPECT_EQ(seen.front().substr(0, 18), "Progress: peerlux ");
    EXPECT_EQ(seen.back(), "Progress: peerlux | Message sent");
    EXPECT_EQ(top, 100);
    ExpectReport(*server);
    EXPECT_EQ(server->Logins(), "ok\n");
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(states, (std::vector<int>{0, 1}));
}

// SendEmail takes no TLS setting, so the port text "465" is all that sets this send apart from the
// STARTTLS one.
TEST_F(Mail, Port465SpeaksTlsFromTheFirstByte) {
    const auto server = Start("implicit", 465);
    Send("465");
    ExpectReport(*server);
    // The same server on 465 is no STARTTLS server: a STARTTLS client would get no answer
    // it understands, so the delivery above went over implicit TLS.
    EXPECT_EQ(server->Logins(), "ok\n");
    EXPECT_FALSE(PanelShown());
}

TEST_F(Mail, TenStepsInOrderAndNoPasswordInThem) {
    const auto server = Start("starttls", 0);
    RecordingMail mail;
    // The sender carries angle brackets here, while the login name in SMTP below is the bare
    // address.
    mail.Sender = std::string("<") + kSender + ">";
    mail.Receivers = {"centre@example.net"};
    mail.Subject = "Steps";
    mail.Lines = {"x"};
    mail.SMTP = {"127.0.0.1", server->Port(), kSender, kPassword, true, true};
    mail.Send();
    std::vector<std::string> expected;
    for (int i = 1; i <= 10; ++i) expected.push_back(std::to_string(i) + "/10");
    EXPECT_EQ(mail.steps_, expected);
    EXPECT_EQ(mail.texts.find(kPassword), std::string::npos);
    EXPECT_EQ(server->Messages().size(), 1u);
}

// No server is needed: the steps are fed by hand to the class that moves the panel, so the panel
// must be shown first. Going from 10 back to 1 and 0 shows that the bar may also move down. Two of
// three is 66.67 percent and gives 67, so the share is rounded, not cut off.
TEST_F(Mail, AStepMovesTheBarToItsShareOfTen) {
    ShowProgress("c", "t", 0, false, area.get());
    TSendMailProgress mail;
    for (const auto& [step, percent] : {std::pair{5, 50}, std::pair{10, 100}, std::pair{1, 10}, std::pair{0, 0}}) {
        mail.Progress(step, 10, "step text");
        EXPECT_EQ(GetProgress()->ProgressBar1->value(), percent) << step;
    }
    mail.Progress(2, 3, "two of three");
    EXPECT_EQ(GetProgress()->ProgressBar1->value(), 67);
    EXPECT_EQ(GetProgress()->Label1->text().toStdString(), "two of three");
    GetProgress()->Finish();
}

TEST_F(Mail, AnUntrustedCertificateSendsNothing) {
    const auto server = Start("starttls", 0, "untrusted");
    const std::string message = MessageOf([&] { Send(server->Port()); });
    EXPECT_NE(message, "(no error)");
    EXPECT_EQ(message.find(kPassword), std::string::npos) << message;
    EXPECT_TRUE(server->Messages().empty());
    // An empty login list shows that the send stopped at the certificate, before the password went
    // out.
    EXPECT_EQ(server->Logins(), "");
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(states, (std::vector<int>{0, 1}));
}

TEST_F(Mail, AServerWithoutTlsGetsNoPasswordAndNoMessage) {
    const auto server = Start("plain", 0);
    EXPECT_THROW(Send(server->Port()), EKezMailError);
    EXPECT_TRUE(server->Messages().empty());
    EXPECT_EQ(server->Logins(), "");
    EXPECT_FALSE(PanelShown());
}

TEST_F(Mail, AWrongPasswordIsRefusedAndNotRepeated) {
    const auto server = Start("starttls", 0);
    // Differs from the server's password, and the error text is searched for this one because it
    // is the one sent.
    const std::string wrong = "not-the-Pa55word";
    const std::string message = MessageOf([&] { Send(server->Port(), wrong); });
    EXPECT_NE(message, "(no error)");
    EXPECT_EQ(message.find(wrong), std::string::npos) << message;
    EXPECT_EQ(server->Logins().substr(0, 8), "refused\n");
    EXPECT_TRUE(server->Messages().empty());
    EXPECT_FALSE(PanelShown());
}

TEST_F(Mail, AnEmptySettingIsNamedBeforeAnyConnection) {
    // A listening socket that must see no connection.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the initialiser, so the system picks a free one at bind() and
    // getsockname() reads it back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));

    struct Case {
        const char* name;
        int empty;  // index of the setting left empty: host, port, from, password, whom, subject
    };
    for (const Case& c : {Case{"SMTP server", 0}, Case{"Port", 1}, Case{"From", 2}, Case{"Password", 3},
                          Case{"Whom", 4}, Case{"Subject", 5}}) {
        SCOPED_TRACE(c.name);
        std::string s[6] = {"127.0.0.1", port, kSender, kPassword, "centre@example.net", "Report"};
        // With empty = 2 the host and port are set and everything from the sender on is blank, so
        // the message must name "From".
        s[c.empty].clear();
        // Later settings empty too: the first empty one is named.
        for (int i = c.empty + 1; i < 6; ++i) s[i].clear();
        // Each case must see only its own two entries.
        states.clear();
        EXPECT_EQ(MessageOf([&] { SendEmail(s[0], s[1], s[2], s[3], s[4], s[5], {"x"}, area.get()); }),
                  std::string(c.name) + "\nValue is not defined");
        EXPECT_FALSE(PanelShown());
        EXPECT_EQ(states, (std::vector<int>{0, 1}));
    }
    // Nothing accepts on the listener, so a connection would still be waiting and make it
    // readable. The zero timeout makes select() return at once, with 0 when nothing waits.
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener, &ready);
    timeval none{};
    EXPECT_EQ(::select(listener + 1, &ready, nullptr, nullptr, &none), 0) << "a connection was made";
    ::close(listener);
}

}  // namespace
