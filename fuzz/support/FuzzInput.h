#pragma once
// Hands a fuzz input to readers that take a path. Every target process keeps one
// private folder (in /dev/shm when it exists, so nothing reaches the disk) and
// rewrites its input file there for each run; the folder goes when the process ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvexfuzz {

// The target's private folder, made on first use.
const std::string& WorkFolder();

// Writes the bytes to WorkFolder()/name and returns that path.
const std::string& WriteInput(const std::string& name, const uint8_t* data, size_t size);

// Removes a file or folder (and what it holds) below the work folder.
void RemoveBelowWork(const std::string& path);

// Targets with many readers of one file give each input to one of them, picked by the
// input's size (most mutations keep it, so an input keeps its reader), so that an input
// costs one read and parse rather than one per reader. The regression run gives every
// input to every reader. True when the reader numbered `reader` of `readers` is to run.
bool RunsReader(size_t size, int reader, int readers);
// Set by the regression run.
void RunEveryReader();

// Targets whose readers spend far more per line or per record than the line's bytes cap
// the inputs they fuzz (each states why); the regression run still gives them every
// input whole. True when the input is to be skipped.
bool BeyondFuzzLimit(size_t size, size_t limit);

}  // namespace orvexfuzz

// The entry points libFuzzer calls; the regression runner calls them as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

#include "vastrel/core/FuncRes.h"

namespace orvexfuzz {

// Runs one reader; the library's own exception is the expected way to refuse bad input.
// Anything else that leaves a reader is a finding and goes on to the fuzzer.
template <typename F>
void Guarded(F&& read) {
    try {
        read();
    } catch (const VastrelException&) {
    }
}

// The same for readers outside the library, whose refusal is their own exception E.
template <typename E, typename F>
void GuardedAs(F&& read) {
    try {
        read();
    } catch (const E&) {
    }
}

}  // namespace orvexfuzz
