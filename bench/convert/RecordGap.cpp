// Two long-running checks of the recorder and the converter on the real engine, printed as
// JSON (not a Google Benchmark: each takes minutes of real time).
//
// 1. The converter turns files into MP3 on its worker while a 5 ms timer on the owner's
//    thread measures the longest time the event loop went without running it.
// 2. A tone plays through the equalizer (bands moved, pre-amp) and the tempo wrapper (+10 %)
//    into a private PulseAudio null sink; the record button's recorder records the sink's
//    monitor to MP3 with lame meanwhile. The MP3 is decoded and cut into 10 ms blocks: a
//    block far quieter than the rest is a gap, and so is a jump of the tone's phase (samples
//    lost or doubled). The recorded length is compared with the time it ran.
//
// Usage: bench_record_gap [--seconds S] [--convert-files N]   (defaults 600 and 6)

#include "AddonLoader.h"
#include "AudioFixtures.h"
#include "CommonProc.h"
#include "Converter.h"
#include "EngineEqEffects.h"
#include "EqController.h"
#include "Engine.h"
#include "PulseTestServer.h"
#include "Recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {
constexpr double ToneHz = 1000;
constexpr int Rate = 44100;

// Mono 16-bit PCM from a WAV written by ffmpeg (the data chunk found by its name).
std::vector<float> readMonoWav(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> out;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            const size_t n = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            out.resize(n);
            for (size_t i = 0; i < n; ++i) {
                int16_t s;
                std::memcpy(&s, &bytes[at + 8 + 2 * i], 2);
                out[i] = s / 32768.0f;
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

struct TGapReport {
    double seconds = 0;
    int quietBlocks = 0;   // blocks under a quarter of the median level
    int phaseJumps = 0;    // block-to-block phase steps over 0.5 rad
    double largestJump = 0; // rad
    std::vector<double> at; // seconds into the recording of the first gaps
};

TGapReport analyse(const std::vector<float>& x) {
    TGapReport r;
    r.seconds = double(x.size()) / Rate;
    const size_t block = Rate / 100;
    const size_t blocks = x.size() / block;
    std::vector<double> rms(blocks), phase(blocks);
    for (size_t b = 0; b < blocks; ++b) {
        double e = 0, i = 0, q = 0;
        for (size_t k = 0; k < block; ++k) {
            const size_t n = b * block + k;
            const double w = 2 * M_PI * ToneHz * double(n) / Rate;
            e += double(x[n]) * x[n];
            i += x[n] * std::cos(w);
            q += x[n] * std::sin(w);
        }
        rms[b] = std::sqrt(e / block);
        phase[b] = std::atan2(q, i);
    }
    // The first and last second hold the start and the end of the recording.
    const size_t from = std::min<size_t>(blocks, 100), to = blocks > 100 ? blocks - 100 : 0;
    if (to <= from) return r;
    std::vector<double> sorted(rms.begin() + long(from), rms.begin() + long(to));
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (size_t b = from; b < to; ++b) {
        const bool quiet = rms[b] < median / 4;
        if (quiet) ++r.quietBlocks;
        if (b > from) {
            double step = phase[b] - phase[b - 1];
            while (step > M_PI) step -= 2 * M_PI;
            while (step < -M_PI) step += 2 * M_PI;
            r.largestJump = std::max(r.largestJump, std::fabs(step));
            if (std::fabs(step) > 0.5) ++r.phaseJumps;
            if ((quiet || std::fabs(step) > 0.5) && r.at.size() < 20 &&
                (r.at.empty() || b / 100.0 - r.at.back() > 0.05))
                r.at.push_back(b / 100.0);
        }
    }
    return r;
}

// Runs the event loop for `ms`, or until `done`, and gives the longest pause between the
// runs of a 5 ms timer.
qint64 longestLoopGap(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QElapsedTimer clock, since;
    clock.start();
    since.start();
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.restart());
        if ((done && done()) || clock.elapsed() >= ms) loop.quit();
    });
    tick.start();
    loop.exec();
    return longest;
}

