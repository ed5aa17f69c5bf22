// Plays a file on the null device the way the main window does (decode channel, tempo
// wrapper, the equaliser's ten bands, compressor, reverb and auto-gain) and prints the
// process's CPU time for the whole playback.
//
//   engine_play_cpu FILE SECONDS [TEMPO_PERCENT] [--no-fx]

#include "AddonLoader.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE SECONDS [TEMPO_PERCENT] [--no-fx]\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    const float tempo = argc > 3 && argv[3][0] != '-' ? float(std::atof(argv[3])) : 0.f;
    const bool fx = !(argc > 3 && std::strcmp(argv[argc - 1], "--no-fx") == 0);
    QCoreApplication app(argc, argv); // the add-on loader finds the program folder through it
    LoadAddons();
    if (!FxAvailable || !OrvInit(0, 44100, 0, nullptr)) return 1;
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    HORVCHANNEL h = OpenDecodeChannel(QString::fromLocal8Bit(argv[1]), 0);
    h = Addon.FX_TempoCreate(h, ORV_FX_FREESOURCE);
    if (!h) return 1;
    OrvChannelSetAttribute(h, ORV_ATTRIB_TEMPO, tempo);
    if (fx) {
        const HORVFX eq = OrvChannelSetFX(h, ORV_FX_PEAKEQ, 0);
        const float centres[10] = {30, 60, 180, 360, 600, 1000, 3000, 6000, 12000, 16000};
        for (int i = 0; i < 10; ++i) {
            TOrvPeakEqParams p{i, 2.5f, 0.f, centres[i], float((i % 5) - 2), ORV_FX_CHAN_ALL};
            OrvFXSetParameters(eq, &p);
        }
        const TOrvCompressorParams comp{2, 10, 200, -20, 3, 4};
        OrvFXSetParameters(OrvChannelSetFX(h, ORV_FX_COMPRESSOR, 0), &comp);
        const TOrvReverbParams rev{0, -6.144f, 1200, 0.1f};
        OrvFXSetParameters(OrvChannelSetFX(h, ORV_FX_REVERB, 0), &rev);
        const TOrvDampParams damp{30000, 800, 0.02f, 1, 0.5f, 0};
        OrvFXSetParameters(OrvChannelSetFX(h, ORV_FX_DAMP, 0), &damp);
    }
    OrvChannelPlay(h, false);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = CpuSeconds() - cpu0;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("{\"cpu_seconds\": %.3f, \"wall_seconds\": %.3f, \"cpu_percent\": %.2f, "
                "\"engine_cpu\": %.2f}\n",
                cpu, wall, 100 * cpu / wall, OrvGetCPU());
    OrvStreamFree(h);
    OrvFree();
    return 0;
}
