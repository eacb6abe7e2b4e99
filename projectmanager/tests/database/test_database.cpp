// Opening and creating a project database: its place, its schema and its version.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "TempDir.h"
#include "projectmanager/database/uWulDatabase.h"
#include "support/ProjectFolder.h"

using namespace wul;
using pmtest::Sqlite3;
namespace fs = std::filesystem;

namespace {

// Every table of schema version 1, in creation order, with its columns as
// pragma table_info gives them: name|type|not null|primary key.
const std::vector<std::pair<std::string, std::string>> SchemaTables = {
    {"main", "version|INTEGER|1|0\n"},
    {"project",
     "project_id|INTEGER|1|1\n"
     "project_name|TEXT|0|0\n"
     "project_status|INTEGER|1|0\n"
     "user_id|INTEGER|1|0\n"
     "download_directory|TEXT|0|0\n"},
    {"rawsources",
     "conffile_id|INTEGER|1|1\n"
     "conffile_file_name|TEXT|1|0\n"
     "conffile_origin_file_name|TEXT|1|0\n"
     "rawsource_directory|TEXT|1|0\n"},
    {"taskfiles",
     "taskfile_id|INTEGER|1|1\n"
     "taskfile_file_name|TEXT|1|0\n"
     "taskfile_origin_file_name|TEXT|1|0\n"},
    {"series",
     "series_id|INTEGER|1|1\n"
     "series_name|TEXT|1|0\n"
     "series_status|INTEGER|1|0\n"
     "series_report|TEXT|0|0\n"
     "conffile_id|INTEGER|1|0\n"
     "download_directory|TEXT|0|0\n"
     "download_capacity|INTEGER|0|0\n"
     "download_status|INTEGER|0|0\n"
     "download_report|TEXT|0|0\n"},
    {"fitsfiles",
     "fitsfile_id|INTEGER|1|1\n"
     "fitsfile_origin_file_name|TEXT|1|0\n"
     "fitsfile_reg_id|INTEGER|0|0\n"
     "fitsfile_reg_name|TEXT|0|0\n"
     "fitsfile_res_id|INTEGER|0|0\n"
     "fitsfile_res_name|TEXT|0|0\n"
     "fitsfile_status|INTEGER|1|0\n"
     "fitsfile_report|TEXT|0|0\n"
     "conffile_id|INTEGER|0|0\n"
     "series_id|INTEGER|0|0\n"
     "download_status|INTEGER|0|0\n"
     "download_report|TEXT|0|0\n"},
};

// Compares tables, columns and version with SchemaTables through the sqlite3 command, so the
// library does not judge its own work. Rows of sqlite_master are numbered as they are added, so
// ordering by rowid also checks the order of creation.
void ExpectSchemaVersion1(const std::string& file) {
    std::string names;
    for (const auto& table : SchemaTables) names += table.first + "\n";
    EXPECT_EQ(Sqlite3(file, "select name from sqlite_master where type = 'table' order by rowid"), names);
    for (const auto& [table, columns] : SchemaTables) {
        SCOPED_TRACE(table);
        // Type names are raised to upper case because their spelling in the file may differ in
        // case. Each row ends with a line break, as the expected strings do.
        EXPECT_EQ(Sqlite3(file, "select name, upper(type), \"notnull\", pk from pragma_table_info('" + table + "')"),
                  columns);
    }
    EXPECT_EQ(Sqlite3(file, "select * from \"main\""), "1\n");
    // The file declares no foreign keys.
    EXPECT_EQ(Sqlite3(file, "select count(*) from pragma_foreign_key_list('fitsfiles')"), "0\n");
}

}  // namespace