int recordTone(const std::string& dir, int seconds) {
    int monitor = -1;
    TOrvDeviceInfo info{};
    for (uint32_t d = 0; OrvRecordGetDeviceInfo(d, &info); ++d)
        if (std::string(info.driver) == std::string(TPulseTestServer::SinkName()) + ".monitor")
            monitor = int(d);
    if (monitor < 0 || !OrvRecordInit(monitor) || !OrvInit(1, Rate, 0, nullptr)) {
        std::fprintf(stderr, "no engine or no monitor input\n");
        return 1;
    }
    const std::string tone = dir + "/tone.wav";
    // Long enough for the tempo (+10 %) to keep it playing the whole time.
    if (!MakeSine(tone, ToneHz, seconds * 1.15 + 5, 0.4)) return 1;
    const HORVCHANNEL decode = OrvStreamCreateFile(false, tone.c_str(), 0, 0, ORV_STREAM_DECODE);
    const HORVCHANNEL play = decode && Addon.FX_TempoCreate
                                 ? Addon.FX_TempoCreate(decode, ORV_FX_FREESOURCE)
                                 : 0;
    if (!play) {
        std::fprintf(stderr, "no tempo wrapper\n");
        return 1;
    }
    OrvChannelSetAttribute(play, ORV_ATTRIB_TEMPO, 10);
    TEngineEqEffects effects([play] { return play; });
    TEqController eq(effects);
    eq.InitEq();
    for (int band = 0; band < EqBandCount; ++band)
        eq.SetBandPosition(band, (band % 3 - 1) * 6);
    eq.SetGainPosition(-3);
    OrvChannelPlay(play, false);
    QEventLoop().processEvents();
    longestLoopGap(nullptr, 1000); // the null sink wakes before its monitor delivers

    TRecorder rec(MakeEngineRecording());
    const std::string mp3 = dir + "/recorded.mp3";
    if (rec.Start(QString::fromStdString(mp3), TRecordFormat::Mp3) != TRecordStart::Started) {
        std::fprintf(stderr, "recording did not start\n");
        return 1;
    }
    QElapsedTimer ran;
    ran.start();
    const qint64 loopGap = longestLoopGap([&] { return rec.CheckEnded(); }, seconds * 1000);
    const bool endedEarly = rec.CheckEnded();
    rec.Stop();
    const double ranSeconds = ran.elapsed() / 1000.0;
    OrvStreamFree(play);

    const std::string wav = dir + "/recorded.wav";
    const char* ff[] = {"ffmpeg", "-v", "error", "-y", "-i", mp3.c_str(), "-ac", "1",
                        "-c:a", "pcm_s16le", wav.c_str(), nullptr};
    if (RunProgram(ff) != 0) return 1;
    const TGapReport r = analyse(readMonoWav(wav));
    QString at;
    for (double t : r.at)
        at += (at.isEmpty() ? "" : ", ") + QString::number(t, 'f', 2);
    std::printf("  \"recording\": {\"seconds_run\": %.2f, \"seconds_recorded\": %.2f, "
                "\"quiet_10ms_blocks\": %d, \"phase_jumps\": %d, \"largest_phase_step_rad\": %.3f, "
                "\"encoder_ended_early\": %s, \"longest_loop_gap_ms\": %lld, "
                "\"first_gaps_at_s\": [%s]}\n",
                ranSeconds, r.seconds, r.quietBlocks, r.phaseJumps, r.largestJump,
                endedEarly ? "true" : "false", static_cast<long long>(loopGap), qPrintable(at));
    OrvRecordFree();
    OrvFree();
    return 0;
}

int convertWhileTiming(const std::string& dir, int files) {
    QStringList sources;
    for (int i = 0; i < files; ++i) {
        const std::string f = dir + "/conv" + std::to_string(i) + ".wav";
        if (!MakeTwoTone(f, 300 + 40 * i, 2500, 60)) return 1;
        sources << QString::fromStdString(f);
    }
    TConverter conv;
    bool finished = false;
    size_t outputs = 0;
    QObject::connect(&conv, &TConverter::Finished, [&](const TConvertResult& r) {
        finished = true;
        outputs = r.Outputs.size();
        for (const TConvertFailure& f : r.Failures)
            std::fprintf(stderr, "%s: %s\n", qPrintable(f.Source), qPrintable(f.Reason));
    });
    TConvertSettings s;
    s.Format = TConvertFormat::Mp3;
    s.Dest = QString::fromStdString(dir + "/out");
    QDir().mkpath(s.Dest);
    QElapsedTimer wall;
    wall.start();
    if (!conv.Start(sources, s)) return 1;
    const qint64 gap = longestLoopGap([&] { return finished; }, 600000);
    std::printf("  \"conversion\": {\"files\": %d, \"converted\": %zu, \"seconds\": %.2f, "
                "\"longest_loop_gap_ms\": %lld},\n",
                files, outputs, wall.elapsed() / 1000.0, static_cast<long long>(gap));
    return finished && outputs == size_t(files) ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int seconds = 600, files = 6;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::max(5, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--convert-files")) files = std::max(1, std::atoi(argv[i + 1]));
    }
    InitCommon(); // the extension lists the stream factory checks
    LoadAddons();
    TPulseTestServer pa;
    if (!EncAvailable || !pa.Start()) {
        std::fprintf(stderr, "needs the encoder add-on and PulseAudio: %s\n", pa.Error().c_str());
        return 1;
    }
    const std::string dir = MakeTempFolder("orv-record-gap-");
    std::printf("{\n");
    // The converter first: it opens its sources as the command-line tool does, before the
    // recording starts the engine's output.
    int rc = convertWhileTiming(dir, files);
    if (rc == 0) rc = recordTone(dir, seconds);
    std::printf("}\n");
    RemoveTree(dir);
    return rc;
}
