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
#include "SyntheticFrame.h"
#include "WriterTrials.h"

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

namespace {

// A run of the writer that answers every line at once.
std::string BatchCommand(const pmtest::ProjectFolder& folder, int count, const std::string& tag,
                         const std::string& err) {
    return "yes g | " + orvextest::ShellQuote(Writer) + " " + orvextest::ShellQuote(folder.ProgramDir()) + " 42 " +
           std::to_string(count) + " " + tag + " >/dev/null 2>" + orvextest::ShellQuote(err);
}

int64_t Frames(const std::string& file, const std::string& tag) {
    return std::stoll(Sqlite3(file, "select count(*) from \"fitsfiles\" where \"fitsfile_origin_file_name\" like "
                                    "'/data/raw/" + tag + "/%'"));
}

}  // namespace

// A batch that does not fit on the disk fails with an error that names the database
// file and leaves the database as it was: sound, the earlier batch whole, nothing of the
// new one. With room the same batch goes in whole.
TEST(Writes, AFullDiskFailsTheBatchAndKeepsTheDatabase) {
    for (const long freeBytes : {0L, 65536L, 16L << 20}) {
        SCOPED_TRACE(std::to_string(freeBytes) + " bytes free");
        pmtest::ProjectFolder folder;
        const std::string file = folder.DatabaseFile(42);
        const std::string err = folder.ProgramDir() + "../stderr.txt";
        ASSERT_EQ(orvextest::RunShell(BatchCommand(folder, 200, "first", err)), 0) << orvextest::ReadAll(err);
        const int status =
            orvextest::RunOnFullDisk(folder.DatabaseDir(), freeBytes, BatchCommand(folder, 2000, "second", err));
        ASSERT_LT(status, 250) << "no full file system could be made";
        if (freeBytes == 0) {
            EXPECT_NE(status, 0);
        }
        if (freeBytes == 16L << 20) {
            EXPECT_EQ(status, 0) << orvextest::ReadAll(err);
        }
        EXPECT_EQ(Sqlite3(file, "pragma integrity_check"), "ok\n");
        EXPECT_EQ(Frames(file, "first"), 200);
        EXPECT_EQ(Frames(file, "second"), status == 0 ? 2000 : 0);
        if (status != 0) {
            EXPECT_EQ(status, 1);
            EXPECT_NE(orvextest::ReadAll(err).find(": \"" + file + "\""), std::string::npos) << orvextest::ReadAll(err);
        }
    }
}

// What a batch leaves in the database file is on the disk when the writer ends: every
// commit waits for the disk.
TEST(Writes, TheDatabaseFileIsFlushedAsItIsLeft) {
    pmtest::ProjectFolder folder;
    const std::string file = folder.DatabaseFile(42);
    const std::string err = folder.ProgramDir() + "../stderr.txt";
    const auto run = orvextest::RunTraced(BatchCommand(folder, 500, "flushed", err));
    ASSERT_EQ(run.status, 0) << orvextest::ReadAll(err);
    EXPECT_EQ(orvextest::UnflushedFile(run, file), "");
    EXPECT_EQ(Frames(file, "flushed"), 500);
}
