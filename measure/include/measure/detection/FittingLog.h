#pragma once
// The log the fitting routines write their progress to. Its lines have the form of
// vastrelUtils::slog (stamp, blank, text), so both kinds interleave in one file.
#include <memory>
#include <string>

class LoggerBase {
public:
    virtual ~LoggerBase() = default;
    virtual void Log(const std::string& text);
};

class FileLogger : private LoggerBase {
public:
    explicit FileLogger(const std::string& path);
    // Appends the text and a line end; an unopenable file loses the line quietly.
    void Log(const std::string& text) override;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

class LogHandler {
public:
    virtual ~LogHandler() = default;
    virtual void WriteInfo(const std::string& text);
    virtual void WriteDebug(const std::string& text);
};

// The one fitting log of the process, made on first use.
class FittingLogger : private LogHandler {
public:
    static FittingLogger& Instance();
    // Sends later lines to this file (the file logger given before is dropped).
    void InitializeQvt(const std::string& path);
    // One stamped line; nothing before the first InitializeQvt.
    void WriteInfo(const std::string& text) override;
    using LogHandler::WriteDebug;

    FittingLogger(const FittingLogger&) = delete;
    FittingLogger& operator=(const FittingLogger&) = delete;

private:
    FittingLogger() = default;
    std::unique_ptr<FileLogger> file_;
};
