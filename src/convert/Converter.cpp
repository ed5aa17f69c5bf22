/*
 * Runs one conversion at a time on a worker thread for an owner on another thread. Start hands a
 * TConvertRun and a TRelay to a new QThread, and the relay turns the run's observer calls into
 * queued signal emissions. The thread's last act queues onWorkerDone with the run's generation.
 * Either onWorkerDone or CancelAndWait then waits for the thread and frees thread, run and relay,
 * so IsRunning turns false again.
 */
#include "Converter.h"

#include <QMetaObject>
#include <QThread>

// Called on the worker threads; every call is queued to the converter's thread, where the
// converter still exists or the call is dropped with it.
class TConverter::TRelay : public TConvertObserver {
public:
    explicit TRelay(TConverter* owner) : owner_(owner) {}
    void FileStarted(int index, const QString& source, const QString& output) override {
        QMetaObject::invokeMethod(
            owner_, [o = owner_, index, source, output] { emit o->FileStarted(index, source, output); },
            Qt::QueuedConnection);
    }
    void Progress(int file, int total) override {
        QMetaObject::invokeMethod(
            owner_, [o = owner_, file, total] { emit o->Progress(file, total); },
            Qt::QueuedConnection);
    }
    void Log(const QString& line) override {
        QMetaObject::invokeMethod(
            owner_, [o = owner_, line] { emit o->Log(line); }, Qt::QueuedConnection);
    }

private:
    TConverter* owner_;
};

TConverter::TConverter(QObject* parent) : QObject(parent) {}

TConverter::~TConverter() {
    CancelAndWait();
}

bool TConverter::Start(const QStringList& sources, const TConvertSettings& settings) {
    if (run_) return false;
    run_ = std::make_unique<TConvertRun>(sources, settings);
    relay_ = std::make_unique<TRelay>(this);
    TConvertRun* run = run_.get();
    TRelay* relay = relay_.get();
    // Each Start bumps the generation and the queued end carries it. After CancelAndWait and a new
    // Start, an end queued by the old run carries 1 while generation_ is 2, so onWorkerDone drops
    // it.
    const int generation = ++generation_;
    thread_ = QThread::create([this, run, relay, generation] {
        const TConvertResult result = run->Run(relay);
        QMetaObject::invokeMethod(
            this, [this, result, generation] { onWorkerDone(generation, result); },
            Qt::QueuedConnection);
    });
    thread_->start();
    return true;
}

void TConverter::Cancel() {
    if (run_) run_->Cancel();
}

void TConverter::CancelAndWait() {
    if (!run_) return;
    run_->Cancel();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    run_.reset();
    relay_.reset();
}

void TConverter::onWorkerDone(int generation, const TConvertResult& result) {
    if (!run_ || generation != generation_) return; // waited for already
    // The worker queued this call as its last step, so the wait is short; it must end before run
    // and relay are freed.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    run_.reset();
    relay_.reset();
    emit Finished(result);
}
