#pragma once
// Where a decoder reads from: a window of a file (offset, length) or a copy of memory.
// Every decoder goes through this, so files and memory (fuzzing, archives) behave alike.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// What a media path names. Only regular files are media: a named pipe would block the first
// read forever, a device would never end. A path that does not exist is left to the openers
// (a CD track "<device>/TrackNN.cda" is not a file of its own).
// Exported: the players' openers check paths before any add-on sees them.
#ifdef _WIN32
#define ORV_MEDIA_PATH_API __declspec(dllexport)
#else
#define ORV_MEDIA_PATH_API __attribute__((visibility("default")))
#endif
enum class TMediaPathKind { Usable, Directory, Fifo, Socket, CharDevice, BlockDevice, Other };
ORV_MEDIA_PATH_API TMediaPathKind MediaPathKind(const char* path);
// "a folder", "a named pipe", ...; empty for Usable.
ORV_MEDIA_PATH_API const char* MediaPathKindText(TMediaPathKind kind);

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
