/*
 * Reads the tags of playlist entries on a low-priority worker thread and writes them into the
 * model on the owner's thread. Drawing calls RowDrawn, which starts a 50 ms single-shot timer. The
 * timer runs a pass that queues the rows in view plus a few more, and startNextJob sends them one
 * at a time through readThenOnUi; each reply lands in jobDone, which starts the next job.
 * ReadAllUnread instead sends every unread entry in batches through readBatchThenOnUi, allJobDone
 * and allBatchEnded. PassId, AllRun and RemovalGen are counters that let late results and stale
 * batches be dropped.
 */
#include "DisplayTag.h"
#include "EntryNames.h"
#include "FileNames.h"
#include "LangConsts.h"
#include "PlaylistModel.h"
#include "ShuffleList.h"

#include <QFile>
#include <QThread>
#include <cfenv>
#include <cmath>
#include <unordered_map>

TDisplayTag::TDisplayTag(TPlaylistModel* model, const QString& currentDir, TTagReaderFunc reader,
                         TListGeometryFunc geometry, QObject* parent)
    : QObject(parent), Model(model), CurrentDir(currentDir), Reader(std::move(reader)),
      Geometry(std::move(geometry)) {
    // Because the timer is single-shot, a burst of draws within 50 ms gives only one pass.
    Delay.setSingleShot(true);
    Delay.setInterval(50);
    connect(&Delay, &QTimer::timeout, this, [this] {
        if (IsPaused || ThreadTerminated)
            return; // the request waits for the end of the locked update
        // Pending is cleared only when the timer fires while not paused, so Resume can restart the
        // timer for a request that arrived during a pause.
        Pending = false;
        // While a pass runs, the request is used up without starting a new pass; the repaint that
        // endPass asks for draws the rows again, and that asks anew.
        if (!PassRunning) runPass();
    });
    if (model) {
        connect(model, &TPlaylistModel::LockedUpdateStarted, this, &TDisplayTag::Pause);
        connect(model, &TPlaylistModel::LockedUpdateEnded, this, &TDisplayTag::Resume);
        // Each freed entry raises RemovalGen, which a batch on the worker checks before each file.
        connect(model, &TPlaylistModel::EntryReleased, this, [this] { ++RemovalGen; });
    }
    // WorkerContext lives on the worker thread, so lambdas invoked on it run there; it is
    // scheduled for deletion when the thread finishes.
    Worker = new QThread;
    Worker->setObjectName("TDisplayTag");
    WorkerContext = new QObject;
    WorkerContext->moveToThread(Worker);
    connect(Worker, &QThread::finished, WorkerContext, &QObject::deleteLater);
    Worker->start(QThread::LowPriority);
}

TDisplayTag::~TDisplayTag() {
    // ThreadTerminated is set before quit, so readOnWorker and the batch loop on the worker return
    // early while wait() blocks.
    ThreadTerminated = true;
    IsPaused = true;
    Worker->quit();
    Worker->wait();
    delete Worker;
}

int32_t TDisplayTag::RoundSeconds(double seconds) {
    // NaN, infinity, zero and negative lengths all give 0.
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    // Clamping here keeps the int32 conversion from overflowing.
    if (seconds >= double(INT32_MAX)) return INT32_MAX;
    // Examples: 2.5 gives 2, 3.5 gives 4 and 2.6 gives 3.
    std::fesetround(FE_TONEAREST); // halves to the even neighbour
    return int32_t(std::nearbyint(seconds));
}

