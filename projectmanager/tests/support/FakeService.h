#pragma once
// Starts and drives fake_service.py, the stand-in for the remote processing service
// (its head says what it answers and how the scenario and record files work), for the
// project manager's tests:
//
//   pmtest::FakeService fake;                  // HTTPS on a free port of 127.0.0.1
//   fake.SetScenario({{"accounts", {{{"email", "a@b.c"}, {"password", "pw"}, {"id", 17}}}}});
//   TWulServiceCredentials credentials{fake.Address(), "a@b.c", "pw"};
//   ... run the code under test ...
//   for (const nlohmann::json& request : fake.Records()) ...
//
// The certificates are made at test time with the openssl command: TrustedPki() makes an
// authority and a server certificate for 127.0.0.1 and localhost once per process and
// points SSL_CERT_FILE at that authority, so the client trusts it and nothing else.
// A program started by a test inherits SSL_CERT_FILE and trusts the fake in the same way.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RunProcess.h"
#include "TempDir.h"

extern char** environ;

namespace pmtest {

struct TestCertificate {
    std::string CertificateFile;
    std::string KeyFile;
};

namespace fakedetail {

inline void OpenSsl(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"/usr/bin/openssl"};
    all.insert(all.end(), args.begin(), args.end());
    if (RunProcess(all).exitCode != 0) throw std::runtime_error("openssl " + args.at(0) + " failed");
}

inline std::vector<std::string> NewKey(const std::string& keyFile) {
    return {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", keyFile};
}

}  // namespace fakedetail

// A self-signed authority named name, its files in folder.
inline TestCertificate MakeAuthority(const std::string& folder, const std::string& name) {
    TestCertificate ca{folder + "/" + name + "-ca.pem", folder + "/" + name + "-ca.key"};
    std::vector<std::string> args = {"req", "-x509"};
    for (auto& a : fakedetail::NewKey(ca.KeyFile)) args.push_back(a);
    for (auto& a : std::vector<std::string>{"-out", ca.CertificateFile, "-days", "3", "-subj", "/CN=" + name,
                                            "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                            "keyUsage=critical,keyCertSign,cRLSign"})
        args.push_back(a);
    fakedetail::OpenSsl(args);
    return ca;
}

// A server certificate signed by the authority for altNames ("IP:127.0.0.1,DNS:localhost").
inline TestCertificate MakeServerCertificate(const TestCertificate& authority, const std::string& folder,
                                             const std::string& name, const std::string& altNames) {
    TestCertificate cert{folder + "/" + name + ".pem", folder + "/" + name + ".key"};
    const std::string request = folder + "/" + name + ".csr";
    const std::string extensions = folder + "/" + name + ".ext";
    std::vector<std::string> args = {"req", "-new"};
    for (auto& a : fakedetail::NewKey(cert.KeyFile)) args.push_back(a);
    for (auto& a : std::vector<std::string>{"-out", request, "-subj", "/CN=" + name}) args.push_back(a);
    fakedetail::OpenSsl(args);
    orvextest::WriteAll(extensions, "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                    "extendedKeyUsage=serverAuth\nsubjectAltName=" + altNames + "\n");
    std::random_device random;
    fakedetail::OpenSsl({"x509", "-req", "-in", request, "-CA", authority.CertificateFile, "-CAkey",
                         authority.KeyFile, "-set_serial", std::to_string(random() | 1u), "-days", "3", "-extfile",
                         extensions, "-out", cert.CertificateFile});
    return cert;
}

// The process's trusted authority and the fake's usual certificate, made once.
struct TestPki {
    orvextest::TempDir Folder;
    TestCertificate Authority;
    TestCertificate Server;
};

inline const TestPki& TrustedPki() {
    static TestPki* pki = [] {
        auto* made = new TestPki;
        made->Authority = MakeAuthority(made->Folder.str(), "orvex-test");
        made->Server = MakeServerCertificate(made->Authority, made->Folder.str(), "fake-service",
                                             "IP:127.0.0.1,DNS:localhost");
        ::setenv("SSL_CERT_FILE", made->Authority.CertificateFile.c_str(), 1);
        return made;
    }();
    return *pki;
}

class FakeService {
public:
    // Starts the fake with the certificate (the trusted one by default) on the port
    // (a free one when 0); returns once it listens.
    explicit FakeService(const TestCertificate& certificate = TrustedPki().Server, int port = 0) {
        TrustedPki();
        scenario_ = folder_.file("scenario.json");
        record_ = folder_.file("record.jsonl");
        const std::string portFile = folder_.file("port");
        orvextest::WriteAll(scenario_, "{}");
        orvextest::WriteAll(record_, "");
        std::vector<std::string> args = {"/usr/bin/python3",
                                         std::string(ORVEX_SOURCE_DIR) + "/projectmanager/tests/support/fake_service.py",
                                         "--cert", certificate.CertificateFile, "--key", certificate.KeyFile,
                                         "--scenario", scenario_, "--record", record_, "--port-file", portFile,
                                         "--port", std::to_string(port)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start the fake service");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(portFile)) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("the fake service ended at its start");
            }
            if (std::chrono::steady_clock::now() > deadline) {
                Stop();
                throw std::runtime_error("the fake service did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        port_ = std::stoi(orvextest::ReadAll(portFile));
    }

    ~FakeService() { Stop(); }
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // Ends the fake; its port then refuses connections.
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    int Port() const { return port_; }
    // "127.0.0.1:<port>", a server address as the user types it.
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Url(const std::string& path) const { return "https://" + Address() + path; }
    const std::string& ScenarioFile() const { return scenario_; }
    const std::string& RecordFile() const { return record_; }

    // Replaces the scenario at once (written beside it, then renamed over it).
    void SetScenario(const nlohmann::json& scenario) const {
        const std::string temporary = scenario_ + ".new";
        orvextest::WriteAll(temporary, scenario.dump(2));
        std::filesystem::rename(temporary, scenario_);
    }

    // Every request recorded so far, oldest first.
    std::vector<nlohmann::json> Records() const {
        std::vector<nlohmann::json> records;
        std::string text = orvextest::ReadAll(record_);
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            records.push_back(nlohmann::json::parse(text.substr(start, end - start)));
        return records;
    }

    // The records once there are at least count of them, or when the time is up.
    std::vector<nlohmann::json> WaitForRecords(size_t count, std::chrono::milliseconds timeout) const {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto records = Records();
            if (records.size() >= count || std::chrono::steady_clock::now() > deadline) return records;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void ClearRecord() const { orvextest::WriteAll(record_, ""); }

private:
    orvextest::TempDir folder_;
    std::string scenario_;
    std::string record_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// The headers of a record as name and value pairs, in the order received.
inline std::vector<std::pair<std::string, std::string>> RecordHeaders(const nlohmann::json& record) {
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& h : record.at("headers")) headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
    return headers;
}

}  // namespace pmtest
