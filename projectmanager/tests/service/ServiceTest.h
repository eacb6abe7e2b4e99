#pragma once
// A program folder with an installed profile and log, and a fake service with one account.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/FakeService.h"
#include "TempDir.h"
#include "projectmanager/log/uWulLog.h"
#include "projectmanager/profile/uWulProfile.h"
#include "projectmanager/service/uWulService.h"

namespace pmtest {

inline const std::string TestUser = "astro@example.org";
inline const std::string TestPassword = "pa55 w0rd!";
inline const std::string TestToken = "tok-3f9a";
inline constexpr int64_t TestUserId = 17;

inline double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadConfig_ = old != nullptr;
        if (old != nullptr) oldConfig_ = old;
        ::setenv("XDG_CONFIG_HOME", (tmp_.path() / "config").c_str(), 1);
        programDir_ = tmp_.path() / "bin";
        std::filesystem::create_directories(programDir_);
        profile_ = std::make_unique<wul::TWulProfile>((programDir_ / "orvexprojectmanager").string());
        wul::SetWulProfile(profile_.get());
        log_ = std::make_unique<wul::TWulLog>(programDir_.string());
        wul::SetWulLog(log_.get());
        fake_.SetScenario(BaseScenario());
    }

    void TearDown() override {
        wul::SetWulLog(nullptr);
        wul::SetWulProfile(nullptr);
        log_.reset();
        profile_.reset();
        if (hadConfig_)
            ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    static nlohmann::json TestAccount() {
        return {{"email", TestUser}, {"password", TestPassword}, {"id", TestUserId}, {"token", TestToken}};
    }
    static nlohmann::json BaseScenario() { return {{"accounts", {TestAccount()}}}; }

    wul::TWulServiceCredentials Credentials() const { return {fake_.Address(), TestUser, TestPassword}; }

    // A client of the test account, signed in; connected (one attempt a request) or not.
    std::unique_ptr<wul::TWulServiceClient> SignedInClient(bool connect) {
        wul::TWulServiceCredentials credentials = Credentials();
        auto client = std::make_unique<wul::TWulServiceClient>(&credentials);
        EXPECT_TRUE(connect ? client->Connect() : client->SignIn()) << client->LastError();
        return client;
    }

    // Everything logged so far.
    std::string LogText() {
        log_->Flush(true);
        return orvextest::ReadAll(log_->FileName());
    }

    orvextest::TempDir tmp_;
    std::filesystem::path programDir_;
    std::unique_ptr<wul::TWulProfile> profile_;
    std::unique_ptr<wul::TWulLog> log_;
    FakeService fake_;

private:
    std::string oldConfig_;
    bool hadConfig_ = false;
};

// The headers the client chose, in order: the record's without those of the transport
// (the host, the body's length, a multipart body's type).
inline std::vector<std::pair<std::string, std::string>> OwnHeaders(const nlohmann::json& record) {
    std::vector<std::pair<std::string, std::string>> own;
    for (auto& [name, value] : RecordHeaders(record)) {
        if (name == "Host" || name == "Content-Length") continue;
        if (name == "Content-Type" && value.rfind("multipart/form-data;", 0) == 0) continue;
        own.emplace_back(name, value);
    }
    return own;
}

// The statistic of project 5 into lists that are thrown away.
inline bool StatisticOfProject5(wul::TWulServiceClient& client) {
    int32_t closed = 0;
    wul::TWulEntryFitsFileInputList inputs;
    wul::TWulEntryFitsFileOutputList outputs;
    wul::TWulEntrySeriesPullList series;
    return client.GetStatistic(5, closed, inputs, outputs, series);
}

// Number of times text occurs in log.
inline size_t Occurrences(const std::string& log, const std::string& text) {
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

}  // namespace pmtest
