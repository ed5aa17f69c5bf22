#include "FileSystem.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

bool StatPath(const char* path, TFileStat* st) {
    if (!path || !*path) return false;
    struct stat s;
    if (::stat(path, &s) != 0) return false;
    st->IsFolder = S_ISDIR(s.st_mode);
    st->IsRegular = S_ISREG(s.st_mode);
    st->Size = int64_t(s.st_size);
    st->ModifiedSecs = int64_t(s.st_mtim.tv_sec);
    return true;
}

bool IsWritableFolder(const char* path) {
    return path && *path && access(path, W_OK) == 0;
}

std::string UserDataHome() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome) return dataHome;
    const char* env = std::getenv("HOME");
    std::string home = env ? env : "";
    while (!home.empty() && home.back() == '/') home.pop_back(); // "/" too: no "//"
    return home + "/.local/share";
}

namespace {

struct TWalk {
    bool Recursive;
    const TFolderWalk::TFileFunc& OnFile;
    std::set<std::pair<dev_t, ino_t>> Seen;
    bool Stopped = false;

    void folder(const std::string& path, int fd) {
        struct stat st;
        if (fstat(fd, &st) != 0 || !Seen.insert({st.st_dev, st.st_ino}).second) {
            close(fd);
            return;
        }
        DIR* dir = fdopendir(fd);
        if (!dir) {
            close(fd);
            return;
        }
        std::vector<std::string> subFolders;
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            // One stat per entry, relative to the open folder: no path is built for it.
            if (fstatat(fd, e->d_name, &st, 0) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                if (Recursive) subFolders.emplace_back(e->d_name);
            } else if (S_ISREG(st.st_mode)) {
                if (!OnFile(path, e->d_name, int64_t(st.st_size), int64_t(st.st_mtim.tv_sec))) {
                    Stopped = true;
                    break;
                }
            }
        }
        for (const std::string& sub : subFolders) {
            if (Stopped) break;
            const int subFd = openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (subFd >= 0) folder(path + sub + '/', subFd);
        }
        closedir(dir); // closes fd
    }
};

} // namespace

TFolderWalk::TFolderWalk(std::string root) : root_(std::move(root)) {
    if (root_.empty() || root_.back() != '/') root_ += '/';
    fd_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

TFolderWalk::~TFolderWalk() {
    if (fd_ >= 0) close(fd_);
}

bool TFolderWalk::Run(bool recursive, const TFileFunc& onFile) {
    if (fd_ < 0) return false;
    TWalk walk{recursive, onFile, {}, false};
    const int fd = fd_;
    fd_ = -1; // the walk closes it
    walk.folder(root_, fd);
    return !walk.Stopped;
}
