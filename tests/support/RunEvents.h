#pragma once
// Lets the application's events (timers, queued calls) run for a while in a widget test.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

inline void runEventsFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}
