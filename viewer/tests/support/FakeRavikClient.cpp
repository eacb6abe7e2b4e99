// A stand-in for the task-service client library "ravikclient.lib", built by the tests and
// copied into a program folder. It follows the file RAVIK_FAKE_SCENARIO names:
//   status=<final status of every task>     (default 0)
//   polls=<status requests answered "running" before the final one>   (default 0)
//   any other line: a line of the output block of a task that ends with status 0.
// Each call is appended to "<scenario>.record": "Connect", "Disconnect", "Ident <plugin>",
// "Queue <ident>", then the input block's lines each after "> ", and "Status <n>".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "uRavikClient.h"

namespace {

const char* const kIdentTail = "-00000000000003EB-00000000CAFEF00D";

std::string ScenarioPath() {
    const char* p = std::getenv("RAVIK_FAKE_SCENARIO");
    return p ? p : "";
}

void Record(const std::string& line) {
    std::ofstream out(ScenarioPath() + ".record", std::ios::app);
    out << line << "\n";
}

struct TScenario {
    int32_t status = 0;
    int polls = 0;
    std::string output;
};

TScenario Load() {
    TScenario s;
    std::ifstream in(ScenarioPath());
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("status=", 0) == 0)
            s.status = std::atoi(line.c_str() + 7);
        else if (line.rfind("polls=", 0) == 0)
            s.polls = std::atoi(line.c_str() + 6);
        else
            s.output += line + "\n";
    }
    return s;
}

int asked = 0;  // status requests of this load of the library

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t Connect(void) {
    Record("Connect");
    return 0;
}

__attribute__((visibility("default"))) int32_t Disconnect(void) {
    Record("Disconnect");
    return 0;
}

__attribute__((visibility("default"))) int32_t GetTaskIdentExtent(const char* plugin, int32_t* extent) {
    *extent = static_cast<int32_t>(std::strlen(plugin) + std::strlen(kIdentTail) + 1);
    return 0;
}

__attribute__((visibility("default"))) int32_t GetTaskIdent(const char* plugin, char* ident, int32_t extent) {
    const std::string text = std::string(plugin) + kIdentTail;
    if (static_cast<int32_t>(text.size()) + 1 > extent) return 301;
    std::memcpy(ident, text.c_str(), text.size() + 1);
    Record("Ident " + std::string(plugin));
    return 0;
}

__attribute__((visibility("default"))) int32_t PutTaskToQueue(const char* ident, const char* input) {
    Record(std::string("Queue ") + ident);
    std::istringstream in(input);
    for (std::string line; std::getline(in, line);) Record("> " + line);
    return 0;
}

__attribute__((visibility("default"))) int32_t EnqTaskStatus(const char*, int32_t* status, char* output,
                                                             int32_t extent, int32_t* needed) {
    const TScenario s = Load();
    ++asked;
    *status = asked <= s.polls ? 2 : s.status;
    *needed = 0;
    if (*status == 0) {
        *needed = static_cast<int32_t>(s.output.size() + 1);
        if (output && *needed <= extent) std::memcpy(output, s.output.c_str(), s.output.size() + 1);
    }
    // snprintf, not std::to_string: its digit table is a unique symbol that would keep
    // the library loaded after dlclose.
    char line[32];
    std::snprintf(line, sizeof line, "Status %d", static_cast<int>(*status));
    Record(line);
    return 0;
}
}
