/*
 * Gives POSIX-level file access that checks what a path really names. Kinds come from stat or
 * fstat, and reads run on the opened descriptor, bounded by a byte limit. TReplaceFile is used in
 * order: Open makes an exclusive temporary file beside the resolved target, the caller writes
 * through Temp, then Commit syncs and renames it into place, or Cancel (also run by fail and the
 * destructor) deletes it. ReplaceFileContents wraps that sequence, and FileStampOf and FreeSpaceAt
 * answer single stat-style queries.
 */
#include "SafeFile.h"
#include "FileNames.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
QByteArray native(const QString& path) {
    return FileNameBytes(path);
}

// The strerror text is decoded in the local 8-bit encoding.
QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The mode comes from stat or lstat. The callers here only pass an lstat mode after ruling out a
// link, so no link case is needed.
TPathKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return TPathKind::Regular;
    if (S_ISDIR(mode)) return TPathKind::Directory;
    if (S_ISFIFO(mode)) return TPathKind::Fifo;
    if (S_ISSOCK(mode)) return TPathKind::Socket;
    if (S_ISCHR(mode)) return TPathKind::CharDevice;
    if (S_ISBLK(mode)) return TPathKind::BlockDevice;
    return TPathKind::Other;
}

// Used after a rename; false when the folder cannot be opened or synced.
bool fsyncFolder(const QString& folder) {
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
} // namespace

TPathKind PathKindOf(const QString& path) {
    struct stat st {};
    // An empty path is reported Missing without calling stat.
    if (path.isEmpty() || ::stat(native(path).constData(), &st) != 0) return TPathKind::Missing;
    return kindOf(st.st_mode);
}

QString PathKindText(TPathKind kind) {
    switch (kind) {
    case TPathKind::Directory:
        return "a folder";
    case TPathKind::Fifo:
        return "a named pipe";
    case TPathKind::Socket:
        return "a socket";
    case TPathKind::CharDevice:
        return "a character device";
    case TPathKind::BlockDevice:
        return "a block device";
    case TPathKind::Other:
        return "not a regular file";
    case TPathKind::Missing:
    case TPathKind::Regular:
        break;
    }
    // Missing and Regular give an empty string, since no message names them.
    return {};
}

TReadStatus ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* data,
                            QString* error) {
    data->clear();
    auto failWith = [&](TReadStatus status, const QString& text) {
        if (error) *error = text;
        return status;
    };
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait forever. The kind is
    // checked on the opened descriptor, so a swap after a check cannot fool us.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        // Only ENOENT maps to Missing; any other open error, such as a permission error, is
        // Failed.
        return failWith(code == ENOENT ? TReadStatus::Missing : TReadStatus::Failed,
                        systemError(code));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return failWith(TReadStatus::Failed, systemError(code));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failWith(TReadStatus::NotRegular,
                        "\"" + path + "\" is " + PathKindText(kindOf(st.st_mode)));
    }
    // Checked before anything is read, so an oversized file costs no memory.
    if (st.st_size > maxBytes) {
        ::close(fd);
        return failWith(TReadStatus::TooLarge,
                        QString("\"%1\" is larger than %2 bytes").arg(path).arg(maxBytes));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking mode is restored for the reads. If fcntl fails the descriptor stays non-blocking,
    // and an EAGAIN from read then ends as Failed.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // The size may change while we read: never read past the bound whatever happens.
    data->resize(qsizetype(st.st_size));
    qsizetype have = 0;
    for (;;) {
        if (have == data->size()) {
            // The buffer is full at the bound, so a one-byte probe decides: any extra byte means
            // the file grew past maxBytes.
            if (data->size() >= maxBytes) {
                char probe;
                const ssize_t more = ::read(fd, &probe, 1);
                if (more > 0) {
                    ::close(fd);
                    data->clear();
                    return failWith(
                        TReadStatus::TooLarge,
                        QString("\"%1\" is larger than %2 bytes").arg(path).arg(maxBytes));
                }
                break;
            }
            // It grows in 64 KiB steps up to the bound. With maxBytes 100 000 and a reported size
            // of 0, the buffer goes to 65 536, then to 100 000, then the probe runs.
            data->resize(qsizetype(std::min<qint64>(maxBytes, qint64(data->size()) + 65536)));
        }
        const ssize_t n = ::read(fd, data->data() + have, size_t(data->size() - have));
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            data->clear();
            return failWith(TReadStatus::Failed, systemError(code));
        }
        if (n == 0) break;
        have += n;
    }
    ::close(fd);
    // The buffer is trimmed to the bytes read, since the file may have shrunk below its reported
    // size.
    data->resize(have);
    return TReadStatus::Ok;
}

TReplaceFile::TReplaceFile(QString target, bool followLinks)
    : target_(std::move(target)), followLinks_(followLinks) {}

TReplaceFile::~TReplaceFile() {
    Cancel();
}

// Every failure also discards the temporary file, so an object left in error holds nothing on
// disk.
bool TReplaceFile::fail(const QString& text) {
    error_ = text;
    Cancel();
    return false;
}

