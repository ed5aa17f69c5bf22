#pragma once
// TDisplayTag, the background tag reader of a list: it fills in length, artist, title,
// album, genre, year and track of the entries that have not been read yet, only for the
// rows in view (and two below), when drawing asks for them.
//
// The owner's thread decides which rows to read and writes every entry; the files are read
// on the reader's own thread through an injected reader function (the engine's tag add-on),
// so the UI thread never waits on a file. An entry that changed while its file was being
// read (removed, moved, renamed, already read) is left alone.

#include "CommonProc.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <deque>
#include <functional>
#include <optional>

class TPlaylistModel;
class QThread;

// What the engine makes of one local file.
struct TTagReadResult {
    double Seconds = 0; // length; negative or unknown gives 0
    QString Artist, Title, Album, Genre, Year, Track;
    QString MusicName; // a module's own name, empty when none
};
// Reads one file; called on the reader's thread (it must not touch windows or entries).
// nullopt when reading failed: the entry stays unread and is tried again later.
using TTagReaderFunc = std::function<std::optional<TTagReadResult>(const QString& path)>;

// The owner list's geometry, asked on the owner's thread.
struct TListGeometry {
    int TopRow = -1;     // -1 when the list shows nothing
    int VisibleRows = 0; // client height div row height
};
using TListGeometryFunc = std::function<TListGeometry()>;

class TDisplayTag : public QObject {
    Q_OBJECT
public:
    // currentDir: the program folder (with its trailing "/"); archive members are extracted
    // below its Temp/ folder. The reader runs at once; it pauses itself during the model's
    // locked updates.
    TDisplayTag(TPlaylistModel* model, const QString& currentDir, TTagReaderFunc reader,
                TListGeometryFunc geometry, QObject* parent = nullptr);
    ~TDisplayTag() override; // stops the reader's thread and waits for it

    // Drawing a row: an unread row wakes the reader, and when it is the top or the last
    // row in view it also asks for a read pass. Returns true when a pass was asked for.
    bool RowDrawn(int row, int topRow, int lastVisibleRow);
    // The read request; a pass runs 50 ms later, unless one is running already.
    void RequestReadVisible();
    void Pause();
    void Resume();
    bool Paused() const { return IsPaused; }
    // A pass is under way.
    bool isLocked() const { return PassRunning; }
    // Completes one entry now, on the calling (owner's) thread: the transport asks this
    // just before it opens the file anyway. An archive member whose copy was already
    // extracted (copy) is read from there instead of being extracted again.
    void SpecificRetrieveInfos(pPlaylistItem entry, const QString& copy = QString());

    // Reading every unread entry at once, for what needs them all (a sort by a tag or by
    // length, a playlist file that stores them). The files are read one after another on
    // the reader's thread; progress gets (read so far, total) on the owner's thread after
    // each, and done(completed) comes once, queued, at the end or after a stop. Rows in view
    // keep their own reading. False, and nothing started, while a read of all runs.
    using TReadAllProgress = std::function<void(int done, int total)>;
    using TReadAllDone = std::function<void(bool completed)>;
    bool ReadAllUnread(TReadAllProgress progress, TReadAllDone done);
    // Stops a read of all: done(false) is called before this returns.
    void StopReadAll();
    bool ReadingAll() const { return AllDone != nullptr; }
    // Rows whose entries have not been read yet.
    int UnreadCount() const;
    // A sort by this key orders entries by what the reader fills in.
    static bool SortNeedsTags(int sortType);

    // The rules of one read, applied to an entry: public for the media library's own list.
    // fileFound: a file was there (result holds what was read); otherwise URL rules apply.
    // Returns the seconds to add to the list's total.
    static int32_t ApplyReadResult(TPlaylistItem& entry, const QString& readPath, bool fileFound,
                                   const TTagReadResult& result);
    // Whole seconds from a length: to the nearest, halves to the even neighbour, 0 when
    // negative.
    static int32_t RoundSeconds(double seconds);

signals:
    void RepaintRequested(); // the pass ended: the list should repaint
    void EntryRead(int row); // one entry was completed

private:
    struct TJob {
        quint64 Pass;
        int Row;
        quint64 EntryId; // the model's id of the entry read; 0 for a read outside a pass
        QString Filename;
        bool IsZip;
    };
    void runPass();
    void startNextJob();
    void jobDone(const TJob& job, bool handled, bool fileFound, const TTagReadResult& result,
                 const QString& readPath);
    void endPass();
    // The read of all goes to the worker in batches, two at a time, so the worker reads on
    // while this thread applies what came back; a batch stops early when its run was stopped
    // or rows were removed meanwhile, and its rest comes back to be looked at again.
    void sendAllBatches();
    void readBatchThenOnUi(std::vector<TJob> batch);
    void allJobDone(const TJob& job, bool handled, bool fileFound, const TTagReadResult& result,
                    const QString& readPath);
    void allBatchEnded(quint64 run, const std::vector<TJob>& rest);
    // Rows moved or went: the queued jobs find their rows again in one walk over the list.
    void remapAllQueue();
    void finishReadAll(bool completed);
    // Worker side: the file behind the entry, read; false when nothing could be read.
    // What a read on the worker gives back to the UI thread.
    using TReadDone = std::function<void(bool handled, bool fileFound,
                                         const TTagReadResult& result, const QString& readPath)>;
    // Reads the job's file on the worker thread and hands the result to `done` on this
    // object's thread.
    void readThenOnUi(const TJob& job, TReadDone done);
    bool readOnWorker(const TJob& job, bool* fileFound, TTagReadResult* result,
                      QString* readPath) const;

    QPointer<TPlaylistModel> Model;
    QString CurrentDir;
    TTagReaderFunc Reader;
    TListGeometryFunc Geometry;
    QThread* Worker = nullptr;
    QObject* WorkerContext = nullptr;
    QTimer Delay;
    bool Pending = false;
    bool IsPaused = false;
    bool PassRunning = false;
    quint64 PassId = 0;
    int PassFirst = -1;
    std::vector<TJob> Jobs;
    size_t NextJob = 0;
    std::atomic_bool ThreadTerminated{false};
    // The read of all: entries still to send (id and the row last seen), how many were
    // dealt with of how many, the batches out, what to tell and its run's id (the worker
    // compares it to drop a stopped run's batches).
    struct TAllEntry {
        quint64 Id;
        int Row;
    };
    std::deque<TAllEntry> AllQueue;
    int AllResolved = 0;
    int AllTotal = 0;
    int AllBatchesOut = 0;
    std::atomic<quint64> AllRun{0};
    // Rises whenever the model frees an entry: a batch read on the worker stops there.
    std::atomic<quint64> RemovalGen{0};
    TReadAllProgress AllProgress;
    TReadAllDone AllDone;
};
