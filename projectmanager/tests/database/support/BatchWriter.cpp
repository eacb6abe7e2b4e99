// Writes one batch of frames into a project database in a single transaction, for the
// tests that kill it part-way. Usage:
//   projectmanager_database_batchwriter PROGRAM-DIR PROJECT-ID COUNT TAG [small-cache]
// It says where it is on standard output ("ready", "inserted N" every 100 frames,
// "commit", "committed") and after each line waits for one byte on standard input, so
// the test can stop it at a known point. "small-cache" keeps so few pages in memory that
// the transaction spills into the file before it commits.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/profile/uWulProfile.h"

namespace {

void Say(const std::string& line) {
    std::string text = line + "\n";
    if (::write(1, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
    char go = 0;
    if (::read(0, &go, 1) != 1) std::_Exit(4);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PROGRAM-DIR PROJECT-ID COUNT TAG [small-cache]\n", argv[0]);
        return 2;
    }
    try {
        wul::TWulProfile profile(std::string(argv[1]) + "/orvexprojectmanager");
        wul::SetWulProfile(&profile);
        const int64_t projectId = std::stoll(argv[2]);
        const int count = std::stoi(argv[3]);
        const std::string tag = argv[4];
        wul::TWulDatabaseClient client(projectId);
        if (argc > 5 && std::string(argv[5]) == "small-cache") client.UpdateRecord("pragma cache_size = 8", {});
        Say("ready");
        client.StartTransaction();
        for (int i = 1; i <= count; ++i) {
            wul::TWulEntryFitsFileSearch frame;
            frame.OriginFileName = "/data/raw/" + tag + "/frame-" + std::to_string(i) + std::string(120, 'x') + ".fits";
            frame.Status = i % 7;
            frame.Report = "written by " + tag;
            client.InsertFitsFile(frame);
            if (i % 100 == 0) Say("inserted " + std::to_string(i));
        }
        Say("commit");
        client.Commit();
        Say("committed");
        wul::SetWulProfile(nullptr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", wul::ExceptionClassName(error).c_str(), error.what());
        return 1;
    }
    return 0;
}