bool TReplaceFile::Open(bool mustExist) {
    // Reopening first drops any earlier uncommitted temporary file.
    Cancel();
    error_.clear();
    if (target_.isEmpty()) return fail("No file name");
    realTarget_ = target_;
    struct stat st {};
    bool exists = ::stat(native(target_).constData(), &st) == 0;
    if (!followLinks_) {
        struct stat lst {};
        if (::lstat(native(target_).constData(), &lst) == 0 && !S_ISREG(lst.st_mode)) {
            if (!S_ISLNK(lst.st_mode))
                return fail("\"" + target_ + "\" is " + PathKindText(kindOf(lst.st_mode)));
            // errno is set so that the missing-file branch below treats this like a new file. In
            // that case realTarget_ stays the link's own path, and the rename replaces the link.
            exists = false; // the link itself goes; nothing of its target is used
            errno = ENOENT;
        } else if (exists) {
            // Without link following, a regular file is not refused for its hard links.
            st.st_nlink = 1; // a scratch copy: other names of it do not matter
        }
    }
    if (exists) {
        if (!S_ISREG(st.st_mode))
            return fail("\"" + target_ + "\" is " + PathKindText(kindOf(st.st_mode)));
        if (st.st_nlink > 1)
            return fail(QString("\"%1\" has %2 hard links; it is left as it is so that its "
                                "other names do not change with it")
                            .arg(target_)
                            .arg(qulonglong(st.st_nlink)));
        // A link is kept: its target is what gets replaced.
        QString canonical;
        if (char* real = ::realpath(native(target_).constData(), nullptr)) {
            canonical = FileNameFromBytes(real);
            std::free(real);
        }
        if (canonical.isEmpty()) return fail("Cannot resolve \"" + target_ + "\"");
        realTarget_ = canonical;
    } else {
        // With mustExist, a missing target fails here; that includes a link that is not followed.
        if (errno != ENOENT || mustExist) return fail(systemError(errno) + ": \"" + target_ + "\"");
        struct stat lst {};
        if (followLinks_ && ::lstat(native(target_).constData(), &lst) == 0)
            return fail("\"" + target_ + "\" is a link to nothing"); // never create through it
    }
    const QFileInfo info(realTarget_);
    const QString folder = info.absolutePath();
    // An existing file's permission bits are copied, setuid, setgid and sticky included. A new
    // file starts from 0666, which the umask then narrows.
    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
    // Hidden, unique, beside the target: the rename then stays on one file system.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name is "<folder>/.<name>.<16 hex digits>.tmp". O_EXCL makes a collision fail with
        // EEXIST, and the loop then tries a fresh random value, up to 100 times.
        const QString name = QString("%1/.%2.%3.tmp")
                                 .arg(folder, info.fileName())
                                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QChar('0'));
        const int fd = ::open(native(name).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(
                QString("Cannot create a file in \"%1\": %2").arg(folder, systemError(errno)));
        }
        // The umask may have narrowed the mode; the new file gets the old one's exactly.
        if (exists) {
            if (::fchmod(fd, mode) != 0) { /* the narrower mode is still safe */
            }
            // chown is attempted only when the old owner or group differs from the process's
            // effective IDs.
            if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
                if (::fchown(fd, st.st_uid, st.st_gid) != 0) { /* not ours to give away */
                }
        }
        tempName_ = name;
        temp_ = std::make_unique<QFile>();
        // With AutoCloseHandle the QFile owns the descriptor from here on; the explicit close only
        // covers a failed open.
        if (!temp_->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return fail(temp_->errorString());
        }
        return true;
    }
    return fail("Cannot find a free temporary name in \"" + folder + "\"");
}

bool TReplaceFile::Commit() {
    // A call without an open Open keeps any earlier error text.
    if (!temp_ || !temp_->isOpen()) return fail(error_.isEmpty() ? "Not open" : error_);
    // QFile's own buffer goes to the kernel first; fsync then takes it to the disk before the
    // rename can expose it.
    if (!temp_->flush()) return fail(temp_->errorString());
    if (::fsync(temp_->handle()) != 0) return fail("Cannot flush to disk: " + systemError(errno));
    temp_->close();
    if (::rename(native(tempName_).constData(), native(realTarget_).constData()) != 0)
        return fail(QString("Cannot replace \"%1\": %2").arg(realTarget_, systemError(errno)));
    // Clearing the name before anything else can fail keeps Cancel and the destructor from
    // unlinking what is now the target.
    tempName_.clear();
    temp_.reset();
    // The rename itself is only durable once the folder is on the disk.
    fsyncFolder(QFileInfo(realTarget_).absolutePath());
    return true;
}

void TReplaceFile::Cancel() {
    if (temp_) temp_->close();
    temp_.reset();
    if (!tempName_.isEmpty()) ::unlink(native(tempName_).constData());
    tempName_.clear();
}

bool ReplaceFileContents(const QString& fileName, const QByteArray& data, QString* error) {
    TReplaceFile file(fileName);
    QString why;
    if (!file.Open())
        why = file.ErrorString();
    else if (file.Temp().write(data) != data.size())
        why = file.Temp().errorString();
    else if (!file.Commit())
        why = file.ErrorString();
    else
        return true;
    if (error) *error = why;
    return false;
}

TFileStamp FileStampOf(const QString& path) {
    TFileStamp stamp;
    struct stat st {};
    // A missing file gives an all-zero stamp with Exists false, so two missing stamps compare
    // equal.
    if (::stat(native(path).constData(), &st) != 0) return stamp;
    stamp.Exists = true;
    stamp.Device = quint64(st.st_dev);
    stamp.Inode = quint64(st.st_ino);
    stamp.Size = qint64(st.st_size);
    // For example, 2 s and 5 ns give 2 000 000 005.
    stamp.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

int64_t FreeSpaceAt(const QString& path) {
    QString folder = path;
    // The loop walks up from path to the nearest existing folder, so a file not yet created is
    // measured by its parent. At the root, absolutePath returns the same string and the loop ends
    // empty.
    while (!folder.isEmpty() && PathKindOf(folder) != TPathKind::Directory)
        folder = QFileInfo(folder).absolutePath() == folder ? QString()
                                                            : QFileInfo(folder).absolutePath();
    struct statvfs vfs {};
    if (folder.isEmpty() || ::statvfs(native(folder).constData(), &vfs) != 0) return -1;
    // f_bavail leaves out blocks reserved for the superuser.
    return int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
}
