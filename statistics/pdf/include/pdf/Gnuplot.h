#pragma once
// A one-way connection to the outside program gnuplot: the program is started with no
// arguments and no shell, reads the command lines sent through a pipe on its standard
// input, and ends when the pipe is closed. Its messages go to this program's standard
// error output.
#include <sys/types.h>

#include <stdexcept>
#include <string>

class GnuplotException : public std::runtime_error {
public:
    explicit GnuplotException(const std::string& message) : std::runtime_error(message) {}
};

class Gnuplot {
public:
    // Finds and starts gnuplot, then sends "set output" and the standard terminal. The
    // style only becomes the default plot style. With a working folder gnuplot runs
    // there, so scripts can name that folder's files by their bare names; a folder it
    // cannot enter ends gnuplot at once (as a script gnuplot rejects would).
    // Throws GnuplotException when gnuplot cannot be found or started.
    explicit Gnuplot(const std::string& style = "points", const std::string& workFolder = "");
    // Closes the connection if still open; errors are not reported here.
    ~Gnuplot();
    Gnuplot(const Gnuplot&) = delete;
    Gnuplot& operator=(const Gnuplot&) = delete;

    // Sends one line. Once gnuplot has ended, lines are dropped.
    Gnuplot& cmd(const std::string& line);
    // Closes the pipe and waits for gnuplot to end; throws GnuplotException when that fails.
    void close();

    // The folder looked at first (default "/usr/local/bin/"); a folder of PATH that holds
    // gnuplot replaces it for the rest of the run.
    static void set_GNUPlotPath(const std::string& folder);
    static const std::string& get_GNUPlotPath();

private:
    static std::string m_sGNUPlotPath;
    static const std::string m_sGNUPlotFileName;
    // Sent on opening: "unknown" draws nothing and needs no display.
    static const std::string terminal_std;

    std::string pstyle;  // default plot style; sends nothing
    int pipeFd = -1;
    pid_t child = -1;
    bool ended = false;  // gnuplot stopped reading: lines are dropped

    static std::string get_program_path();
};
