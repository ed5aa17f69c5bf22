/*
 * Sends each debug message to the installed sink as a timestamped line and to standard error with
 * a program prefix; the sink pointer is atomic, so it can be swapped while other threads log.
 */
#include "CommonProc.h"
#include "FileNames.h"

#include <QDateTime>
#include <atomic>
#include <cstdio>

static std::atomic<TLogSink> logSink{nullptr};

void SetLogSink(TLogSink sink) {
    logSink = sink;
}

void LogDebug(const QString& message) {
    // Paths in messages keep their escaped bytes; a person reads them as U+FFFD.
    const QString text = DisplayFileName(message);
    if (TLogSink sink = logSink.load())
        sink(QString("[%1]: %2")
                 .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), text));
    const QByteArray line = ("Orvessa: " + text + "\n").toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void LogLoadingTime(const QString& label, double milliseconds) {
    // Milliseconds come in and seconds go out: 1534 becomes "1.53 sec".
    LogDebug(QString::asprintf("%s loading time = %.2f sec", label.toUtf8().constData(),
                               milliseconds / 1000.0));
}
