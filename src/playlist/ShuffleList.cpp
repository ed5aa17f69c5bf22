/*
 * Provides playlist ordering. A shuffle pick draws among the rows not yet played and starts a new
 * round once all have been played. The comparisons sort by a text field with ASCII case folding,
 * or by an integer field. ComputeReorder turns gathered keys into a permutation for shuffle,
 * reverse or sort. TShuffle copies the keys on the owner's thread and computes in a worker thread.
 * It posts the result back to emit Finished, then deletes itself. The shared atomic Stop lets the
 * owner abandon the work.
 */
#include "ShuffleList.h"
#include "EntryNames.h"

#include <QDateTime>
#include <QThread>
#include <algorithm>
#include <numeric>

int GetRandomFromAvailableShuffles(const std::vector<pPlaylistItem>& rows, std::mt19937& rng) {
    // An empty list gives -1.
    if (rows.empty()) return -1;
    size_t open = size_t(std::count_if(rows.begin(), rows.end(),
                                       [](const TPlaylistItem* e) { return !e->fShufflePlayed; }));
    // When every row has been played, all flags reset and the whole list is open again.
    if (open == 0) {
        for (TPlaylistItem* e : rows)
            e->fShufflePlayed = false;
        open = rows.size();
    }
    // Uniform among the unplayed rows, as drawing until one hits would be, but in bounded
    // time when only a few of a long list are left.
    size_t k = std::uniform_int_distribution<size_t>(0, open - 1)(rng);
    for (size_t row = 0; row < rows.size(); ++row) {
        if (rows[row]->fShufflePlayed) continue;
        // k counts down over unplayed rows only. Example: with rows 1 and 3 open and k = 1, row 1
        // takes k to 0 and row 3 is returned.
        if (k-- == 0) {
            rows[row]->fShufflePlayed = true;
            return int(row);
        }
    }
    return -1; // not reached
}

// Only a to z fold. Other code units compare by value, and an equal prefix puts the shorter text
// first.
int CompareTextAsciiUpper(QStringView a, QStringView b) {
    const char16_t* p = a.utf16();
    const char16_t* q = b.utf16();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = p[i], y = q[i];
        if (x == y) continue;
        if (x >= u'a' && x <= u'z') x -= 32;
        if (y >= u'a' && y <= u'z') y -= 32;
        if (x != y) return x < y ? -1 : 1;
    }
    return CompareInt(a.size(), b.size());
}

namespace {

// The field a text sort reads (only the name for the file-name sort, which compares nothing
// else of the path).
QString textField(const TPlaylistItem& e, int sortType) {
    switch (sortType) {
    case stArtist:
        return e.Artist();
    case stTitle:
        return e.Title();
    case stAlbum:
        return e.Album();
    case stGenre:
        return e.Genre();
    case stExtension:
        return e.Extension();
    case stFileName:
        return e.Name();
    default:
        return e.Filename();
    }
}

// The text a sort compares: the field, or only the name part of the path.
QStringView nameOrWhole(const QString& text, int sortType) {
    // With no slash, lastIndexOf gives -1, so the view starts at 0 and covers the whole text.
    return sortType == stFileName ? QStringView(text).mid(text.lastIndexOf('/') + 1)
                                  : QStringView(text);
}

int32_t intKey(const TPlaylistItem& e, int sortType) {
    switch (sortType) {
    case stLength:
        return e.fSongLenght;
    case stSize:
        return e.fSize;
    case stDate:
        return e.fDate;
    default:
        return 0;
    }
}

bool isTextKey(int sortType) {
    // Every other sort type compares intKey, which is 0 for all types except length, size and
    // date, so those rows compare equal.
    return sortType >= stArtist && sortType <= stExtension;
}

} // namespace

int SortCompare(const TPlaylistItem& a, const TPlaylistItem& b, int sortType) {
    if (isTextKey(sortType)) {
        const QString x = textField(a, sortType), y = textField(b, sortType);
        return CompareTextAsciiUpper(nameOrWhole(x, sortType), nameOrWhole(y, sortType));
    }
    return CompareInt(intKey(a, sortType), intKey(b, sortType));
}

