/*
 * Checks the playlist's building blocks that need no window. It covers TIntegerList's lookups that
 * wrap around, the shuffle pick that marks entries as played, the text and field comparisons
 * behind sorting, and the reorder computation. It ends with a reorder job that TPlaylistModel runs
 * while the event loop is pumped. Entries live in local vectors, and the functions under test work
 * on raw pointers into them. Marks written through those pointers are read back through the
 * vectors.
 */
#include "ShuffleList.h"
#include "IntegerList.h"
#include "PlaylistModel.h"
#include "TestEntries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <set>

namespace {

// Builds the list in the order given, so position i in the literal is index i in the list.
TIntegerList ListOf(std::initializer_list<int32_t> values) {
    TIntegerList l;
    for (int32_t v : values)
        l.Add(v);
    return l;
}

// The pointers point into the caller's vector, so that vector must not grow or be destroyed while
// the rows are in use.
std::vector<pPlaylistItem> PointersTo(std::vector<TPlaylistItem>& store) {
    std::vector<pPlaylistItem> rows;
    for (auto& e : store)
        rows.push_back(&e);
    return rows;
}

} // namespace

TEST(IntegerList, GetClosestIndexFindsTheNearestHitOnOneSideAndWraps) {
    struct Case {
        std::initializer_list<int32_t> hits;
        int32_t value;
        bool next;
        // Index into hits that the call should return, or -1 for an empty list.
        int want;
    } cases[] = {
        {{2, 7, 9}, 5, true, 1},  {{2, 3}, 5, true, 0},      {{2, 7, 9}, 7, true, 1},
        {{2, 7, 9}, 5, false, 0}, {{2, 7, 9}, 1, false, 2},  {{2, 7, 9}, 9, false, 2},
        {{2, 7, 9}, -1, true, 0}, {{2, 7, 9}, -1, false, 2}, {{}, 3, true, -1},
        {{4}, 100, true, 0},      {{0, 1}, 0, false, 0},
    };
    // Traces: looking forward from 5 in {2, 7, 9} finds 7 at index 1. From 5 in {2, 3} nothing
    // lies after, so it wraps to index 0. A value that is itself a hit, 7, gives its own index.
    // Looking back from 1 finds nothing before and wraps to the last index, 2.
    for (const Case& c : cases) {
        TIntegerList l = ListOf(c.hits);
        EXPECT_EQ(l.GetClosestIndex(c.value, c.next), c.want)
            << c.value << (c.next ? " next" : " previous");
    }
}

TEST(IntegerList, NextAndPreviousWrapAndFollowTheSelection) {
    TIntegerList l = ListOf({2, 7, 9});
    EXPECT_EQ(l.Next(5), 1); // not on a hit: the first at or after the selection
    // On a hit, Next moves past it: from 7 the result is index 2, which holds 9.
    EXPECT_EQ(l.Next(7), 2);
    EXPECT_EQ(l.Next(9), 0); // past the last hit: wrap to the first
    // Previous from the first hit wraps to the last index.
    EXPECT_EQ(l.Previous(2), 2);
    EXPECT_EQ(l.Previous(9), 1);
    EXPECT_EQ(l.Previous(3), 0); // moved away from the hit: the last at or before 3
    TIntegerList empty;
    EXPECT_EQ(empty.Next(0), -1);
    EXPECT_EQ(empty.Previous(0), -1);
}

TEST(IntegerList, PlainListOperations) {
    TIntegerList l = ListOf({5, 6, 5});
    // ItemIndex is set only so that Clear can be seen resetting it to -1.
    l.ItemIndex = 1;
    EXPECT_EQ(l.IndexOf(5), 0);
    // Remove gives the index of the first match it removed, leaving {6, 5}; an absent value gives
    // -1.
    EXPECT_EQ(l.Remove(5), 0);
    EXPECT_EQ(l.Remove(42), -1);
    l.Insert(0, 1);
    EXPECT_EQ(l.First(), 1);
    EXPECT_EQ(l.Last(), 5);
    // After Insert the list is {1, 6, 5}. Extract hands back the value it took out, and 0 when the
    // value is absent, unlike Remove's -1.
    EXPECT_EQ(l.Extract(6), 6);
    EXPECT_EQ(l.Extract(6), 0);
    // The list is now {1, 5}, so index 2 is past the end and GetItem throws; SetItem rejects -1
    // the same way.
    l.SetItem(1, 8);
    EXPECT_EQ(l.GetItem(1), 8);
    EXPECT_THROW(l.GetItem(2), std::out_of_range);
    EXPECT_THROW(l.SetItem(-1, 0), std::out_of_range);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.ItemIndex, -1);
    EXPECT_THROW(l.First(), std::out_of_range);
}

