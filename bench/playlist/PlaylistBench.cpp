// Playlist figures: loading and saving the own format, sorting, searching, drawing and
// adding a folder.
#include "BenchEntries.h"
#include "PlaylistIO.h"
#include "PlaylistLang.h"
#include "PlaylistModel.h"
#include "PlaylistRowPainter.h"
#include "PlaylistSearch.h"
#include "ShuffleList.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// Copies count generated rows into the model inside one locked update; the generated list itself
// is destroyed when this returns.
static void FillModel(TPlaylistModel& model, int count) {
    const auto list = MakeBenchEntries(count);
    model.StartLockedUpdate();
    for (const auto& e : list)
        model.AddItemToListBox(*e);
    model.EndLockedUpdate(false);
}

// A saved Playlist.opl of count entries in a temporary folder.
struct TBenchPlaylist {
    explicit TBenchPlaylist(int count)
        : List(MakeBenchEntries(count)), File(Dir.path() + "/Playlist.opl") {
        // The file is written once, when the object is built, outside any timed loop, so the load
        // benchmarks time only the reading.
        WritePlaylistFile(
            File, int(List.size()), [&](int i) { return List[size_t(i)].get(); },
            sErrorSavingPlaylist);
    }
    std::vector<std::unique_ptr<TPlaylistItem>> List;
    // Dir must stay declared before File: members are built in declaration order, and File's
    // initialiser reads Dir.path(). Dir also removes the folder when the object is destroyed.
    QTemporaryDir Dir;
    QString File;
};

static void BM_SaveOpl(benchmark::State& state) {
    const auto list = MakeBenchEntries(int(state.range(0)));
    QTemporaryDir dir;
    const QString file = dir.path() + "/Playlist.opl";
    // Each iteration overwrites the same file with the same rows.
    for (auto _ : state) {
        auto r = WritePlaylistFile(
            file, int(list.size()), [&](int i) { return list[size_t(i)].get(); },
            sErrorSavingPlaylist);
        if (!r.Ok()) state.SkipWithError("save failed");
    }
    // Reports the size of the last written file in megabytes: a file of 150,000,000 bytes shows as
    // 150.
    state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
}
BENCHMARK(BM_SaveOpl)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_LoadOplRecords(benchmark::State& state) {
    const TBenchPlaylist saved(int(state.range(0)));
    const QString& file = saved.File;
    const auto& list = saved.List;
    for (auto _ : state) {
        // The vector is rebuilt in every iteration. Its reserve avoids regrowth while reading, and
        // its destruction at the end of the iteration is timed as well.
        std::vector<std::unique_ptr<TPlaylistItem>> loaded;
        loaded.reserve(list.size());
        auto r = ReadPlaylistFile(
            file,
            [&](const TPlaylistItem& e) { loaded.push_back(std::make_unique<TPlaylistItem>(e)); },
            {}, SErrorLoadingPlaylist);
        // A count that differs from what was saved counts as a failure, like a read error.
        if (!r.Ok() || loaded.size() != list.size()) state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_LoadOplRecords)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The real start-up path: Playlist.opl into the list model inside a locked update.
static void BM_LoadOplIntoModel(benchmark::State& state) {
    const TBenchPlaylist saved(int(state.range(0)));
    const QString& file = saved.File;
    const auto& list = saved.List;
    for (auto _ : state) {
        // A fresh model in each iteration means every load starts from an empty list. The model's
        // construction is inside the timing.
        TPlaylistModel model;
        model.StartLockedUpdate();
        auto r = model.OpenDaPlaylist(file);
        model.EndLockedUpdate(false);
        if (!r.Ok() || model.Count() != int(list.size())) state.SkipWithError("load failed");
        state.PauseTiming(); // freeing the rows is the closing's cost, not the load's
        // After this the model holds no rows, so only its empty shell is destroyed when the
        // iteration ends.
        model.ClearPlaylist();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadOplIntoModel)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void BM_SortByArtist(benchmark::State& state) {
    auto list = MakeBenchEntries(int(state.range(0)));
    // Non-owning pointers into list: list must outlive the timed loop.
    std::vector<const TPlaylistItem*> rows;
    for (auto& e : list)
        rows.push_back(e.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeReorder(rows, rtSort, stArtist, 0));
}
BENCHMARK(BM_SortByArtist)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke in the search box: rebuild the hits and select the current one.
static void BM_SearchKeystroke(benchmark::State& state) {
    TPlaylistModel model;
    FillModel(model, int(state.range(0)));
    TPlaylistSearch search;
    // The texts are reused in a cycle: iteration 7 uses texts[7 % 5] = "bjö". Each call therefore
    // sees a different text from the one before it.
    const char* texts[] = {"b", "bj", "bjö", "björk 1", "song number 123"};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(search.SearchBoxChange(texts[i++ % 5], model));
}
BENCHMARK(BM_SearchKeystroke)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One screen of 40 rows at the end of lists of different lengths: the same cost.
static void BM_PaintViewport(benchmark::State& state) {
    TPlaylistModel model;
    FillModel(model, int(state.range(0)));
    TPlaylistRowPainter painter;
    painter.Font = QFont("DejaVu Sans", 8);
    painter.ListWidth = 500;
    painter.DisplayFormat = int(state.range(1));
    // Forty rows of 14 pixels each make an image 560 pixels high.
    QImage image(500, 14 * 40, QImage::Format_RGB32);
    // For 1000 rows this gives top = 960, so rows 960 to 999 are painted. The list needs at least
    // 40 rows.
    const int top = model.Count() - 40;
    for (auto _ : state) {
        // The painter is opened and closed once per iteration, so its setup is part of each
        // screen's cost.
        QPainter p(&image);
        for (int k = 0; k < 40; ++k) {
            const int row = top + k;
            painter.PaintRow(p, QRect(0, 14 * k, 500, 14), *model.ReturnPlItem(row), row,
                             {row == top + 3, row == top + 5, false});
        }
    }
}
// The first two cases compare list lengths and the last two compare display formats. Unlike the
// others, these cases have no UseRealTime, so they report processor time.
BENCHMARK(BM_PaintViewport)
    ->Args({1000, dfArtistTitle})
    ->Args({100000, dfArtistTitle})
    ->Args({100000, dfFullPath})
    ->Unit(benchmark::kMicrosecond);

// Adding a folder of 10,000 files (names and stamps, no tags) to the playlist.
static void BM_AddFolder(benchmark::State& state) {
    // The folder tree is built once, before the timed loop, and every file in it is empty.
    QTemporaryDir dir;
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        // With count 10000: i / 20 gives 500 album folders of 20 files each, and i / 500 gives 20
        // artist folders of 25 albums each.
        const QString sub = dir.path() + QString("/Artist %1/Album %2").arg(i / 500).arg(i / 20);
        // The album changes every 20 indexes, so the path is created only for the first file of
        // each album.
        if (i % 20 == 0) QDir().mkpath(sub);
        QFile f(sub + QString("/%1 - Track %2.mp3").arg(i % 20, 2, 10, QChar('0')).arg(i));
        // Opening for writing creates the empty file. QFile closes it when f goes out of scope.
        f.open(QIODevice::WriteOnly);
    }
    for (auto _ : state) {
        TPlaylistModel model;
        model.StartLockedUpdate();
        model.AddFolder(dir.path());
        model.EndLockedUpdate(true);
        if (model.Count() != count) state.SkipWithError("files missing");
    }
}
BENCHMARK(BM_AddFolder)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // The platform is set before QGuiApplication is constructed, so fonts and QPainter work
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    InitCommon();
    // Initialize strips the benchmark's own flags from argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
