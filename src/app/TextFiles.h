#pragma once
// Text files and archive members read from outside: decoding, line splitting, bounds.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// Text files are read only when regular and at most this large (lists, language files).
inline constexpr qint64 MaxTextFileBytes = 16 << 20;
// BOM (UTF-8, UTF-16 LE/BE), else UTF-8 when valid, else Windows-1252.
QString DecodeTextAutoDetect(const QByteArray& bytes);
// Lines end with CR LF, LF or a lone CR; a final line break adds no empty line.
QStringList SplitTextLines(QString text);

// Options/ZipMemberLimitMB in config.ini; 2 GiB unless set.
int64_t ZipMemberLimit();
// ExtractFromZip with the reason of a failure. A member larger than ZipMemberLimit() or
// than the free space is refused; the written size must match the declared one. Called on
// the UI thread, the copy runs on a worker while events (painting, the instance socket,
// timers) are served. An extraction into TempFolder() stops when CleanTempFolder() is
// called meanwhile.
bool ExtractFromZip(const QString& archive, const QString& member, const QString& folder,
                    QString* error);
