// Medialib.opl of 200,000 entries: the start-up load and the closing save through the
// library's store, one search press over all rows, and removing half of them.
#include "LibraryStore.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
constexpr int Entries = 200000;

// Builds Entries rows inside one locked update; the modulo patterns repeat artists every 500 rows,
// albums every 2000, genres every 4 and years every 60, so row 2501 gets Artist 1, Album 501,
// Jazz, 1981 and track 2.
void Fill(TLibraryStore& s) {
    const QString genres[] = {"Rock", "Jazz", "Pop", "Classical"};
    TPlaylistModel* m = s.Model();
    m->StartLockedUpdate();
    for (int i = 0; i < Entries; ++i) {
        TPlaylistItem e;
        e.SetArtist(QString("Artist %1").arg(i % 500));
        e.SetTitle(QString("Title of track %1").arg(i));
        e.SetAlbum(QString("Album %1").arg(i % 2000));
        e.SetGenre(genres[i % 4]);
        e.SetYear(QString::number(1960 + i % 60));
        e.SetTrack(QString::number(i % 20 + 1));
        e.SetFilename(QString("/home/user/Music/Artist %1/Album %2/%3 - Title of track %4.mp3")
                          .arg(i % 500)
                          .arg(i % 2000)
                          .arg(i % 20 + 1)
                          .arg(i));
        e.SetExtension(".mp3");
        e.fSongLenght = 180 + i % 200;
        e.fSize = 4000000 + i;
        // Adding i gives each row a distinct date and size.
        e.fDate = 0x52000000 + i;
        e.fHaveTag = true;
        m->AddItemToListBox(e);
    }
    m->EndLockedUpdate(false);
}

// One file in one temporary folder for the whole process: BM_Load reads what BM_Save wrote, so it
// depends on BM_Save running first, as registration order gives.
QString& File() {
    static QTemporaryDir dir;
    static QString file = dir.filePath("Medialib.opl");
    return file;
}

void BM_Save(benchmark::State& state) {
    TLibraryStore s;
    Fill(s);
    for (auto _ : state) benchmark::DoNotOptimize(s.SaveDaMediaLibrary(File()).Entries);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Load(benchmark::State& state) {
    for (auto _ : state) {
        // Making and destroying the store are paused, so only LoadAtStart is timed.
        state.PauseTiming();
        auto s = std::make_unique<TLibraryStore>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(s->LoadAtStart(File(), {}));
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchNoMatch(benchmark::State& state) {
    TLibraryStore s;
    Fill(s);
    // "zzz" matches none of the generated fields, so the search goes through every row without
    // stopping early.
    for (auto _ : state) benchmark::DoNotOptimize(FindListViewItem(*s.Model(), "zzz", 8));
}
BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond)->Iterations(5);

// Remove Selected with every other row selected: 100,000 of the 200,000 rows go.
void BM_RemoveHalf(benchmark::State& state) {
    // Kept outside the loop so the previous store is replaced, and destroyed, while timing is
    // paused.
    std::unique_ptr<TLibraryStore> s;
    for (auto _ : state) {
        state.PauseTiming();
        s = std::make_unique<TLibraryStore>();
        Fill(*s);
        // Rows 0, 2, 4 and so on: 100,000 selected.
        for (int row = 0; row < Entries; row += 2) s->Model()->SetSelected(row, true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s->ClearSelected(false));
    }
}
BENCHMARK(BM_RemoveHalf)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char** argv) {
    // Offscreen, so the run needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    InitCommon();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
