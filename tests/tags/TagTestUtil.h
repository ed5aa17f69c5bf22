#pragma once
// Helpers of the tag tests: a scratch folder, small media files made by Debian tools, and
// running other tag programs.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// True when the program is on the PATH.
bool HaveTool(const QString& program);
// Runs a program; returns its standard output (and error when mergeErrors), or a null
// array when it could not run or failed.
QByteArray RunTool(const QString& program, const QStringList& args, bool mergeErrors = false);

QByteArray ReadAll(const QString& file);
void WriteAll(const QString& file, const QByteArray& bytes);

// Copies of small generated files (made once per test run): one second of a tone.
// Empty string when the encoder is missing.
QString MakeMp3(const QString& folder, const QString& name = "a.mp3");
QString MakeOgg(const QString& folder, const QString& name = "a.ogg");