int32_t TDisplayTag::ApplyReadResult(TPlaylistItem& e, const QString& readPath, bool fileFound,
                                     const TTagReadResult& r) {
    if (!fileFound) {
        // A URL: nothing was opened; what is missing comes from the address.
        if (e.Artist().isEmpty()) e.SetArtist(LangText(SUnknownArtist));
        if (e.Title().isEmpty()) {
            // The title is the last path segment after the final '/', with everything from its
            // last dot removed; a segment with no dot is used whole.
            QString last = DisplayFileName(readPath.mid(readPath.lastIndexOf('/') + 1));
            const qsizetype dot = last.lastIndexOf('.');
            e.SetTitle(dot < 0 ? last : last.left(dot));
        }
        e.fHaveTag = true;
        return 0;
    }
    // The old length decides what the total gains: an entry that had no length adds its new one,
    // and a known length adds 0.
    const int32_t old = e.fSongLenght;
    e.fSongLenght = RoundSeconds(r.Seconds);
    const QString name = DisplayFileName(NameWithoutExt(readPath));
    // File names of the form "Artist-Title" fill in what the tags leave empty: for "Band-Song", an
    // empty artist becomes "Band" and an empty title becomes "Song".
    const qsizetype dash = name.indexOf('-');
    // The tag's title is used if there is one; otherwise the part after the first dash, or the
    // whole name when there is no dash. When that part is empty, as in "Band-", the whole name is
    // used.
    auto titleFrom = [&](const QString& tagged) {
        QString t = tagged;
        if (t.isEmpty()) t = dash < 0 ? name : name.mid(dash + 1);
        return t.isEmpty() ? name : t;
    };
    QString artist = r.Artist;
    if (artist.isEmpty() && dash >= 0) artist = name.left(dash);
    if (artist.isEmpty()) artist = LangText(SUnknownArtist);
    e.SetAlbum(r.Album);
    e.SetGenre(r.Genre);
    e.SetYear(r.Year);
    e.SetTrack(r.Track);
    e.SetArtist(artist);
    e.SetTitle(titleFrom(r.Title));
    e.fHaveTag = true;
    // A module's own name is its title.
    if (e.Extension().size() > 1 && VextModuleExt.contains(e.Extension().mid(1)))
        e.SetTitle(titleFrom(r.MusicName));
    return old == 0 ? e.fSongLenght : 0;
}

bool TDisplayTag::readOnWorker(const TJob& job, bool* fileFound, TTagReadResult* result,
                               QString* readPath) const {
    if (ThreadTerminated) return false;
    QString path = job.Filename;
    QString extracted;
    if (job.IsZip) {
        // Our own folder under Temp/: the transport's copies there are left alone.
        const QString folder = CurrentDir + "Temp/TagReader/";
        QString archive, member;
        if (SplitArchiveMemberPath(path, &archive, &member)) {
            path = folder + PathFileName(member);
            // Only a successful extraction is recorded, and that copy is removed after the read.
            if (ExtractFromZip(archive, member, folder)) extracted = path;
        }
    }
    bool ok = false;
    // An existing file counts as handled only when the reader returns a result. A URL is handled
    // with fileFound false. Anything else returns false, and the entry stays unread.
    if (PlainFileExists(path)) {
        if (std::optional<TTagReadResult> r = Reader ? Reader(path) : std::nullopt) {
            *result = std::move(*r);
            *fileFound = true;
            ok = true;
        }
    } else if (IsUrl(path)) {
        *fileFound = false;
        ok = true;
    }
    if (!extracted.isEmpty()) RemoveFileByName(extracted);
    *readPath = path;
    return ok;
}

bool TDisplayTag::RowDrawn(int row, int topRow, int lastVisibleRow) {
    const pPlaylistItem e = Model ? Model->ReturnPlItem(row) : nullptr;
    // Nothing is asked for a missing or already read entry, or while the model reports something
    // in action.
    if (!e || e->fHaveTag || Model->SomethingInAction()) return false;
    // Only the top and last visible rows ask for a pass, so one repaint asks at most twice, and
    // the running timer merges the two requests.
    if (row != topRow && row != lastVisibleRow) return false;
    RequestReadVisible();
    return true;
}

void TDisplayTag::RequestReadVisible() {
    Pending = true;
    // While paused, the timer is not started; Pending keeps the request for Resume.
    if (!Delay.isActive() && !IsPaused) Delay.start();
}

void TDisplayTag::Pause() {
    IsPaused = true;
    Delay.stop();
    // Rows may move or go: a result still on its way is dropped with its pass.
    if (PassRunning) {
        PassRunning = false;
        ++PassId;
    }
}

