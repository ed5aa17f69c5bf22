#include "FolderScanner.h"

#include <QElapsedTimer>
#include <QFile>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct TScan {
    bool Recursive;
    const TFileFoundFunc& OnFile;
    const TFolderProgressFunc& Progress;
    std::set<std::pair<dev_t, ino_t>> Seen;
    QElapsedTimer Clock;
    int Found = 0;
    bool Stopped = false;

    bool keepGoing(const QString& folder) {
        // Asking for progress costs the window an event pass: do it a few dozen times a
        // second, not once per file.
        if (Progress && Clock.elapsed() >= 30) {
            Clock.restart();
            if (!Progress(Found, folder)) Stopped = true;
        }
        return !Stopped;
    }

    void folder(const QString& path, int fd) {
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
        std::vector<QByteArray> subFolders;
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            // One stat per entry, relative to the open folder: no path is built for it.
            if (fstatat(fd, e->d_name, &st, 0) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                if (Recursive) subFolders.emplace_back(e->d_name);
            } else if (S_ISREG(st.st_mode)) {
                TFoundFile f{path, QFile::decodeName(e->d_name), int64_t(st.st_size),
                             int64_t(st.st_mtim.tv_sec)};
                OnFile(f);
                ++Found;
                if (!keepGoing(path)) break;
            }
        }
        for (const QByteArray& sub : subFolders) {
            if (Stopped) break;
            const int subFd = openat(fd, sub.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (subFd >= 0) folder(path + QFile::decodeName(sub) + '/', subFd);
        }
        closedir(dir); // closes fd
    }
};

} // namespace

bool ScanFolder(const QString& root, bool recursive, const TFileFoundFunc& onFile,
                const TFolderProgressFunc& progress) {
    QString path = root;
    if (!path.endsWith('/')) path += '/';
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    TScan scan{recursive, onFile, progress, {}, {}, 0, false};
    scan.Clock.start();
    if (progress && !progress(0, path)) return false;
    scan.folder(path, fd);
    return !scan.Stopped;
}
