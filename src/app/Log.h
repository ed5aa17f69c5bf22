#pragma once
// The program's log: the debug window and standard error.

#include <QString>

// Adds "[date time]: text" to the debug window and "Orvessa: text" to standard error.
// Safe from any thread.
void LogDebug(const QString& text);
void LogLoadingTime(const QString& label, double milliseconds);
// The debug window installs itself here; it receives the finished "[...]: ..." line.
using TLogSink = void (*)(const QString& line);
void SetLogSink(TLogSink sink);
