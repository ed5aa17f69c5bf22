// The options window as the program has it: every window created and wired, the engine on
// its null device. Wall-clock figures use the real timer (the start-up log rounds to 10 ms).
//   BM_OptionsCreate    creating the window (start-up cost)
//   BM_OptionsShow      showing a window never shown before, painted
//   BM_OptionsReshow    hiding and showing it again, painted
//   BM_AboutWhilePlaying  the About page animating at 30 fps while a tone plays: the
//                       process's CPU over 3 s with the page shown minus 3 s with it hidden,
//                       as a share of one core (counter about_core_pct)
//   BM_SkinChange       a skin or hue change with the main window, playlist, library,
//                       equalizer, visualizer and options shown, every window repainted
#include "AddonLoader.h"
#include "AppWindows.h"
#include "CommonProc.h"
#include "Engine.h"
#include "Equalizer.h"
#include "IniFile.h"
#include "TDataModule1.h"
#include "TMain.h"
#include "TMediaLibrary.h"
#include "TMiniMain.h"
#include "TOptions.h"
#include "TPlaylist.h"
#include "TVisualizer.h"
#include "Transport.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void runEventsFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Paints whatever is pending, without waiting for timers.
void flushPaints() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// 16-bit stereo 44.1 kHz sine of the given length.
bool writeSine(const QString& path, int seconds) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    const uint32_t frames = uint32_t(44100 * seconds), bytes = frames * 4;
    QDataStream s(&f);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("RIFF", 4);
    s << uint32_t(36 + bytes);
    s.writeRawData("WAVEfmt ", 8);
    s << uint32_t(16) << uint16_t(1) << uint16_t(2) << uint32_t(44100) << uint32_t(44100 * 4)
      << uint16_t(4) << uint16_t(16);
    s.writeRawData("data", 4);
    s << bytes;
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = int16_t(8000 * std::sin(2 * M_PI * 440 * i / 44100.0) +
                               4000 * std::sin(2 * M_PI * 3000 * i / 44100.0));
        s << v << v;
    }
    return s.status() == QDataStream::Ok;
}

struct TProgram {
    QTemporaryDir dir;
    std::unique_ptr<TAppWindows> w;

    TProgram() {
        qputenv("ORVESSA_HOME", dir.path().toUtf8());
        InitCommon();
        LoadAddons();
        ConfigIni().WriteInteger("Playback", "SelectedOutput", 0); // the null device
        w = std::make_unique<TAppWindows>([](const QString&) {});
        w->DataModule1 = std::make_unique<TDataModule1>();
        w->Main = std::make_unique<TMain>(false, *w->Transport, [](const QString&) {},
                                          w->DataModule1.get());
        w->MiniMain = std::make_unique<TMiniMain>(*w->Main);
        w->Playlist = std::make_unique<TPlaylist>(QStringList{}, w->Transport.get());
        w->MediaLibrary = std::make_unique<TMediaLibrary>();
        w->Eq = std::make_unique<TEq>(*w->EqEffects);
        w->Visualizer = std::make_unique<TVisualizer>();
        w->Options = std::make_unique<TOptions>();
        w->Wire();
        for (QWidget* win : std::initializer_list<QWidget*>{w->Main.get(), w->Playlist.get(),
                                                            w->MediaLibrary.get(), w->Eq.get(),
                                                            w->Visualizer.get()})
            win->show();
        runEventsFor(300);
    }
    ~TProgram() {
        w.reset();
        UnloadAddons();
    }
};

// Made by the first benchmark, gone before the application object.
std::unique_ptr<TProgram> gProgram;

TProgram& program() {
    if (!gProgram) gProgram = std::make_unique<TProgram>();
    return *gProgram;
}

struct TPaintCounter : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++Count;
        return false;
    }
};

// Style changes Qt sends while a skin is applied: once per widget is the least it can do.
struct TStyleChangeCounter : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::StyleChange) ++Count;
        return false;
    }
};

