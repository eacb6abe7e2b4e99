// The connection status monitor, judged from the fake service's record and from the
// handler's calls, which must arrive in the GUI thread.
#include <QCoreApplication>
#include <QEventLoop>
#include <thread>

#include "ServiceTest.h"

using namespace wul;
using namespace pmtest;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

struct Call {
    bool connected;
    std::thread::id thread;
    Clock::time_point time;
};

double Epoch() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

}  // namespace

class MonitorTest : public ServiceTest {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_monitor";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }

    void SetUp() override {
        ServiceTest::SetUp();
        // The monitor reads the credentials from the profiles.
        profile_->SharedProfile().WriteString("./ServerAddress", fake_.Address());
        profile_->Profile().WriteString("./credentials/authuser", TestUser);
        profile_->WritePassword(TestPassword);
    }
    void TearDown() override {
        StopConnectionStatus();
        ServiceTest::TearDown();
    }

    TWulConnectionStatusHandler Recorder(std::vector<Call>& calls) {
        return [&calls](bool connected) { calls.push_back({connected, std::this_thread::get_id(), Clock::now()}); };
    }

    // Runs the GUI thread's events until the condition holds or the time is up.
    template <typename Condition>
    bool RunEventsUntil(Condition condition, double seconds) {
        auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (!condition()) {
            if (Clock::now() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    void RunEventsFor(double seconds) {
        RunEventsUntil([] { return false; }, seconds);
    }

    static std::vector<double> SignInTimes(const std::vector<json>& records) {
        std::vector<double> times;
        for (const json& r : records)
            if (r.at("path") == "/auth/token") times.push_back(r.at("time").get<double>());
        return times;
    }

    static QCoreApplication* app_;
    const std::thread::id guiThread_ = std::this_thread::get_id();
};

QCoreApplication* MonitorTest::app_ = nullptr;

TEST_F(MonitorTest, ChecksAtOnceThenEverySecondUntilConnectedThenRarely) {
    json scenario = BaseScenario();
    scenario["faults"] = {{"GET /auth/token", {{"status", 503}}}};
    fake_.SetScenario(scenario);
    std::vector<Call> calls;
    const double started = Epoch();
    StartConnectionStatus(Recorder(calls));
    ASSERT_TRUE(RunEventsUntil([&] { return calls.size() >= 4; }, 20));

    std::vector<double> times = SignInTimes(fake_.Records());
    ASSERT_GE(times.size(), 4u);
    EXPECT_LT(times[0] - started, 1.0);  // the first check at once
    for (size_t i = 1; i < times.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(times[i] - times[i - 1], 0.95);
        EXPECT_LT(times[i] - times[i - 1], 2.5);
    }
    for (const Call& c : calls) {
        EXPECT_FALSE(c.connected);
        EXPECT_EQ(c.thread, guiThread_);
    }
    EXPECT_FALSE(ConnectionStatus()->Connected());

    // The service is back: the next check succeeds, and then none comes for a while.
    fake_.SetScenario(BaseScenario());
    ASSERT_TRUE(RunEventsUntil([&] { return calls.back().connected; }, 5));
    const size_t callsWhenConnected = calls.size();
    const size_t requestsWhenConnected = fake_.Records().size();
    EXPECT_TRUE(ConnectionStatus()->Connected());
    RunEventsFor(6);
    EXPECT_EQ(calls.size(), callsWhenConnected);
    EXPECT_EQ(fake_.Records().size(), requestsWhenConnected);
    EXPECT_EQ(calls.back().thread, guiThread_);

    StopConnectionStatus();
    EXPECT_EQ(ConnectionStatus(), nullptr);
}

TEST_F(MonitorTest, OneMonitorWithItsFirstHandler) {
    StopConnectionStatus();  // none runs: nothing happens
    EXPECT_EQ(ConnectionStatus(), nullptr);

    std::vector<Call> first, second;
    StartConnectionStatus(Recorder(first));
    TWulServiceConnectionStatus* monitor = ConnectionStatus();
    ASSERT_NE(monitor, nullptr);
    StartConnectionStatus(Recorder(second));
    EXPECT_EQ(ConnectionStatus(), monitor);
    ASSERT_TRUE(RunEventsUntil([&] { return !first.empty(); }, 10));
    RunEventsFor(1.5);
    EXPECT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].connected);
    EXPECT_TRUE(second.empty());
    // One thread: one sign-in, and the next check is 20 seconds away.
    EXPECT_EQ(SignInTimes(fake_.Records()).size(), 1u);
    EXPECT_EQ(fake_.Records().size(), 1u);

    StopConnectionStatus();
    EXPECT_EQ(ConnectionStatus(), nullptr);
    StopConnectionStatus();
    EXPECT_EQ(ConnectionStatus(), nullptr);
}

TEST_F(MonitorTest, StoppingWaitsForTheCheckUnderWay) {
    json scenario = BaseScenario();
    scenario["faults"] = {{"GET /auth/token", {{"delay", 2.5}}}};
    fake_.SetScenario(scenario);
    std::vector<Call> calls;
    StartConnectionStatus(Recorder(calls));
    std::vector<json> records = fake_.WaitForRecords(1, std::chrono::seconds(10));
    ASSERT_EQ(records.size(), 1u);
    const double arrived = records[0].at("time").get<double>();
    // Stopped from the GUI thread while the thread waits for the answer: the handler's
    // call that follows the answer is run meanwhile, so neither waits for the other.
    StopConnectionStatus();
    const double stopped = Epoch();
    EXPECT_GE(stopped - arrived, 2.4);
    EXPECT_EQ(ConnectionStatus(), nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].connected);
    EXPECT_EQ(calls[0].thread, guiThread_);
    EXPECT_EQ(fake_.Records().size(), 1u);
}

TEST_F(MonitorTest, AnErrorEndsTheThreadAfterReportingFailure) {
    SetWulProfile(nullptr);  // no credentials to load
    std::vector<Call> calls;
    StartConnectionStatus(Recorder(calls));
    ASSERT_TRUE(RunEventsUntil([&] { return ConnectionStatus()->Finished(); }, 10));
    RunEventsFor(0.2);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].connected);
    EXPECT_EQ(calls[0].thread, guiThread_);
    EXPECT_TRUE(fake_.Records().empty());
    EXPECT_NE(LogText().find("TWulServiceConnectionStatus.Execute(), EWulService, "
                             "No profile to read the service credentials from"),
              std::string::npos);
    // Ended, not restarted: starting again keeps the ended one until it is stopped.
    TWulServiceConnectionStatus* ended = ConnectionStatus();
    StartConnectionStatus(Recorder(calls));
    EXPECT_EQ(ConnectionStatus(), ended);
    StopConnectionStatus();
    EXPECT_EQ(ConnectionStatus(), nullptr);
}
