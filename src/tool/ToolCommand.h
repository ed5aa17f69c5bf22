#pragma once
// orvessa-tool commands. Each Cmd*.cpp file registers its commands with a static
// TToolCommand object; main dispatches on the first argument.
//
// Conventions: results are JSON on standard output (PrintJson); errors go to standard
// error with exit code 1 (Fail); wrong usage exits with 2 (UsageError).

#include <QJsonValue>
#include <QStringList>
#include <functional>

using TToolHandler = std::function<int(const QStringList& args)>; // args after the command

struct TToolCommand {
    TToolCommand(const char* name, const char* usage, TToolHandler handler);
};

// Strings holding file-name bytes that are not UTF-8 print with U+FFFD; in an object the
// exact bytes follow as "<key>_bytes", percent-encoded ("caf%E9.mp3").
void PrintJson(const QJsonValue& value);
// The same conversion for output written by other means (streamed arrays).
QJsonValue ReadableJson(const QJsonValue& value);
// A file name's exact bytes, percent-encoded ("/" kept), for the "_bytes" keys.
QString FileNameBytesText(const QString& name);
int Fail(const QString& message);       // prints to standard error, returns 1
int UsageError(const QString& message); // prints usage to standard error, returns 2

// Small argument helper: takes "--name value" out of args; false when absent.
bool TakeOption(QStringList& args, const QString& name, QString* value);
bool TakeFlag(QStringList& args, const QString& name);