void BM_OptionsCreate(benchmark::State& state) {
    program();
    for (auto _ : state) {
        auto options = std::make_unique<TOptions>();
        benchmark::DoNotOptimize(options.get());
        state.PauseTiming();
        options.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OptionsCreate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_OptionsShow(benchmark::State& state) {
    program();
    for (auto _ : state) {
        state.PauseTiming();
        auto options = std::make_unique<TOptions>();
        state.ResumeTiming();
        options->show();
        flushPaints();
        state.PauseTiming();
        options->hide();
        options.reset();
        flushPaints();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OptionsShow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_OptionsReshow(benchmark::State& state) {
    TOptions& options = *program().w->Options;
    options.show();
    flushPaints();
    for (auto _ : state) {
        state.PauseTiming();
        options.hide();
        flushPaints();
        state.ResumeTiming();
        options.show();
        flushPaints();
    }
    options.hide();
    flushPaints();
}
BENCHMARK(BM_OptionsReshow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_AboutWhilePlaying(benchmark::State& state) {
    TProgram& p = program();
    const QString tone = p.dir.filePath("tone.wav");
    if (!writeSine(tone, 30)) {
        state.SkipWithError("cannot write the tone");
        return;
    }
    const QByteArray path = tone.toUtf8();
    const uint32_t channel = OrvStreamCreateFile(false, path.constData(), 0, 0, 0);
    if (!channel) {
        state.SkipWithError("the engine cannot open the tone");
        return;
    }
    p.w->Transport->AdoptChannel(channel);
    TOptions& options = *p.w->Options;
    options.Sheet()->setCurrentWidget(options.findChild<QWidget*>("AboutSheet"));
    TPaintCounter frames;
    options.PaintFrameAbout->installEventFilter(&frames);
    double pct = 0;
    for (auto _ : state) {
        options.hide();
        runEventsFor(300);
        double c0 = cpuSeconds();
        runEventsFor(3000);
        const double hidden = cpuSeconds() - c0;
        options.show();
        runEventsFor(300);
        c0 = cpuSeconds();
        frames.Count = 0;
        runEventsFor(3000);
        const double shown = cpuSeconds() - c0;
        state.counters["about_fps"] = frames.Count / 3.0;
        pct = (shown - hidden) / 3.0 * 100.0;
        state.counters["hidden_core_pct"] = hidden / 3.0 * 100.0;
    }
    state.counters["about_core_pct"] = pct;
    options.hide();
    p.w->Transport->StopItem();
    flushPaints();
}
BENCHMARK(BM_AboutWhilePlaying)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_SkinChange(benchmark::State& state) {
    TProgram& p = program();
    p.w->Options->show();
    flushPaints();
    const struct {
        const char* skin;
        int hue;
    } steps[] = {{"WMP11 (internal)", 0}, {"WMP11 (internal)", 200}, {"graphite (internal)", 0},
                 {"graphite (internal)", 90}};
    size_t i = 0;
    double apply = 0, paint = 0;
    TStyleChangeCounter restyled;
    qApp->installEventFilter(&restyled);
    QElapsedTimer t;
    for (auto _ : state) {
        const auto& s = steps[i++ % std::size(steps)];
        t.start();
        p.w->DataModule1->LoadSkin(s.skin, s.hue, 0);
        apply += double(t.nsecsElapsed());
        t.start();
        flushPaints();
        paint += double(t.nsecsElapsed());
    }
    // Where the time goes: applying the skin (style sheet, polish) and painting.
    state.counters["apply_ms"] = apply / 1e6 / double(state.iterations());
    state.counters["paint_ms"] = paint / 1e6 / double(state.iterations());
    state.counters["widgets"] = double(QApplication::allWidgets().size());
    state.counters["style_changes"] = double(restyled.Count) / double(state.iterations());
    qApp->removeEventFilter(&restyled);
    // With ORVESSA_SHOTS set, every shown window after each step, to compare looks between
    // builds (prefix from ORVESSA_SHOTS_PREFIX).
    if (const QString shots = qEnvironmentVariable("ORVESSA_SHOTS"); !shots.isEmpty()) {
        const QString prefix = qEnvironmentVariable("ORVESSA_SHOTS_PREFIX", "skinbench");
        for (size_t k = 0; k < std::size(steps); ++k) {
            p.w->DataModule1->LoadSkin(steps[k].skin, steps[k].hue, 0);
            flushPaints();
            for (QWidget* win : QApplication::topLevelWidgets())
                if (win->isVisible() && !win->objectName().isEmpty())
                    win->grab().save(QString("%1/%2-%3-%4.png")
                                         .arg(shots, prefix)
                                         .arg(k)
                                         .arg(win->objectName()));
        }
    }
    p.w->Options->hide();
    flushPaints();
}
BENCHMARK(BM_SkinChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gProgram.reset();
    return 0;
}
