#include "ShuffleList.h"
#include "EntryNames.h"

#include <QDateTime>
#include <QThread>
#include <algorithm>
#include <numeric>

int GetRandomFromAvailableShuffles(const std::vector<pPlaylistItem>& rows, std::mt19937& rng) {
    if (rows.empty()) return -1;
    size_t open = size_t(std::count_if(rows.begin(), rows.end(),
                                       [](const TPlaylistItem* e) { return !e->fShufflePlayed; }));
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
        if (k-- == 0) {
            rows[row]->fShufflePlayed = true;
            return int(row);
        }
    }
    return -1; // not reached
}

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

QStringView textKey(const TPlaylistItem& e, int sortType) {
    switch (sortType) {
    case stArtist:
        return e.fArtist;
    case stTitle:
        return e.fTitle;
    case stAlbum:
        return e.fAlbum;
    case stGenre:
        return e.fGenre;
    case stPath:
        return e.fFilename;
    case stFileName:
        return QStringView(e.fFilename).mid(e.fFilename.lastIndexOf('/') + 1);
    case stExtension:
        return e.fExtension;
    default:
        return {};
    }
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
    return sortType >= stArtist && sortType <= stExtension;
}

} // namespace

int SortCompare(const TPlaylistItem& a, const TPlaylistItem& b, int sortType) {
    if (isTextKey(sortType))
        return CompareTextAsciiUpper(textKey(a, sortType), textKey(b, sortType));
    return CompareInt(intKey(a, sortType), intKey(b, sortType));
}

std::vector<int> ComputeReorder(const std::vector<const TPlaylistItem*>& rows, int refType,
                                int refSort, uint32_t seed, const std::atomic_bool* stop) {
    const int n = int(rows.size());
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    switch (refType) {
    case rtShuffle: {
        std::mt19937 rng(seed);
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
        if (isTextKey(refSort)) {
            // The keys are views into the entries: no string is copied while sorting.
            std::vector<QStringView> keys(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                keys[size_t(i)] = textKey(*rows[size_t(i)], refSort);
            std::sort(order.begin(), order.end(), [&](int x, int y) {
                return CompareTextAsciiUpper(keys[size_t(x)], keys[size_t(y)]) < 0;
            });
        } else if (refSort >= stLength && refSort <= stDate) {
            std::vector<int32_t> keys(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                keys[size_t(i)] = intKey(*rows[size_t(i)], refSort);
            std::sort(order.begin(), order.end(),
                      [&](int x, int y) { return keys[size_t(x)] < keys[size_t(y)]; });
        }
        break;
    default:
        break;
    }
    return stopped() ? std::vector<int>() : order;
}

TShuffle::TShuffle(int refType, int refSort, std::vector<const TPlaylistItem*> rows,
                   QObject* parent)
    : QObject(parent), Type(refType), Sort(refSort), Rows(std::move(rows)) {}

TShuffle::~TShuffle() {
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
        if (!Stop) order = ComputeReorder(Rows, Type, Sort, seed, &Stop);
        const bool completed = !Stop && order.size() == Rows.size();
        // Back to the owner's thread: only there may the rows change.
        QMetaObject::invokeMethod(
            this,
            [this, order = std::move(order), completed] {
                emit Finished(order, completed && !Stop);
                deleteLater();
            },
            Qt::QueuedConnection);
    });
    Worker->start();
}

void TShuffle::ExitThread() {
    Stop = true;
}
