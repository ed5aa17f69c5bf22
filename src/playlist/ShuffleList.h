#pragma once
// The ordering machinery of the playlist: the shuffle pick with its per-cycle flag, the
// reorder jobs (shuffle, reverse, the ten sorts) and TShuffle, the worker that computes a
// job off the UI thread and hands its one result back with a queued call.

#include "CommonProc.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <random>
#include <vector>

// The next shuffle pick: a row whose entry has not played in this cycle, chosen uniformly
// among those; when every entry has played, all flags are cleared first (a new cycle). The
// pick is marked played. -1 for an empty list.
int GetRandomFromAvailableShuffles(const std::vector<pPlaylistItem>& rows, std::mt19937& rng);

enum TReorderType { rtShuffle = 1, rtReverse = 2, rtSort = 3 };
// Sort keys, the tags of the ten "Sort By" items.
enum TSortType {
    stArtist = 1,
    stTitle,
    stAlbum,
    stGenre,
    stPath,
    stFileName,
    stExtension,
    stLength,
    stSize,
    stDate
};

// Text order of the sorts: UTF-16 code units with a-z taken as A-Z; other letters keep
// their case and code order.
int CompareTextAsciiUpper(QStringView a, QStringView b);
// Ascending comparison of two entries by a sort key; unknown keys compare equal.
int SortCompare(const TPlaylistItem& a, const TPlaylistItem& b, int sortType);

// What a job needs of the entries, copied on the entries' own thread: the worker then never
// reads an entry that the UI thread may be writing.
struct TReorderKeys {
    int Count = 0;
    std::vector<QString> Texts; // text sorts (the whole path for the file-name sort)
    std::vector<int32_t> Ints;  // length, size and date sorts
};
TReorderKeys MakeReorderKeys(const std::vector<const TPlaylistItem*>& rows, int refType,
                             int refSort);

// The new order of the rows: result[k] is the old row that moves to row k. Shuffle uses
// seed; a stop request makes the job give up and return an empty order.
std::vector<int> ComputeReorder(const TReorderKeys& keys, int refType, int refSort, uint32_t seed,
                                const std::atomic_bool* stop = nullptr);
std::vector<int> ComputeReorder(const std::vector<const TPlaylistItem*>& rows, int refType,
                                int refSort, uint32_t seed, const std::atomic_bool* stop = nullptr);

// One reorder job. Created by the playlist inside a locked update; copies the sort keys at
// once, computes the order on its own thread and delivers it through Finished, queued to
// the thread that created it. Frees itself afterwards.
class TShuffle : public QObject {
    Q_OBJECT
public:
    TShuffle(int refType, int refSort, const std::vector<const TPlaylistItem*>& rows,
             QObject* parent = nullptr);
    ~TShuffle() override;
    void Start();
    // Asks the job to stop; does not wait. A stopped job reports completed false.
    void ExitThread();
    bool ThreadTerminated() const { return Stop.load(); }
    int MyType() const { return Type; }

signals:
    void Finished(const std::vector<int>& order, bool completed);

private:
    int Type;
    int Sort;
    TReorderKeys Keys;
    std::atomic_bool Stop{false};
    QPointer<QThread> Worker;
};
