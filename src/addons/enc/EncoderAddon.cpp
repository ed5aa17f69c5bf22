// orv_enc.so: writes a channel's samples, as its owner pulls them, to a plain WAV file or to
// the standard input of an encoder program (lame, oggenc, flac). The program is started
// without a shell, from an argument list (OrvEncode_StartArgs) or from a command line split
// here (OrvEncode_Start), so a file name can never become a command. Callers that put tags or
// file names into the arguments use the list: nothing in a value can move an argument's
// boundaries there.

#include "AddonDeclarations.h"
#include "CommandLine.h"
#include "WavWriter.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

extern char** environ;

namespace {

constexpr uint32_t kEncodePcm = 0x40;         // plain WAV written here
constexpr uint32_t kEncodeWidthMask = 0xE;    // 2: 8 bits, 4: 16, 6: 24, 8: 32
constexpr uint32_t kEncodeFloat = 0x10;       // with 8: 32-bit floating point WAV
constexpr uint32_t kEncodeAutoFree = 0x40000; // always done: the encoder ends with the channel

struct TEncoder {
    uint32_t Handle = 0;
    HORVCHANNEL Channel = 0;
    uint32_t Tap = 0;
    uint32_t Chans = 2, Freq = 44100, Width = 2;
    std::unique_ptr<TWavWriter> Wav; // plain WAV, or the WAV stream piped to the program
    int Pipe = -1;
    pid_t Child = -1;
    bool Failed = false;
    std::mutex Lock;
};

std::mutex gMutex;
std::unordered_map<uint32_t, std::shared_ptr<TEncoder>> gEncoders;
uint32_t gNext = 1;

uint32_t WidthBytes(uint32_t flags) {
    switch (flags & kEncodeWidthMask) {
    case 2:
        return 1;
    case 6:
        return 3;
    case 8:
        return 4;
    default:
        return 2;
    }
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Ends the program (closing its input lets it finish the file) or finishes the WAV file.
void Finish(TEncoder& enc) {
    std::lock_guard<std::mutex> lock(enc.Lock);
    if (enc.Wav) enc.Wav->Finish();
    enc.Wav.reset();
    if (enc.Pipe >= 0) close(enc.Pipe);
    enc.Pipe = -1;
    if (enc.Child > 0) {
        int status = 0;
        while (waitpid(enc.Child, &status, 0) < 0 && errno == EINTR) {
        }
        enc.Child = -1;
    }
}

std::shared_ptr<TEncoder> Take(uint32_t handle) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gEncoders.find(handle);
    if (it == gEncoders.end()) return nullptr;
    auto enc = it->second;
    gEncoders.erase(it);
    return enc;
}

void TapProc(HORVCHANNEL, const void* buffer, uint32_t length, void* user) {
    const uint32_t handle = uint32_t(reinterpret_cast<uintptr_t>(user));
    if (!buffer) { // the channel is being freed
        if (auto enc = Take(handle)) Finish(*enc);
        return;
    }
    std::shared_ptr<TEncoder> enc;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gEncoders.find(handle);
        if (it == gEncoders.end()) return;
        enc = it->second;
    }
    std::lock_guard<std::mutex> lock(enc->Lock);
    if (enc->Failed || !enc->Wav) return;
    if (!enc->Wav->Write(static_cast<const int16_t*>(buffer), length / 2)) enc->Failed = true;
}

// Starts the program with its standard input on a pipe; output and errors are discarded.
bool Spawn(const std::vector<std::string>& args, pid_t* child, int* pipeOut) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawnp(child, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        return false;
    }
    *pipeOut = fds[1];
    return true;
}

} // namespace

namespace {
// A WAV file (kEncodePcm: `target` is its name) or the program of `args`.
uint32_t StartEncoder(HORVCHANNEL handle, const char* target,
                      const std::vector<std::string>* args, uint32_t flags) {
    TOrvChannelInfo info{};
    if (!OrvChannelGetInfo(handle, &info)) return 0;
    auto enc = std::make_shared<TEncoder>();
    enc->Channel = handle;
    enc->Chans = info.chans;
    enc->Freq = info.freq;
    enc->Width = WidthBytes(flags);
    const bool isFloat = enc->Width == 4 && (flags & kEncodeFloat);
    if (flags & kEncodePcm) {
        if (!target || !*target) {
            OrvSetError(ORV_ERROR_ILLPARAM);
            return 0;
        }
        enc->Wav = std::make_unique<TWavWriter>();
        if (!enc->Wav->OpenFile(target, enc->Freq, enc->Chans, enc->Width, isFloat)) {
            OrvSetError(ORV_ERROR_FILEOPEN);
            return 0;
        }
    } else {
        if (!args || args->empty() || (*args)[0].empty()) {
            OrvSetError(ORV_ERROR_ILLPARAM);
            return 0;
        }
        // A program that exits early must not kill the player with SIGPIPE.
        static std::once_flag ignorePipe;
        std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });
        if (!Spawn(*args, &enc->Child, &enc->Pipe)) {
            OrvSetError(ORV_ERROR_START);
            return 0;
        }
        // The programs read a WAV stream; its sizes are left open (they cannot be patched).
        const int fd = enc->Pipe;
        enc->Wav = std::make_unique<TWavWriter>();
        enc->Wav->OpenStream([fd](const uint8_t* p, size_t n) { return WriteAll(fd, p, n); },
                             enc->Freq, enc->Chans, enc->Width, isFloat);
    }
    {
        std::lock_guard<std::mutex> lock(gMutex);
        enc->Handle = gNext++;
        if (gNext == 0) gNext = 1;
        gEncoders[enc->Handle] = enc;
    }
    enc->Tap = OrvChannelAddTap(handle, TapProc, reinterpret_cast<void*>(uintptr_t(enc->Handle)));
    if (!enc->Tap) {
        Take(enc->Handle);
        Finish(*enc);
        return 0;
    }
    (void)kEncodeAutoFree;
    OrvSetError(ORV_OK);
    return enc->Handle;
}
} // namespace

