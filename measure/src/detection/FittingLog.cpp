/*
 * Appends time-stamped messages to a text file through one shared logger, which drops them until
 * InitializeQvt has given it a path.
 */
#include "measure/detection/FittingLog.h"

#include <cstdio>

#include "vastrel/time/Dates.h"

void LoggerBase::Log(const std::string&) {}

FileLogger::FileLogger(const std::string& path) : path_(path) {}

// Opening and closing the file for each message leaves no handle open between calls; if it cannot
// be opened, the message is dropped.
void FileLogger::Log(const std::string& text) {
    FILE* fp = std::fopen(path_.c_str(), "a");
    if (!fp) return;
    std::fwrite(text.data(), 1, text.size(), fp);
    std::fputc('\n', fp);
    std::fflush(fp);
    std::fclose(fp);
}

void LogHandler::WriteInfo(const std::string&) {}
void LogHandler::WriteDebug(const std::string&) {}

FittingLogger& FittingLogger::Instance() {
    static FittingLogger instance;
    return instance;
}

void FittingLogger::InitializeQvt(const std::string& path) { file_ = std::make_unique<FileLogger>(path); }

void FittingLogger::WriteInfo(const std::string& text) {
    if (!file_) return;
    file_->Log(vastrelUtils::NowToDateTime(" ") + " " + text);
}
