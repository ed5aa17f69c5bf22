#pragma once
// Writing files to a disc with libburn and libisofs: an ISO 9660 image with Rock Ridge and
// Joliet names, made while it is written (no temporary image), through a fifo that keeps
// the drive fed. A "stdio:/path" address writes to a file, which is how the tests burn.

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

struct TBurnFile {
    QString Source;     // a local regular file
    QString NameOnDisc; // unique in the disc's root folder
    qint64 Size = 0;
};

struct TBurnPlan {
    std::vector<TBurnFile> Files;
    QStringList Skipped; // not burnt: URLs, CD tracks, archive members, missing files
    qint64 TotalBytes = 0;
};

// What of the given paths can be burnt. isArchiveMember tells a path inside a ZIP file.
// Names on the disc are the files' own names, made unique ("a.mp3", "a (2).mp3").
TBurnPlan PlanBurn(const QStringList& paths, const std::vector<bool>& isArchiveMember = {});

enum class TBurnStatus { Ok, Failed, Cancelled };

class TDiscBurner : public QObject {
    Q_OBJECT
public:
    explicit TDiscBurner(QObject* parent = nullptr);
    ~TDiscBurner() override; // cancels a running burn and waits for the drive

    // Finds the recorders without blocking; RecordersFound follows.
    void ScanRecorders();
    QStringList Recorders() const { return RecorderList; }
    // The active recorder by number among the recorders found, or by address.
    bool SetActiveRecorder(int index);
    void SetActiveAddress(const QString& address) { Active = address; }
    QString ActiveAddress() const { return Active; }

    // Grabs the active recorder for a moment: can its medium be written, and how much.
    // False with an error text when no medium or drive answers.
    virtual bool MediaInfo(bool* writable, qint64* freeBytes, QString* error);

    // Starts the burn on a worker thread; events follow, BurnComplete last. False (see
    // LastError) when one runs already or nothing is set up to burn.
    bool Start(const TBurnPlan& plan, bool eject);
    void Cancel() { CancelFlag = true; }
    bool IsBurning() const { return Running; }
    QString LastError() const { return Error; }

    // libburn and libisofs set up once per process, leaving the program's own signal
    // handlers in place. False when the libraries could not start.
    static bool InitLibraries(QString* error = nullptr);

signals:
    void RecordersFound(const QStringList& addresses);
    void AddProgress(int completed, int total);
    void BlockProgress(qint64 completed, qint64 total);
    void PreparingBurn(int seconds);
    void ClosingDisc(int seconds);
    // Always last; the burner has let go of the drive by then.
    void BurnComplete(TBurnStatus status, const QString& error);
    // From the worker; BurnComplete follows on the burner's thread.
    void Ended(TBurnStatus status, const QString& error);

private:
    void run(TBurnPlan plan, bool eject, QString address);
    QStringList RecorderList;
    QString Active;
    QString Error;
    std::atomic<bool> CancelFlag{false};
    std::atomic<bool> Running{false};
    std::thread Worker;
    std::thread Scanner;
};
Q_DECLARE_METATYPE(TBurnStatus)
