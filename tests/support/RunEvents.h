#pragma once
// Lets the application's events (timers, queued calls) run for a set time in a widget test.
// Only for stretches where the time itself is the point (recording a second of sound); to wait
// for something to happen, use WaitUntil.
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