TEST(Database, NewProjectCreatesItsFileWithTheSchema) {
    pmtest::ProjectFolder folder;
    const std::string file = folder.DatabaseFile(42);
    EXPECT_EQ(ProjectDatabaseFileName(42), file);
    // Asking for the name above must not create the file, or the check after opening would prove
    // nothing.
    ASSERT_FALSE(fs::exists(file));
    {
        // The inner scope closes the connection before the sqlite3 command reads the file.
        TWulDatabaseClient client(42);
        EXPECT_EQ(client.Database().FileName(), file);
        // The lock's name ends with the project id, here 42, so different projects have different
        // locks.
        EXPECT_EQ(client.Database().Locker().Name(), "{2D83132A-35C4-4ADE-A8A1-3D1F4251C3E8-42}");
        // The connection enforces foreign keys, as the program has always asked of it.
        EXPECT_EQ(FieldInt64(client.SelectRecord("pragma foreign_keys", {}), 0), 1);
    }
    ASSERT_TRUE(fs::exists(file));
    ExpectSchemaVersion1(file);

    // .schema shows the six tables as they were created.
    std::string schema = Sqlite3(file, ".schema");
    for (const auto& table : SchemaTables) {
        SCOPED_TRACE(table.first);
        // SQLite stores the statement without IF NOT EXISTS; the command's .schema adds these
        // words when the table name is quoted. The match therefore also shows that the names were
        // created in quotes.
        EXPECT_NE(schema.find("CREATE TABLE IF NOT EXISTS \"" + table.first + "\" ("), std::string::npos) << schema;
    }
    EXPECT_TRUE(folder.LogMessages().empty());
}

TEST(Database, OpeningAgainChangesNothing) {
    pmtest::ProjectFolder folder;
    const std::string file = folder.DatabaseFile(42);
    { TWulDatabase first(42); }
    // Read after the first connection has closed, so the bytes are those of a file at rest. Each
    // later opening and reading must leave them identical.
    const std::string bytes = orvextest::ReadAll(file);
    ASSERT_FALSE(bytes.empty());
    for (int i = 0; i < 3; ++i) {
        TWulDatabaseClient client(42);
        // No project row has been written yet, and reading the project then gives the id 0 instead
        // of an error.
        EXPECT_EQ(client.SelectProjectSpec().Id, 0);
    }
    EXPECT_EQ(orvextest::ReadAll(file), bytes);
    EXPECT_FALSE(fs::exists(file + "-journal"));
}

// A table "main" without a row counts as an unfinished creation, not as a wrong version: opening
// adds the four missing tables and the version row, and keeps the row already in "rawsources".
TEST(Database, EmptyMainTableGetsTheMissingTablesAndVersion1) {
    pmtest::ProjectFolder folder;
    const std::string file = folder.DatabaseFile(9);
    // An older start that made "main" and "rawsources" (with a row) and nothing more.
    Sqlite3(file,
            "create table \"main\" (\"version\" integer not null);"
            "create table \"rawsources\" (\"conffile_id\" integer not null primary key, "
            "\"conffile_file_name\" text not null, \"conffile_origin_file_name\" text not null, "
            "\"rawsource_directory\" text not null);"
            "insert into \"rawsources\" values (5, '/repo/5.conf', '/home/5.conf', '/data/5');");
    { TWulDatabase database(9); }
    // Sorted by name, because here "rawsources" was made before "project" and the creation order
    // differs from that of a new file.
    EXPECT_EQ(Sqlite3(file, "select name from sqlite_master where type = 'table' order by name"),
              "fitsfiles\nmain\nproject\nrawsources\nseries\ntaskfiles\n");
    EXPECT_EQ(Sqlite3(file, "select * from \"main\""), "1\n");
    EXPECT_EQ(Sqlite3(file, "select * from \"rawsources\""), "5|/repo/5.conf|/home/5.conf|/data/5\n");
    // The 12 columns are those listed for "fitsfiles" in SchemaTables.
    EXPECT_EQ(Sqlite3(file, "select count(*) from pragma_table_info('fitsfiles')"), "12\n");
}

