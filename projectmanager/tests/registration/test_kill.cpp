// A registration killed at any step leaves a project database that is sound and holds
// the project with all its raw sources and task files, or none of them.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../database/support/Child.h"
#include "../support/NewProjectSetup.h"

namespace fs = std::filesystem;

namespace {

const std::string Runner = std::string(ORVEX_BINARY_DIR) + "/tests/projectmanager_registration_runner";

struct Moment {
    std::string stopAt;  // the step at which the run is killed
    bool whole;          // the database then holds the whole project
    bool inTransaction;  // killed with the project's rows written but not committed
};

}  // namespace

TEST(RegistrationKill, TheDatabaseHoldsTheWholeProjectOrNothing) {
    const std::vector<Moment> moments = {
        {"copy configuration files to repository", false, false},
        {"register configuration files in the service", false, false},
        {"register project in the database", false, false},
        {"register raw sources in the database", false, true},
        {"register task files in the database", false, true},
        {"registered", true, false},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.stopAt);
        pmtest::NewProjectSetup setup;
        // Uploads answer slowly, as a real service does.
        setup.Fake.SetScenario({{"accounts", {{{"email", pmtest::kNewProjectUser},
                                              {"password", pmtest::kNewProjectPassword},
                                              {"id", pmtest::kNewProjectUserId}}}},
                                {"firstId", 7000},
                                {"faults", {{"POST /user/4242/project/7000/settings", {{"delay", 0.2}}},
                                            {"POST /user/4242/project/7000/task", {{"delay", 0.2}}}}}});
        // The child reads the same profiles; the parent's copies are written out first.
        setup.Folder.Uninstall();
        const std::string db = setup.Folder.Product() + "orvexprojectmanager/PROJECT-7000.db";
        {
            pmtest::Child runner({Runner, setup.Folder.DirNoSlash(), "Killed", setup.Download, "task one.xml",
                                  setup.RawA, "asteroids.conf", setup.RawB, setup.ConfOutside});
            for (std::string line = runner.ReadLine();; line = runner.ReadLine()) {
                ASSERT_FALSE(line.empty()) << "the registration ended early";
                if (line.rfind(moment.stopAt, 0) == 0) break;
                runner.Write("g");
            }
            runner.Kill();
            EXPECT_EQ(runner.Wait(), -SIGKILL);
        }
        if (!fs::exists(db)) {
            EXPECT_FALSE(moment.whole || moment.inTransaction);
            continue;
        }
        // Opened for writing, as the program would: a journal left behind is rolled back.
        auto sql = [&db](const std::string& query) {
            pmtest::ProcessResult r = pmtest::RunProcess({"/usr/bin/sqlite3", db, query});
            EXPECT_EQ(r.exitCode, 0);
            return r.output;
        };
        EXPECT_EQ(sql("pragma integrity_check"), "ok\n");
        const std::string counts = sql("select (select count(*) from project), (select count(*) from rawsources), "
                                       "(select count(*) from taskfiles)");
        EXPECT_EQ(counts, moment.whole ? "1|2|1\n" : "0|0|0\n");
    }
}
