// Per-frame cost of every renderer's Draw, including the copy to a target image, at the sizes
// the windows use: the main window's display panel, the about page and the visualizer.
#include "BlurRows.h"
#include "CircleScope.h"
#include "DualOscilloscope.h"
#include "Oscilloscope.h"
#include "Spectrogram.h"
#include "Spectrum.h"
#include "SpectrumAbout.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {
// Fills all 1025 bins with a slope that falls with k, scaled by a sine that moves with the frame,
// so no two iterations draw the same data; bin 0 swings between 0.1 and 0.3, and bin 20 around
// 0.1.
void FillFFT(TFFTData& f, int frame) {
    for (int k = 0; k < 1025; ++k)
        f[k] = float(0.2 / (1 + k * 0.05) * (1 + 0.5 * std::sin(frame * 0.3 + k)));
}
// Each of the 2049 words packs a left sample in its low 16 bits and a right sample in its high 16
// bits; only the first 528 carry signal, and the rest stay silent.
void FillWave(TWaveData& d, int frame) {
    for (int i = 0; i < 2049; ++i) {
        const int l = i < 528 ? int(20000 * std::sin(i * 0.05 + frame)) : 0;
        const int r = i < 528 ? int(15000 * std::cos(i * 0.07 + frame)) : 0;
        // Casting through int16_t to uint16_t keeps a negative sample inside its own half: l = -1
        // gives 0x0000FFFF instead of spreading sign bits into the right channel.
        d[i] = uint16_t(int16_t(l)) | uint32_t(uint16_t(int16_t(r))) << 16;
    }
}

// Shared loop: the target size comes from the benchmark's two arguments, and one painter stays
// open over all iterations.
template <typename R, typename Data, typename Fn>
void Run(benchmark::State& state, R& r, Data& data, void (*fill)(Data&, int), Fn draw) {
    QImage target(int(state.range(0)), int(state.range(1)), QImage::Format_RGB32);
    QPainter p(&target);
    int frame = 0;
    for (auto _ : state) {
        // Filling runs inside the timed loop, so its cost counts along with Draw.
        fill(data, frame++);
        draw(r, &p, data);
    }
}

void BM_Spectrum(benchmark::State& state) {
    TSpectrum s(int(state.range(0)), int(state.range(1)));
    TFFTData f;
    Run(state, s, f, FillFFT, [](TSpectrum& r, QPainter* p, TFFTData& d) { r.Draw(p, d, 0, 0); });
}
void BM_Spectrogram(benchmark::State& state) {
    TSpectrogram s(int(state.range(0)), int(state.range(1)));
    TFFTData f;
    Run(state, s, f, FillFFT,
        [](TSpectrogram& r, QPainter* p, TFFTData& d) { r.Draw(p, d, 0, 0, false); });
}
void BM_Oscilloscope(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    TOscilloscope s(w, h);
    s.ScopeOff = h;
    s.DrawRes = 2;
    TWaveData d;
    Run(state, s, d, FillWave,
        [h](TOscilloscope& r, QPainter* p, TWaveData& d) { r.Draw(p, d, 0, h / 2); });
}
void BM_CircleScope(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    TCircleScope s(w, h);
    s.ScopeOff = h;
    s.DrawRes = 2;
    s.ScopeRad = 22;
    TWaveData d;
    Run(state, s, d, FillWave,
        [w, h](TCircleScope& r, QPainter* p, TWaveData& d) { r.Draw(p, d, w / 2, h / 2); });
}
void BM_DualOscilloscope(benchmark::State& state) {
    TDualOscilloscope s(int(state.range(0)), int(state.range(1)));
    s.SetResize(int(state.range(0)), int(state.range(1)));
    TWaveData d;
    Run(state, s, d, FillWave,
        [](TDualOscilloscope& r, QPainter* p, TWaveData& d) { r.Draw(p, d); });
}
void BM_SpectrumAbout(benchmark::State& state) {
    TSpectrumAbout s(int(state.range(0)), int(state.range(1)));
    TFFTData f;
    Run(state, s, f, FillFFT,
        [](TSpectrumAbout& r, QPainter* p, TFFTData& d) { r.Draw(p, d, 2, 0); });
}
void BM_BlurRows(benchmark::State& state) {
    QImage img(int(state.range(0)), int(state.range(1)), QImage::Format_RGB32);
    // The image is filled only once, so every iteration after the first blurs pixels that earlier
    // calls already blurred.
    img.fill(0xFF336699);
    for (auto _ : state)
        BlurRows(img);
}

// The main window's display panel is small; 300 x 100 leaves room for larger skins.
#define PANEL_SIZES Args({150, 50})->Args({300, 100})
BENCHMARK(BM_Spectrum)->PANEL_SIZES;
BENCHMARK(BM_Spectrogram)->PANEL_SIZES;
BENCHMARK(BM_Oscilloscope)->PANEL_SIZES;
BENCHMARK(BM_CircleScope)->PANEL_SIZES;
BENCHMARK(BM_SpectrumAbout)->Args({420, 200});
BENCHMARK(BM_DualOscilloscope)->Args({640, 360})->Args({1920, 1080});
BENCHMARK(BM_BlurRows)->Args({300, 100})->Args({1920, 1080});
} // namespace

int main(int argc, char** argv) {
    // Must be set before QGuiApplication is constructed, since the platform is chosen then; the
    // offscreen platform lets this run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Takes the benchmark library's own flags out of argc and argv before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
