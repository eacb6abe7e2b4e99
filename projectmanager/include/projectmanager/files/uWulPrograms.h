#pragma once
// Starting the product's other programs. Every program gets its arguments as a list,
// never through a shell, so a file name with blanks, quotes or "$(...)" arrives whole.
#include <filesystem>
#include <string>
#include <vector>

namespace wul {

struct TWulProgramRun {
    bool Started = false;  // the program could be run and ended by itself
    int ExitCode = -1;     // its exit code when it did
    std::string Output;    // what it wrote on its standard output
};

// Runs the program and waits for it to end, collecting its standard output; its error
// output is dropped.
TWulProgramRun RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments);

// Starts the program in the working folder and does not wait for it. False when it
// could not be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder);

// The program folder of the installed profile without its trailing separator, the
// working folder of the programs started without waiting.
std::string ProgramFolderForPrograms();

// Starts the program with the arguments in the program folder without waiting. Throws
// E "<title> \"<program>\" not found" when it is missing, "... could not be started"
// when it does not start.
template <class E>
void StartInProgramFolder(const std::string& title, const std::string& program,
                          const std::vector<std::string>& arguments) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(program, ec)) throw E(title + " \"" + program + "\" not found");
    if (!StartProgram(program, arguments, ProgramFolderForPrograms()))
        throw E(title + " \"" + program + "\" could not be started");
}

}  // namespace wul
