// Time from connect to first audio from a private Icecast server on loopback (fed a tone by
// ffmpeg at 128 kbit/s), ours and ffmpeg's side by side in one run. Two servers: one with
// the usual 64 KB burst for new listeners (burst:1, a station on air for a while), one
// without (burst:0: only what the source sends from the moment of connecting).
//   BM_Engine/play:0    OrvStreamCreateURL on a decode channel until GetData gives the tone
//   BM_Engine/play:1    OrvStreamCreateURL + play on the null device until the first
//                       frames are mixed
//   BM_Ffmpeg/input:0   `ffmpeg -i URL -f s16le pipe:1` from the spawn to its first PCM byte
//   BM_Ffmpeg/input:1   the same told the format: -f mp3 -probesize 32 -analyzeduration 0
//                       -fflags nobuffer (the best case for ffmpeg)
//   BM_FfmpegLocalFile  the same on a local MP3 file: ffmpeg's own start, no network
//   BM_ServerFloor      a bare socket from connect to the first body byte: the server's share
// The connect_ms counter is how long OrvStreamCreateURL took.
//
// Run: build/bin/bench_netstream   (needs icecast2 and ffmpeg; waits 5 s first so the
// burst is full)

#include "Engine.h"
#include "IcecastServer.h"
#include "PulseTestServer.h" // MakeTempFolder, RunProgram

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
TIcecastServer* gIce[2] = {}; // without and with the burst
std::string gLocalMp3;

double Since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_Engine(benchmark::State& state) {
    const bool decode = state.range(0) == 0;
    const std::string url = gIce[state.range(1)]->MountUrl();
    double connect = 0;
    std::vector<int16_t> buf(4096);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const HORVCHANNEL h =
            OrvStreamCreateURL(url.c_str(), 0, decode ? ORV_STREAM_DECODE : 0, nullptr, nullptr);
        if (!h) {
            state.SkipWithError("OrvStreamCreateURL failed");
            break;
        }
        connect += Since(t0);
        if (decode) {
            // The first block with the tone in it (a stream behind the clock gives silence).
            for (bool heard = false; !heard;) {
                const uint32_t got = OrvChannelGetData(h, buf.data(), uint32_t(buf.size() * 2));
                if (got == ORV_DATA_ERROR) break;
                for (uint32_t i = 0; i < got / 2 && !heard; ++i)
                    heard = std::abs(buf[i]) > 1000;
            }
        } else {
            OrvChannelPlay(h, false);
            while (OrvChannelGetData(h, nullptr, ORV_DATA_AVAILABLE) == 0)
                std::this_thread::yield();
        }
        state.SetIterationTime(Since(t0));
        OrvStreamFree(h);
    }
    state.counters["connect_ms"] =
        benchmark::Counter(connect * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Engine)
    ->ArgNames({"play", "burst"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

// The server's own share: a bare socket from connect to the first body byte.
void BM_ServerFloor(benchmark::State& state) {
    const std::string request = "GET /live.mp3 HTTP/1.0\r\nIcy-MetaData: 1\r\n\r\n";
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(gIce[state.range(0)]->Port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string got;
        char buf[4096];
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            send(fd, request.data(), request.size(), 0) == ssize_t(request.size())) {
            pollfd p{fd, POLLIN, 0};
            // Until the header block is complete and a body byte is in.
            for (size_t end; poll(&p, 1, 10000) == 1;) {
                const ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                got.append(buf, size_t(n));
                if ((end = got.find("\r\n\r\n")) != std::string::npos && got.size() > end + 4)
                    break;
            }
        }
        const double t = Since(t0);
        close(fd);
        if (got.find("\r\n\r\n") == std::string::npos) {
            state.SkipWithError("the server sent no stream");
            break;
        }
        state.SetIterationTime(t);
    }
}
BENCHMARK(BM_ServerFloor)
    ->ArgName("burst")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

// Seconds from starting ffmpeg on `input` to the first decoded byte on its output; with
// `quick`, ffmpeg is told the format and to probe as little as it can (by default it spends
// seconds probing a stream that cannot seek).
double FfmpegFirstPcm(const std::string& input, bool quick) {
    // Built before the fork: the child of a threaded process must not allocate.
    std::vector<const char*> args{"ffmpeg", "-nostdin", "-v", "quiet"};
    if (quick)
        args.insert(args.end(), {"-f", "mp3", "-probesize", "32", "-analyzeduration", "0",
                                 "-fflags", "nobuffer"});
    args.insert(args.end(),
                {"-i", input.c_str(), "-f", "s16le", "-flush_packets", "1", "pipe:1", nullptr});
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        execvp("ffmpeg", const_cast<char* const*>(args.data()));
        _exit(127);
    }
    close(fds[1]);
    double t = -1;
    pollfd p{fds[0], POLLIN, 0};
    char byte;
    if (pid > 0 && poll(&p, 1, 10000) == 1 && read(fds[0], &byte, 1) == 1) t = Since(t0);
    close(fds[0]);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return t;
}

void RunFfmpeg(benchmark::State& state, const std::string& input, bool quick) {
    for (auto _ : state) {
        const double t = FfmpegFirstPcm(input, quick);
        if (t < 0) {
            state.SkipWithError("ffmpeg gave no audio within 10 s");
            break;
        }
        state.SetIterationTime(t);
    }
}

void BM_Ffmpeg(benchmark::State& state) {
    RunFfmpeg(state, gIce[state.range(1)]->MountUrl(), state.range(0) == 1);
}
BENCHMARK(BM_Ffmpeg)
    ->ArgNames({"input", "burst"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

void BM_FfmpegLocalFile(benchmark::State& state) {
    RunFfmpeg(state, gLocalMp3, false);
}
BENCHMARK(BM_FfmpegLocalFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string missing = TIcecastServer::Missing();
    if (!missing.empty()) {
        std::fprintf(stderr, "bench_netstream: %s\n", missing.c_str());
        return 0;
    }
    TIcecastServer ice[2];
    for (int burst = 0; burst < 2; ++burst) {
        if (!ice[burst].Start({.burst = burst == 1})) {
            std::fprintf(stderr, "bench_netstream: %s\n", ice[burst].Error().c_str());
            return 1;
        }
        gIce[burst] = &ice[burst];
    }
    const std::string dir = MakeTempFolder("orv-netbench-");
    gLocalMp3 = dir + "/tone.mp3";
    // clang-format off
    const char* const make[] = {"ffmpeg", "-v", "quiet", "-y", "-f", "lavfi", "-i",
                                "sine=frequency=600:duration=10", "-ac", "2", "-c:a", "libmp3lame",
                                "-b:a", "128k", gLocalMp3.c_str(), nullptr};
    // clang-format on
    const bool haveFile = RunProgram(make) == 0;
    std::this_thread::sleep_for(std::chrono::seconds(5)); // fill the burst buffer
    OrvInit(0, 44100, 0, nullptr);
    if (haveFile) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::fprintf(stderr, "bench_netstream: cannot make the local MP3\n");
    }
    OrvFree();
    benchmark::Shutdown();
    RemoveTree(dir);
    return haveFile ? 0 : 1;
}
