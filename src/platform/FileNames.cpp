/*
 * Maps file-name bytes to QString and back without loss. FileNameFromBytes decodes strict UTF-8
 * through validSequence and turns each byte that starts no valid sequence into the lone surrogate
 * EscapeBase + byte. FileNameBytes reverses this and encodes all other text as UTF-8. The
 * remaining functions build on this pair: they find or blank out the escapes and pass the exact
 * bytes to open, unlink, lstat, realpath and getcwd, where Qt's own path handling would re-encode
 * the name.
 */
#include "FileNames.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char16_t EscapeBase = 0xDC00;

bool isEscape(char16_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}

// Length of the valid UTF-8 sequence starting at p (1..4), or 0 when the byte there starts
// none. Overlong forms, encoded surrogates and values over U+10FFFF are not valid: taking
// them would map two byte strings to one text and break the way back.
int validSequence(const unsigned char* p, const unsigned char* end, char32_t* out) {
    const unsigned char b = p[0];
    int len;
    char32_t c, min;
    if (b < 0x80) {
        *out = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        // 0xC0 and 0xC1 can only start overlong two-byte forms, so the lead bytes start at 0xC2.
        len = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        // 0xF4 is the last lead byte that can stay within U+10FFFF; higher ones are rejected up
        // front.
        len = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end is invalid, so its first byte gets escaped and the rest are
    // tried one by one.
    if (end - p < len) return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // For example, E0 80 80 decodes to 0, under the minimum 0x800, so it is rejected as overlong.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *out = c;
    return len;
}
} // namespace

QString FileNameFromBytes(const char* bytes, qsizetype size) {
    QString out;
    if (!bytes || size <= 0) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = p + size;
    const auto* q = p;
    while (q < end && *q < 0x80)
        ++q;
    if (q == end) return QString::fromLatin1(bytes, size); // plain ASCII, the common case
    out.reserve(size);
    while (p < end) {
        char32_t c;
        const int len = validSequence(p, end, &c);
        if (len == 0) {
            // One byte is taken, so the bytes after it are tried again; a lone Latin-1 byte 0xE9
            // becomes U+DCE9.
            out.append(QChar(char16_t(EscapeBase + *p)));
            ++p;
            continue;
        }
        // Above the BMP a surrogate pair: U+1F600 gives 0xF600, so D800 + 0x3D = D83D and DC00 +
        // 0x200 = DE00.
        if (c >= 0x10000) {
            out.append(QChar(char16_t(0xD800 + ((c - 0x10000) >> 10))));
            out.append(QChar(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF))));
        } else {
            out.append(QChar(char16_t(c)));
        }
        p += len;
    }
    return out;
}

QString FileNameFromBytes(const QByteArray& bytes) {
    return FileNameFromBytes(bytes.constData(), bytes.size());
}

QByteArray FileNameBytes(const QString& name) {
    QByteArray out;
    const qsizetype n = name.size();
    out.reserve(n);
    const char16_t* s = reinterpret_cast<const char16_t*>(name.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A real pair is joined first, so a low half in U+DC80..U+DCFF is not taken for an
            // escape.
            if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
            } else if (isEscape(char16_t(c))) {
                // U+DCE9 writes back the single byte 0xE9.
                out.append(char(c - EscapeBase));
                continue;
            } else {
                // A high surrogate with no low half, or a low one outside the escape range, is
                // written as the three bytes of U+FFFD.
                c = 0xFFFD;
            }
        }
        if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        } else {
            out.append(char(0xF0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3F)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool HasEscapedBytes(const QString& name) {
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name.at(i).unicode();
        // A real pair is skipped whole, so its low half is not mistaken for an escape.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && name.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (isEscape(c)) return true;
    }
    return false;
}

QString DisplayFileName(const QString& name) {
    QString out;
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < n && name.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!c.isSurrogate()) continue;
        // An escaped byte, or any other half of a pair: not text a person can read.
        if (out.isEmpty()) out = name;
        out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out.isEmpty() ? name : out;
}

bool OpenFileByName(QFile& file, const QString& name, QIODevice::OpenMode mode) {
    if (!HasEscapedBytes(name)) {
        file.setFileName(name);
        return file.open(mode);
    }
    // A write without Append truncates, as does Truncate; a ReadWrite open keeps the content
    // unless asked otherwise.
    const bool read = mode & QIODevice::ReadOnly, write = mode & QIODevice::WriteOnly;
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    // Creates the file unless ExistingOnly is set.
    if (write && !(mode & QIODevice::ExistingOnly)) flags |= O_CREAT;
    if (mode & QIODevice::NewOnly) flags |= O_EXCL;
    if (mode & QIODevice::Truncate || (write && !read && !(mode & QIODevice::Append)))
        flags |= O_TRUNC;
    if (mode & QIODevice::Append) flags |= O_APPEND;
    // 0666 is narrowed by the process umask.
    const int fd = ::open(FileNameBytes(name).constData(), flags, 0666);
    if (fd < 0) {
        return false;
    }
    // On success QFile owns the descriptor; on failure it is closed here so it does not leak.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool RemoveFileByName(const QString& name) {
    // An empty name gives false without a system call.
    return !name.isEmpty() && ::unlink(FileNameBytes(name).constData()) == 0;
}

bool IsSymLinkName(const QString& name) {
    struct stat st {};
    return !name.isEmpty() && ::lstat(FileNameBytes(name).constData(), &st) == 0 &&
           S_ISLNK(st.st_mode);
}

QString CanonicalFileName(const QString& name) {
    if (name.isEmpty()) return {};
    // With a null buffer realpath allocates the result, freed once converted; a missing name gives
    // null and so an empty result.
    char* real = ::realpath(FileNameBytes(name).constData(), nullptr);
    if (!real) return {};
    const QString out = FileNameFromBytes(real);
    std::free(real);
    return out;
}

QString AbsoluteFileName(const QString& name) {
    // An absolute name is only cleaned.
    if (name.isEmpty() || name.startsWith('/')) return QDir::cleanPath(name);
    // getcwd, not QDir::currentPath: the current folder's own name may not be UTF-8.
    QString folder;
    // If getcwd fails the folder stays empty, so "a/../b" becomes "/b".
    if (char* cwd = ::getcwd(nullptr, 0)) {
        folder = FileNameFromBytes(cwd);
        std::free(cwd);
    }
    return QDir::cleanPath(folder + '/' + name);
}

QString LocalFileFromUrl(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    const QString plain = url.toLocalFile();
    if (!plain.contains(QChar(0xFFFD))) return plain;
    return FileNameFromBytes(
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}