extern "C" __attribute__((visibility("default"))) uint32_t
OrvEncode_Start(HORVCHANNEL handle, const char* cmdline, uint32_t flags, void* proc, void* user) {
    (void)proc; // encoded data always goes to the file or the program, never to a callback
    (void)user;
    if (!cmdline || !*cmdline) {
        OrvSetError(ORV_ERROR_ILLPARAM);
        return 0;
    }
    if (flags & kEncodePcm) return StartEncoder(handle, cmdline, nullptr, flags);
    const std::vector<std::string> args = SplitCommandLine(cmdline);
    return StartEncoder(handle, nullptr, &args, flags);
}

// argv: the program and its arguments, ending with a null pointer. With kEncodePcm, argv[0]
// is the WAV file's name and nothing else is read.
extern "C" __attribute__((visibility("default"))) uint32_t
OrvEncode_StartArgs(HORVCHANNEL handle, const char* const* argv, uint32_t flags, void* proc,
                    void* user) {
    (void)proc;
    (void)user;
    if (!argv || !argv[0]) {
        OrvSetError(ORV_ERROR_ILLPARAM);
        return 0;
    }
    if (flags & kEncodePcm) return StartEncoder(handle, argv[0], nullptr, flags);
    std::vector<std::string> args;
    for (const char* const* a = argv; *a && args.size() < 4096; ++a)
        args.emplace_back(*a);
    return StartEncoder(handle, nullptr, &args, flags);
}

// Stops one encoder, or every encoder of a channel when given the channel's handle.
extern "C" __attribute__((visibility("default"))) bool OrvEncode_Stop(uint32_t handle) {
    std::vector<std::shared_ptr<TEncoder>> stop;
    if (auto enc = Take(handle))
        stop.push_back(enc);
    else {
        std::lock_guard<std::mutex> lock(gMutex);
        for (auto it = gEncoders.begin(); it != gEncoders.end();)
            if (it->second->Channel == handle) {
                stop.push_back(it->second);
                it = gEncoders.erase(it);
            } else
                ++it;
    }
    if (stop.empty()) {
        OrvSetError(ORV_ERROR_HANDLE);
        return false;
    }
    for (auto& enc : stop) {
        OrvChannelRemoveTap(enc->Channel, enc->Tap);
        Finish(*enc);
    }
    OrvSetError(ORV_OK);
    return true;
}

// ORV_ACTIVE_PLAYING while the encoder (of this handle, or any of this channel) can take
// data; ORV_ACTIVE_STOPPED once stopped, after a write failed or the program exited.
extern "C" __attribute__((visibility("default"))) uint32_t OrvEncode_IsActive(uint32_t handle) {
    std::vector<std::shared_ptr<TEncoder>> list;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gEncoders.find(handle);
        if (it != gEncoders.end())
            list.push_back(it->second);
        else
            for (auto& [h, enc] : gEncoders)
                if (enc->Channel == handle) list.push_back(enc);
    }
    for (auto& enc : list) {
        std::lock_guard<std::mutex> lock(enc->Lock);
        if (enc->Failed) continue;
        if (enc->Child > 0) {
            int status = 0;
            if (waitpid(enc->Child, &status, WNOHANG) == enc->Child) {
                enc->Child = -1;
                enc->Failed = true;
                continue;
            }
        }
        return ORV_ACTIVE_PLAYING;
    }
    return ORV_ACTIVE_STOPPED;
}

extern "C" __attribute__((visibility("default"))) const TOrvAddonDescriptor*
OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvEncode_Start),
                                             ORV_ADDON_ENTRY(OrvEncode_StartArgs),
                                             ORV_ADDON_ENTRY(OrvEncode_Stop),
                                             ORV_ADDON_ENTRY(OrvEncode_IsActive)};
    static const TOrvAddonDescriptor desc = OrvAddonDescribe(kOrvEncAddon, nullptr, entries);
    return &desc;
}
