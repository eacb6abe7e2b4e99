// Runs the downloader of one project as the project page would, for the test that kills
// it part-way. Usage:
//   projectmanager_workers_downloadrunner PROGRAM-DIR PROJECT-ID
// It says "started" on standard output once the worker runs, and ends cleanly when its
// standard input closes; a worker that ends on its own is named on standard error and
// ends the program with 1.
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <exception>
#include <string>

#include "projectmanager/log/uWulLog.h"
#include "projectmanager/profile/uWulProfile.h"
#include "projectmanager/workers/uWulWorkers.h"

namespace {

class Host : public QObject, public wul::TWorkerHost {
public:
    explicit Host(int64_t projectId) : projectId_(projectId) {}
    int64_t HostProjectId() const override { return projectId_; }
    QObject* Context() override { return this; }
    void WorkerStarted(wul::TWorker*) override {}
    void WorkerEnded(wul::TWorker* worker) override {
        worker->NotifyEnded();
        std::fprintf(stderr, "the %s ended\n", worker->ClassName());
        failed = true;
        QCoreApplication::exit(1);
    }
    bool failed = false;

private:
    int64_t projectId_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROGRAM-DIR PROJECT-ID\n", argv[0]);
        return 2;
    }
    int rc = 0;
    try {
        QCoreApplication app(argc, argv);
        const std::string dir = argv[1];
        wul::TWulLog log(dir + "/");
        wul::TWulProfile profile(dir + "/orvexprojectmanager");
        wul::SetWulLog(&log);
        wul::SetWulProfile(&profile);
        {
            Host host(std::stoll(argv[2]));
            wul::TWorker* worker = wul::TWorker::Create<wul::TDownloader>(host);
            QSocketNotifier input(0, QSocketNotifier::Read);
            QObject::connect(&input, &QSocketNotifier::activated, &host, [&input] {
                char c = 0;
                if (::read(0, &c, 1) <= 0) {
                    input.setEnabled(false);
                    QCoreApplication::exit(0);
                }
            });
            std::fputs("started\n", stdout);
            std::fflush(stdout);
            rc = app.exec();
            delete worker;
        }
        wul::SetWulProfile(nullptr);
        wul::SetWulLog(nullptr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return rc;
}
