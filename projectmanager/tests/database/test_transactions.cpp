// Explicit transactions, the project's lock across threads, and other processes that
// read the file at the same moment.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "projectmanager/database/uWulDatabase.h"
#include "support/Child.h"
#include "support/ProjectFolder.h"

using namespace wul;
using namespace std::chrono_literals;
using pmtest::Sqlite3;

namespace {

// Long enough that a thread that should finish has finished, even under sanitizers on
// a loaded machine; only reached when something is wrong.
constexpr auto Patience = 30s;

TWulEntryFitsFileSearch Frame(const std::string& name) { return {0, name, 0, ""}; }

int64_t FrameCount(const std::string& file) { return std::stoll(Sqlite3(file, "select count(*) from \"fitsfiles\"")); }

// True when another thread finds the project's lock free.
bool LockIsFree(int64_t projectId) {
    return std::async(std::launch::async, [projectId] {
               TWulDatabase::TLocker locker(projectId);
               if (!locker.TryEnter()) return false;
               locker.Leave();
               return true;
           }).get();
}

// How a transaction is left before its Commit.
enum class Leave { FailingStatement, CancelThenRollback, ClientDestroyed };

}  // namespace

// The rows of a transaction left before its commit are gone, and the project is free
// for other threads at once, while the thread that owned the transaction lives on.
TEST(Transactions, LeftBeforeCommitKeepsNothingAndFreesTheProject) {
    for (Leave leave : {Leave::FailingStatement, Leave::CancelThenRollback, Leave::ClientDestroyed}) {
        SCOPED_TRACE(static_cast<int>(leave));
        pmtest::ProjectFolder folder;
        const std::string file = folder.DatabaseFile(4);
        { TWulDatabaseClient(4).InsertRawSource(TWulEntryRawSource::Make(11, "/r/a.conf", "/a.conf", "/data/a")); }

        std::promise<void> left, done;
        std::future<void> doneFuture = done.get_future();
        std::thread owner([&] {
            auto client = std::make_unique<TWulDatabaseClient>(4);
            client->StartTransaction();
            client->InsertFitsFile(Frame("/data/a/1.fits"));
            client->InsertFitsFile(Frame("/data/a/2.fits"));
            switch (leave) {
                case Leave::FailingStatement:
                    EXPECT_THROW(client->InsertRawSource(TWulEntryRawSource::Make(11, "/r/b", "/b", "/data/b")),
                                 EWulSqlite);
                    EXPECT_FALSE(client->InTransaction());
                    // There is nothing left to commit; a rollback does no harm.
                    EXPECT_THROW(client->Commit(), EWulDatabase);
                    client->Rollback();
                    break;
                case Leave::CancelThenRollback:
                    try {
                        throw std::runtime_error("cancelled");
                    } catch (const std::runtime_error&) {
                        client->Rollback();
                    }
                    EXPECT_FALSE(client->InTransaction());
                    break;
                case Leave::ClientDestroyed: client.reset(); break;
            }
            left.set_value();
            doneFuture.wait();
        });
        left.get_future().wait();
        EXPECT_TRUE(LockIsFree(4));
        {
            TWulDatabaseClient other(4);
            EXPECT_EQ(other.InsertFitsFile(Frame("/data/a/3.fits")), 1);
        }
        done.set_value();
        owner.join();
        EXPECT_EQ(Sqlite3(file, "select \"fitsfile_origin_file_name\" from \"fitsfiles\""), "/data/a/3.fits\n");
        EXPECT_EQ(Sqlite3(file, "select count(*) from \"rawsources\""), "1\n");
    }
}

TEST(Transactions, CommitKeepsEveryRowAndStartTwiceIsRefused) {
    pmtest::ProjectFolder folder;
    TWulDatabaseClient client(4);
    client.StartTransaction();
    EXPECT_TRUE(client.InTransaction());
    EXPECT_THROW(client.StartTransaction(), EWulDatabase);
    EXPECT_TRUE(client.InTransaction());
    for (int i = 0; i < 50; ++i) client.InsertFitsFile(Frame("/f" + std::to_string(i)));
    EXPECT_EQ(client.SelectFitsFileStatistic().All, 50);  // its own rows, before the commit
    EXPECT_FALSE(LockIsFree(4));
    client.Commit();
    EXPECT_FALSE(client.InTransaction());
    EXPECT_TRUE(LockIsFree(4));
    EXPECT_EQ(FrameCount(folder.DatabaseFile(4)), 50);
}

