#pragma once
// Turns SIGTERM and SIGINT (a desktop logout, Ctrl+C in a terminal) into a Qt signal on the
// UI thread, so the program can close exactly as if its close button had been pressed.

#include <QObject>

class QSocketNotifier;

class TSignalBridge : public QObject {
    Q_OBJECT
public:
    explicit TSignalBridge(QObject* parent = nullptr);
    ~TSignalBridge() override;

signals:
    void TerminationRequested(int signalNumber);

private:
    void readSignal();
    QSocketNotifier* notifier_ = nullptr;
};
