#pragma once
// Text helpers shared by the tag classes.

#include <QByteArray>
#include <QString>

// Removes leading and trailing blanks, control characters and zero characters.
QString TrimTagText(const QString& text);
// Removes trailing blanks, control characters and zero characters only.
QString TrimRightTagText(const QString& text);
// True when every character has a single-byte ISO-8859-1 form.
bool FitsLatin1(const QString& text);
// The bytes up to (not including) the first zero byte.
QByteArray CutAtZero(const QByteArray& bytes);
