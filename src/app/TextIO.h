#pragma once
// Reading and writing text: length-prefixed UTF-8 strings, lines, whole files, and the
// guess between UTF-8 and Windows-1252.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

void WriteUtf8String(QIODevice& stream, const QString& text);
QString ReadUtf8String(QIODevice& stream); // empty on a negative or impossible count
void WriteUtf8Line(QIODevice& stream, const QString& text);
// Throws std::runtime_error when the file cannot be opened.
QString ReadUtf8File(const QString& file);
void LoadTextAutoDetect(QStringList& list, const QString& file);
bool IsValidUtf8(const QByteArray& bytes);
QString DecodeWindows1252(const QByteArray& bytes);