TEST(ShufflePick, EveryEntryOncePerCycleThenANewCycle) {
    std::vector<TPlaylistItem> store(7);
    std::vector<pPlaylistItem> rows = PointersTo(store);
    std::mt19937 rng(7);
    // Each cycle of 7 picks must reach all 7 rows once. The first pick of the second and third
    // cycles finds every row marked, so the marks are cleared before it draws.
    for (int cycle = 0; cycle < 3; ++cycle) {
        std::set<int> picked;
        for (int i = 0; i < 7; ++i)
            picked.insert(GetRandomFromAvailableShuffles(rows, rng));
        EXPECT_EQ(picked.size(), 7u) << "cycle " << cycle;
        for (auto& e : store)
            EXPECT_TRUE(e.fShufflePlayed);
    }
    // One unmarked entry left: that one is the pick.
    store[4].fShufflePlayed = false;
    EXPECT_EQ(GetRandomFromAvailableShuffles(rows, rng), 4);
    // Every entry marked: all marks are cleared first, then one is drawn and marked.
    const int pick = GetRandomFromAvailableShuffles(rows, rng);
    EXPECT_EQ(std::count_if(store.begin(), store.end(), [](auto& e) { return e.fShufflePlayed; }),
              1);
    EXPECT_TRUE(store[size_t(pick)].fShufflePlayed);
    std::vector<pPlaylistItem> none;
    EXPECT_EQ(GetRandomFromAvailableShuffles(none, rng), -1);
}

TEST(ShufflePick, DrawsUniformlyAmongTheUnplayed) {
    std::vector<TPlaylistItem> store(4);
    std::vector<pPlaylistItem> rows = PointersTo(store);
    std::mt19937 rng(11);
    int hits[4] = {};
    // Before each draw every mark is reset and only row 1 is marked again, so the three unmarked
    // rows stay equally likely. 4000 draws give about 1333 each, and 150 is the allowed spread.
    for (int i = 0; i < 4000; ++i) {
        for (auto& e : store)
            e.fShufflePlayed = false;
        store[1].fShufflePlayed = true;
        ++hits[GetRandomFromAvailableShuffles(rows, rng)];
    }
    EXPECT_EQ(hits[1], 0);
    for (int r : {0, 2, 3})
        EXPECT_NEAR(hits[r], 4000 / 3, 150) << r;
}

TEST(SortCompare, TextOrderFoldsOnlyAsciiLetters) {
    EXPECT_EQ(CompareTextAsciiUpper(u"abc", u"ABC"), 0);
    EXPECT_LT(CompareTextAsciiUpper(u"abc", u"abd"), 0);
    EXPECT_LT(CompareTextAsciiUpper(u"ab", u"abc"), 0);
    EXPECT_GT(CompareTextAsciiUpper(u"_", u"a"), 0); // "_" (0x5F) after "A" (0x41)
    EXPECT_NE(CompareTextAsciiUpper(u"é", u"É"), 0); // other letters keep their case
    EXPECT_LT(CompareTextAsciiUpper(u"Z", u"é"), 0); // and their code order

    TPlaylistItem a = MakeEntry("b", "x", "/z/a.mp3", 0), b = MakeEntry("A", "y", "/a/b.ogg", 5);
    a.fSize = 10;
    b.fSize = -3;
    const int want[] = {1, -1, 0, 0, 1, -1, -1, -1, 1, 0};
    for (int key = stArtist; key <= stDate; ++key)
        EXPECT_EQ(SortCompare(a, b, key), want[key - 1]) << "key " << key;
    // Key 11 compares these two as equal, although they differ in artist, title, file, length and
    // size.
    EXPECT_EQ(SortCompare(a, b, 11), 0);
}

