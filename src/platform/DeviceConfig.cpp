/*
 * Reads and writes a two-flag INI file at the root of a drive. ReadDeviceConfig resets the result
 * to its defaults and checks that the root is a directory. It then opens the file without
 * following links and reads at most kMaxBytes, but only when the file is regular and on the same
 * device as the root. From that text it takes HasBeenConnected and AutoAdd out of the [General]
 * section. WriteDeviceConfig builds the whole text anew, commits it through TReplaceFile, then
 * tries SetHiddenOnFat and ignores its result.
 */
#include "DeviceConfig.h"
#include "FileNames.h"
#include "SafeFile.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/vfs.h>
#endif

namespace {
const char* const kName = "O_cfg.ini";
constexpr qsizetype kMaxBytes = 4096;

QString FileAt(const QString& root) {
    // Avoids a doubled slash, so "/media/a/" and "/media/a" give the same file name.
    return root.endsWith('/') ? root + kName : root + "/" + kName;
}

bool Truth(const QByteArray& v) {
    const QByteArray t = v.trimmed().toLower();
    // Case and surrounding blanks are ignored, so " TRUE " counts; any other value, an empty one
    // included, reads as false.
    return t == "1" || t == "true" || t == "yes" || t == "-1";
}
} // namespace

bool ReadDeviceConfig(const QString& root, TDeviceConfig* config) {
    *config = {};
    struct stat rootSt {};
    if (::stat(FileNameBytes(root).constData(), &rootSt) != 0 || !S_ISDIR(rootSt.st_mode))
        return false;
    // O_NOFOLLOW makes a link at the name fail the open instead of being followed; O_NONBLOCK
    // keeps the open of a FIFO placed there from blocking.
    const int fd = ::open(FileNameBytes(FileAt(root)).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    QByteArray text;
    // A different st_dev from the root's means a file from another file system at that name, which
    // is left unread, so text stays empty.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == rootSt.st_dev) {
        text.resize(kMaxBytes);
        qsizetype got = 0;
        ssize_t n;
        // Loops because read may return fewer bytes than asked; it stops at end of file, on an
        // error, or at kMaxBytes, so a longer file is cut there.
        while (got < kMaxBytes && (n = ::read(fd, text.data() + got, size_t(kMaxBytes - got))) > 0)
            got += n;
        text.resize(got);
    }
    ::close(fd);
    bool inGeneral = false, any = false;
    // A later line overrides an earlier one for the same key; keys outside [General] and lines
    // with no '=' or nothing before it are skipped.
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inGeneral = line.toLower() == "[general]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inGeneral || eq <= 0) continue;
        const QByteArray key = line.left(eq).trimmed().toLower();
        if (key == "hasbeenconnected") config->HasBeenConnected = Truth(line.mid(eq + 1)), any = true;
        else if (key == "autoadd") config->AutoAdd = Truth(line.mid(eq + 1)), any = true;
    }
    // True only when a known key was found, so an empty or foreign file gives false even though
    // config holds the defaults.
    return any;
}

bool WriteDeviceConfig(const QString& root, const TDeviceConfig& config, QString* error) {
    // A planted link at the name is replaced, never written through.
    TReplaceFile out(FileAt(root), false);
    if (!out.Open()) {
        if (error) *error = out.ErrorString();
        return false;
    }
    // The file is rewritten with just these two keys and CRLF line ends, so any other content in
    // it is dropped.
    const QByteArray text = QByteArray("[General]\r\nHasBeenConnected=") +
                            (config.HasBeenConnected ? "1" : "0") + "\r\nAutoAdd=" +
                            (config.AutoAdd ? "1" : "0") + "\r\n";
    // A short write counts as a failure, and Commit is reached only after a full write.
    if (out.Temp().write(text) != text.size() || !out.Commit()) {
        if (error) *error = out.ErrorString().isEmpty() ? out.Temp().errorString() : out.ErrorString();
        return false;
    }
    SetHiddenOnFat(FileAt(root)); // a courtesy only: the file is written either way
    return true;
}

bool SetHiddenOnFat(const QString& file) {
#ifdef __linux__
    const int fd = ::open(FileNameBytes(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool done = false;
    struct stat st {};
    struct statfs fs {};
    // vfat and msdos both report the MS-DOS magic; the attribute calls exist only there.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fstatfs(fd, &fs) == 0 &&
        fs.f_type == MSDOS_SUPER_MAGIC) {
        // Read, set one bit, write back: the other attribute bits stay as they were.
        __u32 attributes = 0;
        if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0) {
            attributes |= ATTR_HIDDEN;
            done = ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes) == 0;
        }
    }
    ::close(fd);
    return done;
#else
    (void)file;
    return false;
#endif
}