// A thread of the same project waits for an open transaction and then goes on.
TEST(Transactions, OneProjectIsWorkedOnByOneThreadAtATime) {
    pmtest::ProjectFolder folder;
    TWulDatabaseClient owner(4);
    owner.StartTransaction();
    owner.InsertFitsFile(Frame("/first"));

    auto waiting = std::async(std::launch::async, [] {
        TWulDatabaseClient client(4);
        return client.InsertFitsFile(Frame("/second"));
    });
    // Opening the database takes the lock too, so the other thread is held at its start
    // or at its insert.
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
    owner.Commit();
    ASSERT_EQ(waiting.wait_for(Patience), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 2);
    EXPECT_EQ(Sqlite3(folder.DatabaseFile(4), "select \"fitsfile_origin_file_name\" from \"fitsfiles\" order by 1"),
              "/first\n/second\n");
}

// While one project holds its lock in a transaction, another is opened, written and
// read in full.
TEST(Transactions, TwoProjectsDoNotWaitForEachOther) {
    pmtest::ProjectFolder folder;
    TWulDatabaseClient first(1);
    first.StartTransaction();
    first.InsertFitsFile(Frame("/one"));

    auto second = std::async(std::launch::async, [] {
        TWulDatabaseClient client(2);
        client.StartTransaction();
        for (int i = 0; i < 100; ++i) client.InsertFitsFile(Frame("/two/" + std::to_string(i)));
        client.Commit();
        client.UpdateProjectStatus(lpsOpen);
        return client.SelectFitsFileStatistic().All;
    });
    ASSERT_EQ(second.wait_for(Patience), std::future_status::ready);
    EXPECT_EQ(second.get(), 100);
    EXPECT_TRUE(first.InTransaction());
    first.Commit();
    EXPECT_EQ(FrameCount(folder.DatabaseFile(1)), 1);
}

// The file keeps a write-ahead log: a write never waits for a reader, and the reader
// goes on seeing the file as it was when its transaction began.
TEST(Transactions, WritesDoNotWaitForAReaderOfTheFile) {
    pmtest::ProjectFolder folder;
    const std::string file = folder.DatabaseFile(5);
    { TWulDatabaseClient(5).InsertFitsFile(Frame("/before")); }

    pmtest::Child reader({"/usr/bin/sqlite3", "-batch", file});
    reader.Write("begin;\nselect count(*) from \"fitsfiles\";\n");
    ASSERT_EQ(reader.ReadLine(), "1");  // the reader holds its snapshot from here

    auto write = std::async(std::launch::async, [] {
        TWulDatabaseClient client(5);
        client.InsertFitsFile(Frame("/during"));
    });
    ASSERT_EQ(write.wait_for(Patience), std::future_status::ready);
    EXPECT_NO_THROW(write.get());
    reader.Write("select count(*) from \"fitsfiles\";\ncommit;\nselect count(*) from \"fitsfiles\";\n");
    EXPECT_EQ(reader.ReadLine(), "1");
    EXPECT_EQ(reader.ReadLine(), "2");
    reader.CloseInput();
    EXPECT_EQ(reader.Wait(), 0);
    EXPECT_EQ(Sqlite3(file, "pragma journal_mode"), "wal\n");
}

// The sqlite3 command writing to the file holds it for a moment; a write waits for it
// instead of failing as busy.
TEST(Transactions, WritesWaitForAnotherWriterOfTheFile) {
    pmtest::ProjectFolder folder;
    const std::string file = folder.DatabaseFile(4);
    { TWulDatabaseClient(4).InsertFitsFile(Frame("/before")); }

    pmtest::Child other({"/usr/bin/sqlite3", "-batch", file});
    other.Write("begin immediate;\nselect count(*) from \"fitsfiles\";\n");
    ASSERT_EQ(other.ReadLine(), "1");  // the command holds the write lock from here

    auto write = std::async(std::launch::async, [] {
        TWulDatabaseClient client(4);
        client.InsertFitsFile(Frame("/during"));
    });
    EXPECT_EQ(write.wait_for(300ms), std::future_status::timeout);
    other.Write("commit;\n");
    ASSERT_EQ(write.wait_for(Patience), std::future_status::ready);
    EXPECT_NO_THROW(write.get());
    other.CloseInput();
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_EQ(FrameCount(file), 2);
}