TEST(Reorder, ComputedOrders) {
    // Even positions get length 100 and odd ones get 0, so rows 1 and 3 hold the zero lengths.
    std::vector<TPlaylistItem> store;
    for (const char* artist : {"b", "ABC", "c", "abc", "a"})
        store.push_back(MakeEntry(artist, "", "/m/x.mp3", int(store.size() % 2 ? 0 : 100)));
    std::vector<const TPlaylistItem*> rows;
    for (auto& e : store)
        rows.push_back(&e);
    // Reverse returns positions into the rows it was given, last first: for n = 3 that is {2, 1,
    // 0}.
    for (int n = 2; n <= 5; ++n) {
        std::vector<const TPlaylistItem*> part(rows.begin(), rows.begin() + n);
        std::vector<int> want(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            want[size_t(k)] = n - 1 - k;
        EXPECT_EQ(ComputeReorder(part, rtReverse, 0, 0), want) << n;
    }
    // Sorting by artist with ASCII folding puts "a" first. "ABC" and "abc" tie and may come in
    // either order, then "b" and "c" follow.
    auto byArtist = ComputeReorder(rows, rtSort, stArtist, 0);
    QStringList artists;
    for (int i : byArtist)
        artists << store[size_t(i)].Artist();
    EXPECT_EQ(artists.mid(0, 1), QStringList{"a"});
    EXPECT_EQ(QSet<QString>(artists.begin() + 1, artists.begin() + 3),
              (QSet<QString>{"ABC", "abc"}));
    EXPECT_EQ(artists.mid(3), (QStringList{"b", "c"}));
    auto byLength = ComputeReorder(rows, rtSort, stLength, 0);
    for (size_t k = 0; k < 2; ++k)
        EXPECT_EQ(store[size_t(byLength[k])].fSongLenght, 0) << "zero lengths first";

    // Shuffle takes a seed, 99 here, and must give a permutation of the five positions. With the
    // stop flag already set, it returns an empty vector instead of a partial order.
    auto shuffled = ComputeReorder(rows, rtShuffle, 0, 99);
    std::vector<int> sorted = shuffled;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4}));
    std::atomic_bool stop{true};
    EXPECT_TRUE(ComputeReorder(rows, rtShuffle, 0, 99, &stop).empty());
}

namespace {
// Pumps the event loop, at most 20 ms per call, until done is true or 5 s have passed. It returns
// either way, so callers check the outcome themselves.
void WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
} // namespace

TEST(Reorder, JobRunsOffTheUiThreadAndKeepsTheCurrentEntry) {
    TPlaylistModel model;
    for (const char* artist : {"d", "b", "e", "a", "c"})
        model.AddItemToListBox(MakeEntry(artist, "t", QString("/none/%1.mp3").arg(artist)));
    model.SetPlindex(2); // "e"
    const pPlaylistItem current = model.ReturnPlItem(2);
    // Row 0 is selected so the end of the job can be seen clearing the selection.
    model.SetSelected(0, true);
    int ended = 0;
    QObject::connect(&model, &TPlaylistModel::LockedUpdateEnded, [&](bool search) {
        EXPECT_TRUE(search);
        ++ended;
    });
    ASSERT_TRUE(model.StartReorder(rtSort, stArtist));
    // The job took its keys when it started; an entry written meanwhile (the transport
    // completing its tags) neither races with it nor changes its order.
    model.ReturnPlItem(0)->SetArtist("z");
    EXPECT_TRUE(model.SomethingInAction());
    EXPECT_FALSE(model.StartReorder(rtReverse)) << "one job at a time";
    EXPECT_FALSE(model.RemoveSelected()) << "locked";
    WaitFor([&] { return ended > 0; });
    ASSERT_EQ(ended, 1);
    EXPECT_FALSE(model.SomethingInAction());
    QString order;
    for (pPlaylistItem e : model.Items())
        order += e->Artist();
    // The keys taken at the start sort d, b, e, a, c into a, b, c, d, e. The entry that held "d"
    // now reads "z", which gives "abcze".
    EXPECT_EQ(order, "abcze");
    EXPECT_EQ(model.ReturnPlItem(model.Plindex()), current);
    EXPECT_EQ(model.ItemIndex(), model.Plindex());
    EXPECT_EQ(model.SelectedCount(), 0);

    // After the sort the current entry "e" is last, so reversing brings it to row 0.
    ASSERT_TRUE(model.StartReorder(rtReverse));
    WaitFor([&] { return ended > 1; });
    EXPECT_EQ(model.Plindex(), 0);
    EXPECT_EQ(model.ReturnPlItem(0), current);

    // A job stopped before its result arrives changes nothing.
    ASSERT_TRUE(model.StartReorder(rtShuffle));
    bool finished = false, completed = true;
    QObject::connect(&model, &TPlaylistModel::ReorderFinished, [&](bool c) {
        finished = true;
        completed = c;
    });
    // Ending the job's thread makes ReorderFinished report false, and the list keeps its order.
    model.MShuffleThrd()->ExitThread();
    WaitFor([&] { return finished; });
    EXPECT_FALSE(completed);
    EXPECT_EQ(model.ReturnPlItem(0), current);

    TPlaylistModel small;
    small.AddItemToListBox(MakeEntry("a", "b", "/x.mp3"));
    EXPECT_FALSE(small.StartReorder(rtShuffle)) << "fewer than two rows";
}
