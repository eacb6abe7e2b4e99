#pragma once
// Helpers of the PDF writer's tests: the page streams of a file's text, and outside
// tools run with an argument vector, their standard output captured.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace pdftest {

// Data of every content stream in file order: the streams whose dictionary holds only
// their length (an image's names its type first).
inline std::vector<std::string> PageStreams(const std::string& file) {
    std::vector<std::string> out;
    const std::string head = " 0 obj\n<<\n   /Length ";
    size_t pos = 0;
    while ((pos = file.find(head, pos)) != std::string::npos) {
        const size_t start = file.find(">>\nstream\n", pos);
        if (start == std::string::npos) break;
        const size_t data = start + 10;
        const size_t end = file.find("\nendstream\n", data);
        if (end == std::string::npos) break;
        out.push_back(file.substr(data, end - data));
        pos = end;
    }
    return out;
}

// The drawing lines of a page: its content stream as drawn, text inside "BT" and "ET".
inline std::string PageBody(const std::string& file, size_t page) {
    const auto streams = PageStreams(file);
    if (page >= streams.size()) return "<no page>";
    return streams[page];
}

// The first line of a content stream that stands where PDF forbids it: text shown or
// placed outside a text object, a path or an image inside one, or an unbalanced
// "BT"/"ET"; empty when there is none.
inline std::string MisplacedOperator(const std::string& stream) {
    std::istringstream lines(stream);
    std::string line;
    bool inText = false;
    const auto endsWith = [&line](const std::string& op) {
        return line.size() >= op.size() && line.compare(line.size() - op.size(), op.size(), op) == 0 &&
               (line.size() == op.size() || line[line.size() - op.size() - 1] == ' ');
    };
    while (std::getline(lines, line)) {
        if (line == "BT" || line == "ET") {
            if (inText == (line == "BT")) return line;
            inText = line == "BT";
        } else if (endsWith("Tm") || endsWith("Tj")) {
            if (!inText) return line;
        } else if (endsWith("m") || endsWith("l") || endsWith("S") || endsWith("f") || endsWith("Q") ||
                   endsWith("re S") || endsWith("re f")) {
            if (inText) return line;
        }
    }
    return inText ? "<BT without ET>" : "";
}

// Runs a program found on PATH; stdout (and stderr when asked) goes to *output.
// Returns the exit status, or -1 when it did not exit normally.
inline int Run(const std::vector<std::string>& args, std::string* output = nullptr, bool withStderr = false) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        if (withStderr) ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (output != nullptr) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The value of a "Name:   value" line of pdfinfo's output ("" when absent).
inline std::string InfoField(const std::string& output, const std::string& name) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(name + ":", 0) != 0) continue;
        const size_t start = line.find_first_not_of(' ', name.size() + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

// The rows of "pdfimages -list" as "page:WIDTHxHEIGHT colour".
inline std::vector<std::string> ImageRows(const std::string& output) {
    std::vector<std::string> rows;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string word;
        while (fields >> word) f.push_back(word);
        if (f.size() > 5 && f[2] == "image") rows.push_back(f[0] + ":" + f[3] + "x" + f[4] + " " + f[5]);
    }
    return rows;
}

// The decoded data of stream object `object` of a file's text, as qpdf decodes it (the
// text is written to `scratchPath` first); "<qpdf failed>" when qpdf does not succeed.
inline std::string DecodedStream(const std::string& file, int object, const std::string& scratchPath) {
    FILE* out = std::fopen(scratchPath.c_str(), "wb");
    if (out == nullptr) return "<no scratch file>";
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    std::string data;
    if (Run({"qpdf", "--show-object=" + std::to_string(object), "--filtered-stream-data", scratchPath}, &data) != 0)
        return "<qpdf failed>";
    return data;
}

}  // namespace pdftest