TReorderKeys MakeReorderKeys(const std::vector<const TPlaylistItem*>& rows, int refType,
                             int refSort) {
    TReorderKeys keys;
    keys.Count = int(rows.size());
    // Shuffle and reverse need only the count, so no fields are read for them.
    if (refType != rtSort) return keys;
    if (isTextKey(refSort)) {
        keys.Texts.reserve(rows.size());
        // The fields are copied into QStrings here, so the computation never reads the rows
        // themselves.
        for (const TPlaylistItem* e : rows)
            keys.Texts.push_back(textField(*e, refSort));
    } else if (refSort >= stLength && refSort <= stDate) {
        keys.Ints.reserve(rows.size());
        for (const TPlaylistItem* e : rows)
            keys.Ints.push_back(intKey(*e, refSort));
    }
    return keys;
}

std::vector<int> ComputeReorder(const TReorderKeys& keys, int refType, int refSort, uint32_t seed,
                                const std::atomic_bool* stop) {
    const int n = keys.Count;
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    switch (refType) {
    case rtShuffle: {
        std::mt19937 rng(seed);
        // Fisher–Yates from the end. Stop is checked at each step, so a long shuffle can be
        // abandoned midway.
        for (int i = n - 1; i >= 0; --i) {
            if (stopped()) return {};
            std::swap(order[size_t(i)],
                      order[size_t(std::uniform_int_distribution<int>(0, i)(rng))]);
        }
        break;
    }
    case rtReverse:
        std::reverse(order.begin(), order.end());
        break;
    case rtSort:
        // When no keys were gathered, for example for a sort type outside both ranges, the order
        // stays the identity.
        if (keys.Texts.size() == size_t(n) && n > 0) {
            // Keys beside their rows: the comparisons walk one array, not two.
            std::vector<std::pair<QStringView, int>> keyed(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                keyed[size_t(i)] = {nameOrWhole(keys.Texts[size_t(i)], refSort), i};
            }
            std::sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
                return CompareTextAsciiUpper(x.first, y.first) < 0;
            });
            for (int k = 0; k < n; ++k)
                order[size_t(k)] = keyed[size_t(k)].second;
        } else if (keys.Ints.size() == size_t(n) && n > 0) {
            std::sort(order.begin(), order.end(),
                      [&](int x, int y) { return keys.Ints[size_t(x)] < keys.Ints[size_t(y)]; });
        }
        break;
    default:
        break;
    }
    // A stop at any point gives an empty vector rather than a partial order.
    return stopped() ? std::vector<int>() : order;
}

std::vector<int> ComputeReorder(const std::vector<const TPlaylistItem*>& rows, int refType,
                                int refSort, uint32_t seed, const std::atomic_bool* stop) {
    return ComputeReorder(MakeReorderKeys(rows, refType, refSort), refType, refSort, seed, stop);
}

TShuffle::TShuffle(int refType, int refSort, const std::vector<const TPlaylistItem*>& rows,
                   QObject* parent)
    : QObject(parent), Type(refType), Sort(refSort), Keys(MakeReorderKeys(rows, refType, refSort)) {
}

TShuffle::~TShuffle() {
    // Stop is set before the wait, so a running ComputeReorder returns early instead of finishing.
    Stop = true;
    if (Worker) {
        Worker->wait();
        delete Worker;
    }
}

void TShuffle::Start() {
    const uint32_t seed = std::random_device{}() ^ uint32_t(QDateTime::currentMSecsSinceEpoch());
    Worker = QThread::create([this, seed] {
        std::vector<int> order;
        if (!Stop) order = ComputeReorder(Keys, Type, Sort, seed, &Stop);
        // The result is complete only if it was not stopped and the order covers every key.
        const bool completed = !Stop && order.size() == size_t(Keys.Count);
        // Back to the owner's thread: only there may the rows change.
        QMetaObject::invokeMethod(
            this,
            [this, order = std::move(order), completed] {
                // Stop is read again on the owner's thread, so an ExitThread that comes after the
                // worker ends still reports the result as incomplete. deleteLater then runs the
                // destructor, which waits for the worker.
                emit Finished(order, completed && !Stop);
                deleteLater();
            },
            Qt::QueuedConnection);
    });
    Worker->start();
}

void TShuffle::ExitThread() {
    // The flag alone ends the work: Finished is still emitted, with completed false.
    Stop = true;
}
