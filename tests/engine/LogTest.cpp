// The engine's log: the libraries' reasons behind failing opens reach the log procedure, the
// default goes to standard error, and the procedure can be swapped while threads log.

#include "EngineTestUtil.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Collects the lines the engine logs while it lives; the default comes back afterwards.
class TLogCapture {
public:
    TLogCapture() { OrvSetLogProc(&TLogCapture::Proc, this); }
    ~TLogCapture() { OrvSetLogProc(nullptr, nullptr); }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fLines;
    }
    std::string All() {
        std::string all;
        for (const std::string& l : Lines())
            all += l + "\n";
        return all;
    }

private:
    static void Proc(const char* text, void* user) {
        auto* self = static_cast<TLogCapture*>(user);
        std::lock_guard<std::mutex> lock(self->fMutex);
        self->fLines.push_back(text);
    }
    std::mutex fMutex;
    std::vector<std::string> fLines;
};

std::string WriteBytes(const std::string& name, const std::string& bytes) {
    const std::string path = TFixtureFolder::File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string Le32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

struct TFailingOpen {
    const char* name;
    std::string path;   // what is opened (created by the case)
    int32_t error;      // the engine's code, unchanged by the log
    const char* reason; // the library's words, in the logged line
};

TEST(EngineLog, FailingOpensLogTheLibrarysReason) {
    const std::string folder = TFixtureFolder::File("a-folder.mp3");
    mkdir(folder.c_str(), 0700);
    // An Ogg page header followed by junk: vorbisfile finds no Vorbis stream in it.
    const std::string ogg = WriteBytes("broken.ogg", "OggS" + std::string(200, '\x11'));
    // A RIFF/WAVE header whose format chunk says 0 channels: sndfile refuses it.
    std::string wav = "RIFF" + Le32(36) + "WAVE" + "fmt " + Le32(16);
    wav += std::string("\x01\x00\x00\x00", 4) + Le32(44100) + Le32(0) +
           std::string("\x00\x00\x10\x00", 4);
    wav += "data" + Le32(0);
    const std::string wavPath = WriteBytes("broken.wav", wav);
    const std::vector<TFailingOpen> cases = {
        {"missing file", TFixtureFolder::File("missing.mp3"), ORV_ERROR_FILEOPEN,
         "No such file or directory"},
        {"folder", folder, ORV_ERROR_FILEOPEN, "not a regular file"},
        {"broken Ogg", ogg, ORV_ERROR_FORMAT, "not Vorbis data"},
        {"broken WAV", wavPath, ORV_ERROR_FORMAT, "Channel count is zero"},
    };
    for (const TFailingOpen& c : cases) {
        TLogCapture log;
        EXPECT_EQ(OrvStreamCreateFile(false, c.path.c_str(), 0, 0, ORV_STREAM_DECODE), 0u)
            << c.name;
        EXPECT_EQ(OrvErrorGetCode(), c.error) << c.name;
        const std::vector<std::string> lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u) << c.name << ":\n" << log.All();
        EXPECT_NE(lines[0].find(c.path), std::string::npos) << c.name << ": " << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << c.name << ": " << lines[0];
        EXPECT_EQ(lines[0].find('\n'), std::string::npos);
    }
}

TEST(EngineLog, MemoryDataIsNamedAsSuchAndKeepsTheLibrarysCode) {
    TLogCapture log;
    const std::string ogg = "OggS" + std::string(200, '\x11');
    EXPECT_EQ(OrvStreamCreateFile(true, ogg.data(), 0, ogg.size(), ORV_STREAM_DECODE), 0u);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u) << log.All();
    EXPECT_EQ(lines[0], "Ogg Vorbis data in memory: not Vorbis data (-132)"); // OV_ENOTVORBIS
}

TEST(EngineLog, AnAddonThatIsNoLibraryLogsTheLoadersReason) {
    const std::string path = WriteBytes("not-an-addon.so", "plain text, not a shared library");
    TLogCapture log;
    EXPECT_EQ(OrvPluginLoad(path.c_str(), 0), 0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_FILEOPEN);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u) << log.All();
    EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
    // dlerror's words: the file is too short or has no ELF header.
    EXPECT_TRUE(lines[0].find("ELF") != std::string::npos ||
                lines[0].find("too short") != std::string::npos)
        << lines[0];
}

TEST(EngineLog, AnAddressNobodyAnswersLogsCurlsReason) {
    // The address is local: a proxy named in the environment must not answer for it.
    setenv("no_proxy", "127.0.0.1", 1);
    TLogCapture log;
    const char* url = "http://127.0.0.1:1/stream.mp3"; // port 1: refused at once
    EXPECT_EQ(OrvStreamCreateURL(url, 0, ORV_STREAM_DECODE, nullptr, nullptr), 0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_FILEOPEN);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u) << log.All();
    EXPECT_EQ(lines[0].rfind(std::string("stream ") + url + ": ", 0), 0u) << lines[0];
    // curl's error buffer names the host and port it could not reach.
    EXPECT_NE(lines[0].find("127.0.0.1 port 1"), std::string::npos) << lines[0];
}

TEST(EngineLog, WithoutAProcedureLinesGoToStandardError) {
    OrvSetLogProc(nullptr, nullptr);
    testing::internal::CaptureStderr();
    OrvLogMessage("first part\nsecond part\n");
    OrvLogMessage(nullptr); // ignored
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Orvessa: first part second part\n");
}

// A procedure that logs again, or changes the procedure, must not hang its thread.
TEST(EngineLog, TheProcedureMayLogAndSwapItself) {
    struct TState {
        int calls = 0;
    } state;
    static TState* current = nullptr;
    current = &state;
    OrvSetLogProc(
        [](const char* text, void*) {
            ++current->calls;
            OrvLogMessage("from inside"); // goes to standard error
            OrvSetLogProc(nullptr, nullptr);
            (void)text;
        },
        nullptr);
    testing::internal::CaptureStderr();
    OrvLogMessage("outer");
    OrvLogMessage("after the swap");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(state.calls, 1);
    EXPECT_EQ(err, "Orvessa: from inside\nOrvessa: after the swap\n");
}

// Threads log while the procedure changes: every line arrives once, and once OrvSetLogProc has
// returned the previous procedure runs nowhere (its user data may go).
TEST(EngineLog, SwappingTheProcedureWhileThreadsLog) {
    struct TSink {
        std::atomic<int> lines{0};
        std::atomic<int> inside{0};
    };
    TSink a, b;
    auto proc = [](const char*, void* user) {
        auto* s = static_cast<TSink*>(user);
        ++s->inside;
        std::this_thread::sleep_for(50us);
        ++s->lines;
        --s->inside;
    };
    OrvSetLogProc(proc, &a);
    std::vector<std::thread> threads;
    constexpr int kThreads = 4, kLines = 300;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kLines; ++i)
                OrvLogMessage("line");
        });
    int overlaps = 0;
    for (int round = 0; round < 50; ++round) {
        TSink& from = round % 2 ? b : a;
        TSink& to = round % 2 ? a : b;
        OrvSetLogProc(proc, &to);
        if (from.inside.load() != 0) ++overlaps;
        std::this_thread::sleep_for(1ms);
    }
    for (auto& t : threads)
        t.join();
    OrvSetLogProc(nullptr, nullptr);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(a.lines + b.lines, kThreads * kLines);
}

} // namespace
