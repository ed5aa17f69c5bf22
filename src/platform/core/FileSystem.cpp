/*
 * Answers file questions with POSIX calls and walks folder trees in natural name order.
 * NaturalCompare ranks names as people read them, and NaturalNameLess breaks its ties by bytes so
 * the order is total. TWalk hands each folder's sorted files to the caller and then recurses into
 * its sorted sub-folders through descriptors opened relative to the parent. TFolderWalk opens the
 * root when it is built and passes that descriptor to a single walk in Run.
 */
#include "FileSystem.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

bool StatPath(const char* path, TFileStat* st) {
    // A null or empty path fails before any system call. The st argument must not be null.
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
    // An empty XDG_DATA_HOME counts as unset. Without HOME, the result is "/.local/share".
    if (dataHome && *dataHome) return dataHome;
    const char* env = std::getenv("HOME");
    std::string home = env ? env : "";
    while (!home.empty() && home.back() == '/') home.pop_back(); // "/" too: no "//"
    return home + "/.local/share";
}

namespace {

// Returns -1, 0 or 1. For "track2" against "track10", the letters match, then the digit runs "2"
// and "10" differ in length, so the result is -1. For "007" against "7", the leading zeros are
// skipped and the values match, so the result is 0.
int NaturalCompare(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const unsigned char ca = a[i], cb = b[j];
        const bool da = ca >= '0' && ca <= '9', db = cb >= '0' && cb <= '9';
        if (da && db) {
            // Leading zeros carry no value; then the longer run is the larger number.
            size_t ei = i, ej = j;
            while (ei < a.size() && a[ei] == '0') ++ei;
            while (ej < b.size() && b[ej] == '0') ++ej;
            size_t ni = ei, nj = ej;
            while (ni < a.size() && a[ni] >= '0' && a[ni] <= '9') ++ni;
            while (nj < b.size() && b[nj] >= '0' && b[nj] <= '9') ++nj;
            // With no leading zeros left, a longer run of digits is always the larger value.
            if (ni - ei != nj - ej) return ni - ei < nj - ej ? -1 : 1;
            // Runs of equal length compare by value when compared byte by byte.
            if (const int c = a.compare(ei, ni - ei, b, ej, nj - ej)) return c < 0 ? -1 : 1;
            i = ni;
            j = nj;
            continue;
        }
        // Only ASCII capitals are folded: adding 32 maps 'A'..'Z' onto 'a'..'z'.
        const int la = ca >= 'A' && ca <= 'Z' ? ca + 32 : ca;
        const int lb = cb >= 'A' && cb <= 'Z' ? cb + 32 : cb;
        if (la != lb) return la < lb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the shorter name sorts first, so "a" comes before
    // "ab".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace

bool NaturalNameLess(const std::string& a, const std::string& b) {
    const int c = NaturalCompare(a, b);
    // Ties from NaturalCompare fall back to bytes: "007" against "7" compares equal, and then '0'
    // < '7' puts "007" first.
    return c != 0 ? c < 0 : a < b;
}

namespace {

// Seen keys each folder by device and inode, so a folder reached again through a link is skipped.
// Stopped carries the callback's stop up through every level of the recursion. OnFile is a
// reference, so it must outlive the walk.
struct TWalk {
    bool Recursive;
    const TFolderWalk::TFileFunc& OnFile;
    std::set<std::pair<dev_t, ino_t>> Seen;
    bool Stopped = false;

    void folder(const std::string& path, int fd) {
        struct stat st;
        // The descriptor belongs to this call. It is closed here when the folder cannot be stat'ed
        // or has already been visited.
        if (fstat(fd, &st) != 0 || !Seen.insert({st.st_dev, st.st_ino}).second) {
            close(fd);
            return;
        }
        // Once fdopendir succeeds, closedir releases fd. Until then fd stays usable for fstatat
        // and openat.
        DIR* dir = fdopendir(fd);
        if (!dir) {
            close(fd);
            return;
        }
        // The directory's own order is a hash on most file systems: people expect names
        // in order, so a folder's entries are gathered and sorted before any is handed on.
        struct TFile {
            std::string Name;
            int64_t Size, ModifiedSecs;
        };
        std::vector<TFile> files;
        std::vector<std::string> subFolders;
        while (dirent* e = readdir(dir)) {
            // Skips ".", ".." and every hidden name.
            if (e->d_name[0] == '.') continue;
            // One stat per entry, relative to the open folder: no path is built for it.
            if (fstatat(fd, e->d_name, &st, 0) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                if (Recursive) subFolders.emplace_back(e->d_name);
            } else if (S_ISREG(st.st_mode)) {
                files.push_back({e->d_name, int64_t(st.st_size), int64_t(st.st_mtim.tv_sec)});
            }
        }
        std::sort(files.begin(), files.end(),
                  [](const TFile& x, const TFile& y) { return NaturalNameLess(x.Name, y.Name); });
        std::sort(subFolders.begin(), subFolders.end(), NaturalNameLess);
        for (const TFile& f : files) {
            // A stop skips the remaining files here and, through Stopped, every sub-folder at this
            // level and above.
            if (!OnFile(path, f.Name.c_str(), f.Size, f.ModifiedSecs)) {
                Stopped = true;
                break;
            }
        }
        for (const std::string& sub : subFolders) {
            if (Stopped) break;
            const int subFd = openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // The path keeps its trailing "/", as the callback expects. A sub-folder that cannot
            // be opened is skipped.
            if (subFd >= 0) folder(path + sub + '/', subFd);
        }
        closedir(dir); // closes fd
    }
};

} // namespace

TFolderWalk::TFolderWalk(std::string root) : root_(std::move(root)) {
    // An empty root becomes "/".
    if (root_.empty() || root_.back() != '/') root_ += '/';
    // On failure fd_ stays -1, so IsOpen is false and Run returns false.
    fd_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

TFolderWalk::~TFolderWalk() {
    if (fd_ >= 0) close(fd_);
}

bool TFolderWalk::Run(bool recursive, const TFileFunc& onFile) {
    if (fd_ < 0) return false;
    TWalk walk{recursive, onFile, {}, false};
    const int fd = fd_;
    // Ownership moves to the walk. A second Run then fails, and the destructor does not close the
    // descriptor again.
    fd_ = -1; // the walk closes it
    walk.folder(root_, fd);
    // True when the callback never stopped the walk. Entries skipped as unreadable do not make it
    // false.
    return !walk.Stopped;
}
