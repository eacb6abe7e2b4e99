// A program killed while it writes a batch of frames in one transaction leaves a sound
// file that holds the whole batch or none of it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TempDir.h"
#include "projectmanager/database/uWulDatabase.h"
#include "support/Child.h"
#include "support/ProjectFolder.h"

using namespace wul;
using pmtest::Sqlite3;
namespace fs = std::filesystem;

namespace {

const std::string Writer = std::string(ORVEX_BINARY_DIR) + "/tests/projectmanager_database_batchwriter";
constexpr int BatchSize = 1000;

enum class Outcome { None, Whole, Either };

struct Moment {
    std::string name;
    std::string stopAt;     // the writer's line at which it is stopped
    int goThenKillAfterUs;  // below 0: killed while it waits there; else let go and killed after this long
    Outcome outcome;
};

const std::vector<Moment> Moments = {
    {"before the transaction", "ready", -1, Outcome::None},
    {"after 100 frames", "inserted 100", -1, Outcome::None},
    {"after 700 frames", "inserted 700", -1, Outcome::None},
    {"after the last frame", "inserted 1000", -1, Outcome::None},
    {"before the commit", "commit", -1, Outcome::None},
    {"in the commit, at once", "commit", 0, Outcome::Either},
    {"in the commit, after 100 us", "commit", 100, Outcome::Either},
    {"in the commit, after 500 us", "commit", 500, Outcome::Either},
    {"in the commit, after 2 ms", "commit", 2000, Outcome::Either},
    {"in the commit, after 10 ms", "commit", 10000, Outcome::Either},
    {"after the commit", "committed", -1, Outcome::Whole},
};

}  // namespace

TEST(Kill, BatchIsWholeOrAbsentAfterEveryKill) {
    pmtest::ProjectFolder folder;
    const std::string file = folder.DatabaseFile(42);
    { TWulDatabase database(42); }
    int64_t total = 0;
    int run = 0;
    for (const char* cache : {"small-cache", "default-cache"}) {
        for (const Moment& moment : Moments) {
            const std::string tag = "run" + std::to_string(++run);
            SCOPED_TRACE(std::string(cache) + ", " + moment.name + " (" + tag + ")");
            const std::string before = orvextest::ReadAll(file);
            {
                pmtest::Child writer({Writer, folder.ProgramDir(), "42", std::to_string(BatchSize), tag, cache});
                for (std::string line = writer.ReadLine();; line = writer.ReadLine()) {
                    ASSERT_FALSE(line.empty()) << "the writer ended early";
                    if (line == moment.stopAt) break;
                    writer.Write("g");
                }
                if (moment.goThenKillAfterUs >= 0) {
                    writer.Write("g");
                    if (moment.goThenKillAfterUs > 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(moment.goThenKillAfterUs));
                }
                writer.Kill();
                EXPECT_EQ(writer.Wait(), -SIGKILL);
            }
            // Killed inside its transaction, the writer leaves its log behind and the file
            // as it was; with few pages in memory, a long batch has reached the log.
            if (moment.outcome == Outcome::None) {
                EXPECT_EQ(orvextest::ReadAll(file), before);
                if (moment.stopAt != "ready") {
                    EXPECT_TRUE(fs::exists(file + "-wal"));
                    if (std::string(cache) == "small-cache" && moment.stopAt != "inserted 100") {
                        EXPECT_GT(fs::file_size(file + "-wal"), 0u);
                    }
                }
            }

            // Half the runs let the sqlite3 command meet the file first, half the code.
            auto check = [&] { EXPECT_EQ(Sqlite3(file, "pragma integrity_check"), "ok\n"); };
            auto open = [&] {
                TWulDatabaseClient client(42);
                EXPECT_EQ(FieldInt64(client.SelectRecord("select \"version\" from \"main\"", {}), 0), 1);
            };
            if (run % 2 == 0) {
                check();
                EXPECT_NO_THROW(open());
            } else {
                EXPECT_NO_THROW(open());
                check();
            }

            const int64_t written = std::stoll(Sqlite3(
                file, "select count(*) from \"fitsfiles\" where \"fitsfile_origin_file_name\" like '/data/raw/" + tag +
                          "/%'"));
            switch (moment.outcome) {
                case Outcome::None: EXPECT_EQ(written, 0); break;
                case Outcome::Whole: EXPECT_EQ(written, BatchSize); break;
                case Outcome::Either: EXPECT_TRUE(written == 0 || written == BatchSize) << written; break;
            }
            total += written;
            EXPECT_EQ(std::stoll(Sqlite3(file, "select count(*) from \"fitsfiles\"")), total);
        }
    }
    EXPECT_GE(total, 2 * BatchSize);
}
