#pragma once
// The bytes an add-on decodes: a window of a file or a private copy of a memory block, with
// reads that never go outside it.

#include <cstdint>
#include <cstdio>
#include <vector>

class TAddonInput {
public:
    TAddonInput() = default;
    TAddonInput(const TAddonInput&) = delete;
    TAddonInput& operator=(const TAddonInput&) = delete;
    ~TAddonInput();

    // Opens the window the stream openers are given; sets the engine error and returns
    // false on failure.
    bool Open(bool mem, const void* file, uint64_t offset, uint64_t length);
    size_t Read(void* buf, size_t n);
    bool Seek(int64_t to); // absolute, from 0; past the end reads nothing
    int64_t Tell() const { return fPos; }
    int64_t Size() const { return fSize; }

private:
    bool FillAt(int64_t pos);

    int fFd = -1;
    std::vector<uint8_t> fMemory;
    int64_t fStart = 0, fSize = 0, fPos = 0;
    // Read-ahead of the file: decoders ask for a few bytes at a time and jump back and forth
    // a little, so reads are served from here and go to the disk in large blocks.
    std::vector<uint8_t> fAhead;
    int64_t fAheadPos = 0; // window offset of fAhead[0]
};
