#pragma once
// Where a decoder reads from: a window of a file (offset, length) or a copy of memory.
// Every decoder goes through this, so files and memory (fuzzing, archives) behave alike.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class TByteSource {
public:
    // Opens a file window or copies memory; null with *error set on failure.
    static std::unique_ptr<TByteSource> Open(bool mem, const void* file, uint64_t offset,
                                             uint64_t length, int32_t* error);
    ~TByteSource();

    size_t Read(void* buffer, size_t bytes);
    bool Seek(int64_t pos, int whence); // SEEK_SET/SEEK_CUR/SEEK_END inside the window
    int64_t Tell() const { return fPos; }
    int64_t Size() const { return fSize; }
    const std::string& FileName() const { return fFileName; }
    // Reads up to `bytes` from the start without moving the position.
    std::vector<uint8_t> Peek(size_t bytes);

private:
    TByteSource() = default;
    FILE* fFile = nullptr;
    std::vector<uint8_t> fMemory;
    int64_t fStart = 0; // window start in the file
    int64_t fSize = 0;
    int64_t fPos = 0;      // inside the window
    int64_t fFilePos = -1; // where the FILE* stands, to skip needless seeks
    std::string fFileName;
};
