// Playlist figures: loading and saving the own format, sorting, searching, drawing and
// adding a folder.
#include "BenchEntries.h"
#include "PlaylistIO.h"
#include "PlaylistLang.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

static void BM_SaveOpl(benchmark::State& state) {
    const auto list = MakeBenchEntries(int(state.range(0)));
    QTemporaryDir dir;
    const QString file = dir.path() + "/Playlist.opl";
    for (auto _ : state) {
        auto r = WritePlaylistFile(
            file, int(list.size()), [&](int i) { return list[size_t(i)].get(); },
            sErrorSavingPlaylist);
        if (!r.Ok()) state.SkipWithError("save failed");
    }
    state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
}
BENCHMARK(BM_SaveOpl)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_LoadOplRecords(benchmark::State& state) {
    const auto list = MakeBenchEntries(int(state.range(0)));
    QTemporaryDir dir;
    const QString file = dir.path() + "/Playlist.opl";
    WritePlaylistFile(
        file, int(list.size()), [&](int i) { return list[size_t(i)].get(); }, sErrorSavingPlaylist);
    for (auto _ : state) {
        std::vector<std::unique_ptr<TPlaylistItem>> loaded;
        loaded.reserve(list.size());
        auto r = ReadPlaylistFile(
            file,
            [&](const TPlaylistItem& e) { loaded.push_back(std::make_unique<TPlaylistItem>(e)); },
            {}, SErrorLoadingPlaylist);
        if (!r.Ok() || loaded.size() != list.size()) state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_LoadOplRecords)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
