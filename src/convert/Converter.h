#pragma once
// The converter as a window drives it: one run at a time on a worker thread, its progress
// and its end handed to the owner's thread through queued signals.

#include "ConvertRun.h"

#include <QObject>
#include <memory>

class QThread;

class TConverter : public QObject {
    Q_OBJECT
public:
    explicit TConverter(QObject* parent = nullptr);
    ~TConverter() override; // cancels a run and waits for it

    // False (and nothing starts) while a run is going.
    bool Start(const QStringList& sources, const TConvertSettings& settings);
    bool IsRunning() const { return run_ != nullptr; }
    // The run stops as soon as its files notice; Finished follows.
    void Cancel();
    // Cancels and returns once the worker has ended; Finished is then not sent.
    void CancelAndWait();

signals:
    void FileStarted(int index, const QString& source, const QString& output);
    void Progress(int filePercent, int totalPercent); // filePercent -1: length unknown
    void Log(const QString& line);
    void Finished(const TConvertResult& result);

private:
    class TRelay;
    void onWorkerDone(int generation, const TConvertResult& result);

    std::unique_ptr<TConvertRun> run_;
    std::unique_ptr<TRelay> relay_;
    QThread* thread_ = nullptr;
    int generation_ = 0; // which run a queued end belongs to
};
