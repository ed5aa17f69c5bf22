#pragma once
// What the operating system says about files and folders, without Qt, so the engine and
// the logic libraries can share it. Paths are in the file system's own encoding.

#include <cstdint>
#include <functional>
#include <string>

struct TFileStat {
    bool IsFolder = false;
    bool IsRegular = false;
    int64_t Size = 0;
    int64_t ModifiedSecs = 0; // seconds since the epoch
};

// Follows links. False when nothing is there (or it cannot be looked at).
bool StatPath(const char* path, TFileStat* st);
// True when this user may create files in the folder.
bool IsWritableFolder(const char* path);
// Where per-user data goes when nothing else is said: $XDG_DATA_HOME, else the home
// folder's ".local/share". No trailing separator.
std::string UserDataHome();

// Natural name order, as people sort names: runs of digits compare by value ("2" before
// "10"), ASCII letters without case; other bytes in code order. Names equal so are told
// apart by their bytes, so the order is total.
bool NaturalNameLess(const std::string& a, const std::string& b);

// Walks a folder: its own regular files first, in natural name order, then its
// sub-folders in that order, depth first. Names beginning with "." are skipped.
// Linked folders are followed, each real folder once, so a link loop ends.
class TFolderWalk {
public:
    // folder: the folder being read, with its trailing "/" (the same string object for
    // all files of one folder). Return false to stop the walk.
    using TFileFunc = std::function<bool(const std::string& folder, const char* name,
                                         int64_t size, int64_t modifiedSecs)>;

    explicit TFolderWalk(std::string root); // a trailing "/" is added when missing
    ~TFolderWalk();
    TFolderWalk(const TFolderWalk&) = delete;
    TFolderWalk& operator=(const TFolderWalk&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Root() const { return root_; }
    // False when the root is no folder or onFile stopped the walk. Runs once.
    bool Run(bool recursive, const TFileFunc& onFile);

private:
    std::string root_;
    int fd_ = -1;
};