void TDisplayTag::Resume() {
    IsPaused = false;
    if (Pending && !ThreadTerminated) Delay.start();
}

void TDisplayTag::runPass() {
    if (!Model || !Geometry) return;
    const TListGeometry g = Geometry();
    const int count = Model->Count();
    // A list that is empty or shows nothing runs no pass and leaves PassRunning false.
    if (g.TopRow < 0 || count == 0) return;
    PassRunning = true;
    ++PassId;
    PassFirst = g.TopRow;
    // Example: with TopRow 10, VisibleRows 20 and 100 rows, rows 10 through 32 are queued; with
    // only 25 rows, rows 10 through 24.
    const int last = std::min(g.TopRow + std::max(g.VisibleRows, 1) + 2, count - 1);
    Jobs.clear();
    for (int row = g.TopRow; row <= last; ++row)
        Jobs.push_back({PassId, row, 0, {}, false});
    NextJob = 0;
    startNextJob();
}

void TDisplayTag::startNextJob() {
    // Only one job is out at a time: the loop returns after sending one, and jobDone calls back
    // here for the next.
    while (PassRunning && NextJob < Jobs.size()) {
        if (ThreadTerminated || IsPaused || !Model) break;
        // The user scrolled: this pass is out of date; the next drawing starts another.
        if (Geometry().TopRow != PassFirst) break;
        TJob job = Jobs[NextJob++];
        const pPlaylistItem e = Model->ReturnPlItem(job.Row);
        // A row past the list's end, after the list shrank, ends the pass.
        if (!e) break;
        // Rows already read are skipped without a trip to the worker.
        if (e->fHaveTag) continue;
        job.EntryId = Model->EntryId(job.Row);
        job.Filename = e->Filename();
        job.IsZip = e->fIsZip;
        // The job is captured by value, so the reply can be checked against exactly what was sent.
        readThenOnUi(job, [this, job](bool handled, bool found, const TTagReadResult& result,
                                      const QString& readPath) {
            jobDone(job, handled, found, result, readPath);
        });
        return;
    }
    endPass();
}