// Each case prepares the project's file (or its folder) and names the error that opening
// must raise and log; the file stays as it was.
TEST(Database, FailuresAreLoggedRaisedAndLeaveTheFile) {
    // The message is a function because the file's path is known only once the case has its own
    // temporary folder.
    struct Case {
        std::string name;
        int64_t projectId;
        std::function<void(pmtest::ProjectFolder&, const std::string&)> prepare;
        std::string errorClass;
        std::function<std::string(const std::string&)> message;  // from the file's path
    };
    const std::vector<Case> cases = {
        {"main holds 2", 7,
         [](pmtest::ProjectFolder&, const std::string& file) {
             { TWulDatabase database(7); }
             // The file is first created properly by the library, so the version number is the
             // only thing wrong with it.
             Sqlite3(file, "update \"main\" set \"version\" = 2");
         },
         "EWulDatabase", [](const std::string&) { return "Project 7 database schema version is wrong"; }},
        {"main holds a version beyond 32 bits", 17,
         [](pmtest::ProjectFolder&, const std::string& file) {
             { TWulDatabase database(17); }
             // 4294967297 is 2 to the power 32 plus 1. Cut to 32 bits it would read as 1 and pass
             // for the right version, so the comparison has to use the full value.
             Sqlite3(file, "update \"main\" set \"version\" = 4294967297");
         },
         "EWulDatabase", [](const std::string&) { return "Project 17 database schema version is wrong"; }},
        {"missing folder", 8,
         [](pmtest::ProjectFolder& folder, const std::string&) { fs::remove_all(folder.DatabaseDir()); },
         "EWulSqlite",
         [](const std::string& file) {
             return "Cannot open the database \"" + file + "\": unable to open database file";
         }},
        {"not a database", 10,
         [](pmtest::ProjectFolder&, const std::string& file) {
             // A file of 4096 letters lacks the header that SQLite expects. It can be opened, and
             // the error comes only when its content is read, so the message has no path in it.
             orvextest::WriteAll(file, std::string(4096, 'x'));
         },
         "EWulSqlite", [](const std::string&) { return "file is not a database"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pmtest::ProjectFolder folder;
        const std::string file = folder.DatabaseFile(c.projectId);
        c.prepare(folder, file);
        // In the missing folder case there is no file before, and the failed opening must not make
        // one.
        const bool existed = fs::exists(file);
        const std::string before = orvextest::ReadAll(file);
        // Counted after the preparation, which may itself open the database, so only lines from
        // the failing opening are judged.
        const size_t logged = folder.LogMessages().size();

        std::string errorClass, message;
        try {
            TWulDatabaseClient client(c.projectId);
            ADD_FAILURE() << "opened";
        } catch (const EWulDatabase& error) {
            // EWulSqlite is caught here through EWulDatabase as well, so the class name is what
            // tells the two apart.
            errorClass = error.ClassName();
            message = error.what();
        }
        EXPECT_EQ(errorClass, c.errorClass);
        EXPECT_EQ(message, c.message(file));
        EXPECT_EQ(fs::exists(file), existed);
        EXPECT_EQ(orvextest::ReadAll(file), before);

        std::vector<std::string> lines = folder.LogMessages();
        // Exactly one new line: an error logged twice on its way up would fail here.
        ASSERT_EQ(lines.size(), logged + 1);
        // For project 7 the line reads "TWulDatabase.Create(), Project 7, EWulDatabase, Project 7
        // database schema version is wrong".
        EXPECT_EQ(lines.back(), "TWulDatabase.Create(), Project " + std::to_string(c.projectId) + ", " +
                                    c.errorClass + ", " + c.message(file));

        // The lock is not left behind.
        TWulDatabase::TLocker locker(c.projectId);
        EXPECT_TRUE(locker.TryEnter());
        locker.Leave();
    }
}

// No ProjectFolder is made here, and the destructor of an earlier one sets the profile back to
// null, so the result does not depend on the order of the tests. Both the name lookup and the
// opening itself must throw.
TEST(Database, WithoutAProfileThereIsNoPlaceForTheFile) {
    EXPECT_THROW(ProjectDatabaseFileName(1), EWulDatabase);
    EXPECT_THROW(TWulDatabase database(1), EWulDatabase);
}
