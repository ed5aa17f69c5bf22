#pragma once
// File names as the file system gives them. Linux names are bytes; old collections hold
// Latin-1 and other names that are not UTF-8, which plain UTF-8 decoding turns into U+FFFD
// and so loses. Here every byte that is not part of valid UTF-8 becomes a lone surrogate
// U+DC80..U+DCFF, so a name read from a folder or the command line maps back to the exact
// bytes when the program opens it.

#include <QByteArray>
#include <QString>

// Bytes -> text. Valid UTF-8 decodes as usual; each other byte b becomes U+DC00 + b.
QString FileNameFromBytes(const char* bytes, qsizetype size);
QString FileNameFromBytes(const QByteArray& bytes);
inline QString FileNameFromBytes(const char* bytes) {
    return FileNameFromBytes(bytes, bytes ? qsizetype(qstrlen(bytes)) : 0);
}
// Text -> bytes: the exact inverse of FileNameFromBytes. Text from elsewhere encodes as
// UTF-8; a lone surrogate outside U+DC80..U+DCFF (no name maps to one) becomes U+FFFD.
QByteArray FileNameBytes(const QString& name);
// True when the name holds bytes that are not UTF-8.
bool HasEscapedBytes(const QString& name);
// For showing a name to a person (rows, titles, messages, cells, debug lines): each escaped
// byte, and any other unpaired surrogate, shown as U+FFFD. Keep the escaped form for
// everything that opens, compares or stores the name.
QString DisplayFileName(const QString& name);

class QFile;
#include <QIODevice>
// Opens file by its name's exact bytes (QFile alone would re-encode an escaped name and
// miss the file). The file owns the handle it gets.
bool OpenFileByName(QFile& file, const QString& name, QIODevice::OpenMode mode);

// Removes a file by its name's exact bytes; false when nothing was removed.
bool RemoveFileByName(const QString& name);
// The same questions QFileInfo answers, asked with the exact bytes (QFileInfo and QDir
// re-encode a name and so miss one that is not UTF-8, or list it not at all).
bool IsSymLinkName(const QString& name);
// Links and "." / ".." resolved; empty when the name does not exist.
QString CanonicalFileName(const QString& name);
// A relative name made absolute against the current folder, then cleaned of "." and "..".
QString AbsoluteFileName(const QString& name);

class QUrl;
// The local file a file:// address names, byte for byte (QUrl::toLocalFile decodes the
// escapes as UTF-8 and so loses the bytes of a name that is not).
QString LocalFileFromUrl(const QUrl& url);
