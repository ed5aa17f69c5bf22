#pragma once
// A ZIP member extracted on a worker thread, for a caller that must stay responsive while a
// large member is copied (the transport).

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

// `done` runs on the thread of `context` when the worker ended (also after Cancel(), with ok
// false), unless the job was destroyed first; `context` must outlive the job. After Cancel()
// returns the job commits nothing; its partial copy is removed as the worker winds down, at
// the latest when the job is destroyed. A job into TempFolder() also stops when
// CleanTempFolder() is called. Bounds and checks are those of ExtractFromZip.
class TZipExtraction {
public:
    using TDone = std::function<void(TZipExtraction* job, bool ok, const QString& error)>;
    TZipExtraction(const QString& archive, const QString& member, const QString& folder,
                   QObject* context, TDone done);
    ~TZipExtraction(); // cancels and waits for the worker
    TZipExtraction(const TZipExtraction&) = delete;
    TZipExtraction& operator=(const TZipExtraction&) = delete;
    void Cancel();

private:
    struct TState;
    std::shared_ptr<TState> state_;
    std::thread worker_;
};