void TDisplayTag::readThenOnUi(const TJob& job, TReadDone done) {
    QMetaObject::invokeMethod(
        WorkerContext,
        [this, job, done = std::move(done)] {
            bool found = false;
            TTagReadResult result;
            QString readPath;
            const bool handled = readOnWorker(job, &found, &result, &readPath);
            QMetaObject::invokeMethod(
                this, [=] { done(handled, found, result, readPath); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TDisplayTag::jobDone(const TJob& job, bool handled, bool fileFound,
                          const TTagReadResult& result, const QString& readPath) {
    // A reply from an ended or paused pass returns before startNextJob, so that pass does not go
    // on.
    if (!PassRunning || job.Pass != PassId || !Model) return;
    // Only an entry that is still the same, in the same row and unread, takes the result.
    const pPlaylistItem e = Model->ReturnPlItem(job.Row);
    if (handled && e && Model->EntryId(job.Row) == job.EntryId &&
        e->Filename() == job.Filename && !e->fHaveTag) {
        const int32_t add = ApplyReadResult(*e, readPath, fileFound, result);
        if (add > 0) Model->AddToTotalSeconds(add);
        Model->EntryChanged(job.Row);
        emit EntryRead(job.Row);
    }
    // The next job starts even when this result was rejected, so one stale row does not stop the
    // pass.
    startNextJob();
}

void TDisplayTag::endPass() {
    // When Pause has already ended the pass, no repaint is asked for here.
    if (!PassRunning) return;
    PassRunning = false;
    emit RepaintRequested();
}

void TDisplayTag::SpecificRetrieveInfos(pPlaylistItem e, const QString& copy) {
    if (!e || e->fHaveTag || ThreadTerminated) return;
    // With an extracted copy, the copy is read as a plain file and IsZip is false, so nothing is
    // extracted again; otherwise an archive member is extracted to the tag folder.
    const bool fromCopy = e->fIsZip && !copy.isEmpty();
    const TJob job{0, -1, 0, fromCopy ? copy : e->Filename(), e->fIsZip && !fromCopy};
    bool found = false;
    TTagReadResult result;
    QString readPath;
    // readOnWorker runs here on the calling thread, which waits for the file to be read.
    if (!readOnWorker(job, &found, &result, &readPath)) return;
    const int32_t add = ApplyReadResult(*e, readPath, found, result);
    if (!Model) return;
    if (add > 0) Model->AddToTotalSeconds(add);
    const auto& rows = Model->Items();
    // The row is found by a linear search for the same item; an entry not in the list is still
    // updated, but no row is notified.
    const auto it = std::find(rows.begin(), rows.end(), e);
    if (it != rows.end()) Model->EntryChanged(int(it - rows.begin()));
}

bool TDisplayTag::SortNeedsTags(int sortType) {
    return sortType == stArtist || sortType == stTitle || sortType == stAlbum ||
           sortType == stGenre || sortType == stLength;
}

int TDisplayTag::UnreadCount() const {
    if (!Model) return 0;
    int n = 0;
    for (const pPlaylistItem e : Model->Items())
        if (!e->fHaveTag) ++n;
    return n;
}

bool TDisplayTag::ReadAllUnread(TReadAllProgress progress, TReadAllDone done) {
    // A set AllDone marks a running read of all, so a second call returns false.
    if (AllDone || !Model || ThreadTerminated) return false;
    AllQueue.clear();
    for (int row = 0; row < Model->Count(); ++row)
        if (!Model->ReturnPlItem(row)->fHaveTag) AllQueue.push_back({Model->EntryId(row), row});
    AllResolved = 0;
    AllTotal = int(AllQueue.size());
    AllBatchesOut = 0;
    ++AllRun;
    AllProgress = std::move(progress);
    // An empty done becomes a no-op, so a set AllDone still marks the run as running.
    AllDone = done ? std::move(done) : [](bool) {};
    sendAllBatches();
    return true;
}

void TDisplayTag::StopReadAll() {
    if (AllDone) finishReadAll(false);
}

void TDisplayTag::finishReadAll(bool completed) {
    // done is moved out and cleared before it is called, so done may start a new read of all.
    TReadAllDone done = std::move(AllDone);
    AllDone = nullptr;
    AllProgress = nullptr;
    AllQueue.clear();
    AllBatchesOut = 0;
    ++AllRun; // a result still on its way belongs to no run now
    emit RepaintRequested();
    if (done) done(completed);
}

void TDisplayTag::remapAllQueue() {
    // Maps each queued id to -1, walks the model once to record each id's current row, then keeps
    // the entries that were found. Example: queued id 7 at row 3 and id 9 at row 5; after row 3 is
    // removed, 7 counts as resolved and 9 is kept at row 4.
    std::unordered_map<quint64, int> rows;
    rows.reserve(AllQueue.size());
    for (const TAllEntry& q : AllQueue) rows.emplace(q.Id, -1);
    for (int row = 0, n = Model->Count(); row < n; ++row)
        if (auto it = rows.find(Model->EntryId(row)); it != rows.end()) it->second = row;
    std::deque<TAllEntry> kept;
    for (const TAllEntry& q : AllQueue) {
        if (const int row = rows[q.Id]; row >= 0) kept.push_back({q.Id, row});
        else ++AllResolved; // gone before its turn
    }
    AllQueue.swap(kept);
}

void TDisplayTag::sendAllBatches() {
    // Small enough that a batch's results are applied between two frames of the window.
    constexpr size_t BatchSize = 32;
    if (!AllDone) return;
    if (ThreadTerminated || !Model) {
        finishReadAll(false);
        return;
    }
    // With at most two batches out, the worker reads one while the owner applies the other's
    // results.
    while (AllBatchesOut < 2 && !AllQueue.empty()) {
        std::vector<TJob> batch;
        while (batch.size() < BatchSize && !AllQueue.empty()) {
            const TAllEntry q = AllQueue.front();
            // A mismatch at the front means rows moved; the whole queue is remapped and its front
            // is looked at again.
            if (Model->EntryId(q.Row) != q.Id) {
                remapAllQueue();
                continue;
            }
            AllQueue.pop_front();
            const pPlaylistItem e = Model->ReturnPlItem(q.Row);
            // Read meanwhile by the pass for the rows in view.
            if (e->fHaveTag) {
                // An entry read meanwhile counts as resolved without a read.
                ++AllResolved;
                continue;
            }
            // The job's Pass field carries AllRun, which the worker compares to drop a stopped
            // run.
            batch.push_back({AllRun, q.Row, q.Id, e->Filename(), e->fIsZip});
        }
        if (batch.empty()) break;
        ++AllBatchesOut;
        readBatchThenOnUi(std::move(batch));
    }
    // Finishing is queued rather than called, so done comes after this returns; the captured run
    // lets a stop or a newer run cancel it. With no unread entries, ReadAllUnread returns true and
    // done(true) follows, queued.
    if (AllBatchesOut == 0 && AllQueue.empty())
        QMetaObject::invokeMethod(
            this, [this, run = quint64(AllRun)] { if (AllDone && run == AllRun) finishReadAll(true); },
            Qt::QueuedConnection);
}

void TDisplayTag::readBatchThenOnUi(std::vector<TJob> batch) {
    QMetaObject::invokeMethod(
        WorkerContext,
        [this, batch = std::move(batch), gen = quint64(RemovalGen)] {
            size_t i = 0;
            for (; i < batch.size(); ++i) {
                const TJob& job = batch[i];
                // Stopped, or a row went: what is left is looked at again on the owner's side
                // before any of its files is opened.
                if (ThreadTerminated || job.Pass != AllRun || gen != RemovalGen) break;
                bool found = false;
                TTagReadResult result;
                QString readPath;
                const bool handled = readOnWorker(job, &found, &result, &readPath);
                // One reply is posted per file, so progress moves per entry.
                QMetaObject::invokeMethod(
                    this, [=, this] { allJobDone(job, handled, found, result, readPath); },
                    Qt::QueuedConnection);
            }
            // sendAllBatches never sends an empty batch, so front() is valid; the unread rest goes
            // back to allBatchEnded.
            QMetaObject::invokeMethod(
                this,
                [this, run = batch.front().Pass,
                 rest = std::vector<TJob>(batch.begin() + qsizetype(i), batch.end())] {
                    allBatchEnded(run, rest);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TDisplayTag::allJobDone(const TJob& job, bool handled, bool fileFound,
                             const TTagReadResult& result, const QString& readPath) {
    // Results of a stopped or newer run are dropped by comparing job.Pass to AllRun.
    if (!AllDone || job.Pass != AllRun || !Model) return;
    // The entry is counted whether or not its result is applied.
    ++AllResolved;
    // The row is found again from the entry's id and the row it had when the job was sent.
    const int row = Model->RowOfId(job.EntryId, job.Row);
    const pPlaylistItem e = Model->ReturnPlItem(row);
    // A file that cannot be read now keeps the name's guess; the reader of the rows in view
    // tries it again later.
    if (handled && e && e->Filename() == job.Filename && !e->fHaveTag) {
        const int32_t add = ApplyReadResult(*e, readPath, fileFound, result);
        if (add > 0) Model->AddToTotalSeconds(add);
        Model->EntryChanged(row);
        emit EntryRead(row);
    }
    if (AllProgress) AllProgress(AllResolved, AllTotal);
}

void TDisplayTag::allBatchEnded(quint64 run, const std::vector<TJob>& rest) {
    // A stale batch's end is ignored; finishReadAll has already reset AllBatchesOut.
    if (!AllDone || run != AllRun) return;
    --AllBatchesOut;
    // The rest is pushed to the front in reverse, so it keeps its order: for rows 40, 41, 42, row
    // 42 goes in first and row 40 ends up at the front.
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) AllQueue.push_front({it->EntryId, it->Row});
    // Sends the next batch, or queues the finish when nothing is left.
    sendAllBatches();
}
