// The exported engine functions (see Engine.h).

#include "ChannelTaps.h"
#include "EngineLog.h"
#include "EngineDsp.h"
#include "EngineState.h"
#include "Fft.h"
#include "Recording.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <dlfcn.h>

namespace {

TEngine& E() {
    return TEngine::Get();
}

// Stores code with SetError and returns value unchanged, so each failure path is a single return
// statement; the template keeps the caller's own return type (bool, handle, pointer or double).
template <typename T> T Fail(int32_t code, T value) {
    SetError(code);
    return value;
}

// Sets ORV_ERROR_HANDLE for an unknown handle, so callers only test the result for null and must
// not set another error on that path.
std::shared_ptr<TChannel> FindOrFail(uint32_t handle) {
    auto ch = E().Find(handle);
    if (!ch) SetError(ORV_ERROR_HANDLE);
    return ch;
}

HORVCHANNEL AddChannel(std::unique_ptr<TDecoder> dec, uint32_t flags, const std::string& name,
                       bool music) {
    TEngine& e = E();
    auto ch = std::make_shared<TChannel>(std::move(dec), flags, name, music);
    if (!ch->DecodeOnly())
        ch->InitBuffers(std::clamp<uint32_t>(e.ConfigValue(ORV_CONFIG_BUFFER), 10, 5000));
    return e.Publish(ch); // sets the error code
}

// Runs after each failed opener. An opener that took the source out of the unique_ptr leaves it
// null, so the same file or memory range is opened again for the next opener. If reopening fails,
// src stays null and err holds the reason, which the caller checks.
void DropSource(std::unique_ptr<TByteSource>& src, bool mem, const void* file, uint64_t offset,
                uint64_t length, int32_t* err) {
    if (!src) // an opener consumed it: open again for the next one
        src = TByteSource::Open(mem, file, offset, length, err);
}

// Decode-only channels are never mixed, so transport calls on them fail with ORV_ERROR_DECODE.
bool IsPlayable(const std::shared_ptr<TChannel>& ch) {
    if (ch->DecodeOnly()) {
        SetError(ORV_ERROR_DECODE);
        return false;
    }
    return true;
}

} // namespace

ORV_API uint32_t OrvGetVersion() {
    return ORV_VERSION;
}
// Returns the code last stored by SetError; most exported functions below set it on every path,
// ORV_OK on success.
ORV_API int32_t OrvErrorGetCode() {
    return GetLastErrorCode();
}
ORV_API void OrvSetError(int32_t code) {
    SetError(code);
}

// ---------------- devices ----------------

ORV_API bool OrvGetDeviceInfo(uint32_t device, TOrvDeviceInfo* info) {
    // A null info pointer is refused before the engine is asked about the device.
    if (!info) return Fail(ORV_ERROR_ILLPARAM, false);
    return E().DeviceInfo(device, info);
}

// Device -1 means the default and becomes 1. Device 0 opens a null output. Device 1 opens the
// Pulse output with an empty sink name. Devices above 1 use their driver name from the device info
// as the sink. A freq of 0 becomes 44100, and the final rate must lie in 8000..192000. The last
// two parameters are ignored.
ORV_API bool OrvInit(int32_t device, uint32_t freq, uint32_t, void*) {
    TEngine& e = E();
    if (device == -1) device = 1;
    if (device < 0) return Fail(ORV_ERROR_DEVICE, false);
    if (freq == 0) freq = 44100;
    if (freq < 8000 || freq > 192000) return Fail(ORV_ERROR_ILLPARAM, false);
    // Checked after the arguments, so invalid arguments report ORV_ERROR_ILLPARAM or
    // ORV_ERROR_DEVICE even when already initialised, and no output is opened twice.
    if (e.Inited()) return Fail(ORV_ERROR_ALREADY, false);
    std::unique_ptr<TOutput> out;
    // Same 5..100 ms range that OrvSetConfig applies to the stored value.
    const uint32_t periodMs = std::clamp<uint32_t>(e.ConfigValue(ORV_CONFIG_UPDATEPERIOD), 5, 100);
    if (device == 0)
        out = OpenNullOutput(periodMs);
    else {
        std::string sink;
        if (device > 1) {
            TOrvDeviceInfo info{};
            if (!OrvGetDeviceInfo(uint32_t(device), &info)) return Fail(ORV_ERROR_DEVICE, false);
            sink = info.driver;
        }
        // Starts as ORV_ERROR_DEVICE so that a failed open which never writes err still reports a
        // device error.
        int32_t err = ORV_ERROR_DEVICE;
        out = OpenPulseOutput(sink, freq, periodMs, &err);
        if (!out) return Fail(err, false);
    }
    if (!e.Start(device, freq, std::move(out))) return Fail(ORV_ERROR_ALREADY, false);
    SetError(ORV_OK);
    return true;
}

ORV_API bool OrvFree() {
    TEngine& e = E();
    // Threads stop before any channel is freed, so no mixer pass runs during teardown; a false
    // from StopThreads is reported as ORV_ERROR_INIT.
    if (!e.StopThreads()) return Fail(ORV_ERROR_INIT, false);
    // Every channel, decode-only ones included, goes through the same teardown as OrvStreamFree
    // before the device is released.
    for (HORVCHANNEL h : e.ChannelHandles())
        OrvStreamFree(h);
    e.ReleaseDevice();
    SetError(ORV_OK);
    return true;
}

ORV_API bool OrvStop() {
    TEngine& e = E();
    if (!e.Inited()) return Fail(ORV_ERROR_INIT, false);
    // The whole playing list is taken at once. Each channel is only marked stopped, and
    // OrvChannelPlay rewinds such a channel only if it had reached its end.
    for (auto& ch : e.TakePlaying())
        ch->SetState(ORV_ACTIVE_STOPPED);
    SetError(ORV_OK);
    return true;
}

ORV_API bool OrvStart() {
    // There is nothing to resume here: the call only checks that the engine is initialised.
    if (!E().Inited()) return Fail(ORV_ERROR_INIT, false);
    SetError(ORV_OK);
    return true;
}

ORV_API uint32_t OrvGetDevice() {
    const int32_t device = E().Device();
    // A negative device means not initialised; the failure value is uint32_t(-1), i.e. 0xFFFFFFFF.
    if (device < 0) return Fail(ORV_ERROR_INIT, uint32_t(-1));
    SetError(ORV_OK);
    return uint32_t(device);
}

ORV_API float OrvGetCPU() {
    // Before init this returns 0 and sets no error code.
    return E().Inited() ? E().Cpu() : 0.f;
}

ORV_API bool OrvGetDeviceActivity(TOrvDeviceActivity* activity) {
    TEngine& e = E();
    if (!activity) return Fail(ORV_ERROR_ILLPARAM, false);
    if (!e.Inited()) return Fail(ORV_ERROR_INIT, false);
    activity->periods = e.MixPeriods();
    activity->asleep = e.MixAsleep();
    activity->periodMs = e.PeriodMs();
    SetError(ORV_OK);
    return true;
}

// ---------------- configuration ----------------

ORV_API bool OrvSetConfig(uint32_t option, uint32_t value) {
    // BUFFER and UPDATEPERIOD are clamped, not rejected: 3 is stored as 10 for BUFFER and as 5 for
    // UPDATEPERIOD. The network and video options are stored as given, and any other option fails.
    // In this file BUFFER is read when a channel is created and UPDATEPERIOD in OrvInit.
    switch (option) {
    case ORV_CONFIG_BUFFER:
        value = std::clamp<uint32_t>(value, 10, 5000);
        break;
    case ORV_CONFIG_UPDATEPERIOD:
        value = std::clamp<uint32_t>(value, 5, 100);
        break;
    case ORV_CONFIG_NET_TIMEOUT:
    case ORV_CONFIG_NET_PREBUF:
    case ORV_CONFIG_NET_PLAYLIST:
    case ORV_CONFIG_WMA_VIDEO:
    case ORV_CONFIG_MP4_VIDEO:
        break;
    default:
        return Fail(ORV_ERROR_ILLPARAM, false);
    }
    E().SetConfig(option, value);
    SetError(ORV_OK);
    return true;
}

ORV_API uint32_t OrvGetConfig(uint32_t option) {
    switch (option) {
    case ORV_CONFIG_BUFFER:
    case ORV_CONFIG_UPDATEPERIOD:
    case ORV_CONFIG_NET_TIMEOUT:
    case ORV_CONFIG_NET_PREBUF:
    case ORV_CONFIG_NET_PLAYLIST:
    case ORV_CONFIG_WMA_VIDEO:
    case ORV_CONFIG_MP4_VIDEO:
        SetError(ORV_OK);
        return E().ConfigValue(option);
    default:
        // Unknown options return uint32_t(-1), which a caller cannot tell from a stored value of
        // that size except by the error code.
        return Fail(ORV_ERROR_ILLPARAM, uint32_t(-1));
    }
}

ORV_API bool OrvSetConfigPtr(uint32_t option, const char* value) {
    if (option != ORV_CONFIG_NET_PROXY) return Fail(ORV_ERROR_ILLPARAM, false);
    // A null value stores an empty string.
    E().SetProxy(value ? value : "");
    SetError(ORV_OK);
    return true;
}

// ---------------- plugins ----------------

ORV_API HORVPLUGIN OrvPluginLoad(const char* file, uint32_t) {
    if (!file || !*file) return Fail(ORV_ERROR_FILEOPEN, 0u);
    // Never unmapped: freeing a plugin drops its handle, and a reload reuses the module
    // (its dependencies' constructor allocations are not orphaned on every reload).
    void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) {
        const char* why = dlerror();
        LogLine("add-on %s not loaded: %s", file, why ? why : "unknown reason");
        return Fail(ORV_ERROR_FILEOPEN, 0u);
    }
    using TGetDesc = const TOrvAddonDescriptor* (*)();
    auto get = reinterpret_cast<TGetDesc>(dlsym(lib, "OrvAddonGetDescriptor"));
    const TOrvAddonDescriptor* desc = get ? get() : nullptr;
    // Rejected when the entry point is missing, when it returns no descriptor, when the descriptor
    // has no createFile, or when the high 16 bits of its version differ from this engine's
    // generation. The log line names which case applied.
    if (!desc || (desc->version >> 16) != ORV_VERSION_GENERATION || !desc->createFile) {
        if (!get)
            LogLine("add-on %s not loaded: no OrvAddonGetDescriptor entry point", file);
        else if (!desc || !desc->createFile)
            LogLine("add-on %s not loaded: no descriptor or no opener", file);
        else
            LogLine("add-on %s not loaded: built for engine generation %04x, this is %04x", file,
                    unsigned(desc->version >> 16), unsigned(ORV_VERSION_GENERATION));
        dlclose(lib);
        return Fail(ORV_ERROR_FILEFORM, 0u);
    }
    // AddPlugin returns 0 for a module that is already registered. Closing lib then only drops the
    // extra reference this dlopen took.
    const HORVPLUGIN h = E().AddPlugin(lib, desc);
    if (!h) { // loaded already: dlopen gave the same module again
        dlclose(lib);
        return Fail(ORV_ERROR_ALREADY, 0u);
    }
    SetError(ORV_OK);
    return h;
}

ORV_API bool OrvPluginFree(HORVPLUGIN plugin) {
    TEngine& e = E();
    // TakePlugins removes and returns the entries for this handle; an empty result means the
    // handle was unknown.
    const std::vector<TPluginEntry> gone = e.TakePlugins(plugin);
    if (gone.empty()) return Fail(ORV_ERROR_HANDLE, false);
    // Channels decoded by a plugin keep its code in use: those are freed first.
    for (HORVCHANNEL h : e.ChannelHandles())
        if (auto ch = e.Find(h))
            for (auto& g : gone)
                if (ch->Plugin() == g.Handle) {
                    OrvStreamFree(h);
                    break;
                }
    // Libraries are closed only after their channels are gone; with RTLD_NODELETE the module stays
    // mapped even then.
    for (auto& g : gone)
        dlclose(g.Library);
    SetError(ORV_OK);
    return true;
}

// ---------------- stream creation ----------------

ORV_API HORVCHANNEL OrvStreamCreateFile(bool mem, const void* file, uint64_t offset,
                                        uint64_t length, uint32_t flags) {
    // Float sample output is refused for every decoder, built-in or plugin.
    if (flags & ORV_SAMPLE_FLOAT) return Fail(ORV_ERROR_FORMAT, 0u);
    // Decode channels are never mixed, so they can be created before OrvInit.
    if (!(flags & ORV_STREAM_DECODE) && !E().Inited()) return Fail(ORV_ERROR_INIT, 0u);
    int32_t err = ORV_ERROR_FILEFORM;
    std::unique_ptr<TByteSource> src = TByteSource::Open(mem, file, offset, length, &err);
    if (!src) return Fail(err, 0u);
    // Memory sources get an empty name; for files the pointer is read as a C string path.
    const std::string name = mem ? std::string() : static_cast<const char*>(file);
    int32_t last = ORV_ERROR_FILEFORM;
    using TOpener = std::unique_ptr<TDecoder> (*)(std::unique_ptr<TByteSource>&, int32_t*);
    // Openers are tried in this fixed order. An error other than FILEFORM means the data was
    // recognised but broken, and the last such error is reported if nothing opens it. For example,
    // a corrupt Vorbis file followed by an MPEG FILEFORM result yields the Vorbis error.
    for (TOpener open : {OpenSndfileDecoder, OpenVorbisDecoder, OpenMpegDecoder}) {
        int32_t e = ORV_ERROR_FILEFORM;
        auto dec = open(src, &e);
        if (dec) return AddChannel(std::move(dec), flags, name, false);
        if (e != ORV_ERROR_FILEFORM) last = e; // recognised but broken
        DropSource(src, mem, file, offset, length, &err);
        if (!src) return Fail(err, 0u);
    }
    // Then the decoder plugins, in the order they were loaded.
    for (auto& p : E().Plugins()) {
        // Plugins get the original arguments rather than src, and create and publish the channel
        // themselves. The returned channel is then tagged with the plugin so OrvPluginFree can
        // find and free it first.
        const HORVCHANNEL h = p.Desc->createFile(mem, file, offset, length, flags);
        if (h) {
            if (auto ch = E().Find(h)) ch->SetPlugin(p.Handle);
            SetError(ORV_OK);
            return h;
        }
    }
    // Plugin failures do not change last, so only built-in decoder errors are reported here.
    return Fail(last, 0u);
}

ORV_API HORVCHANNEL OrvMusicLoad(bool mem, const void* file, uint64_t offset, uint64_t length,
                                 uint32_t flags, uint32_t freq) {
    if (flags & ORV_SAMPLE_FLOAT) return Fail(ORV_ERROR_FORMAT, 0u);
    if (!(flags & ORV_MUSIC_DECODE) && !E().Inited()) return Fail(ORV_ERROR_INIT, 0u);
    int32_t err = ORV_ERROR_FILEFORM;
    std::unique_ptr<TByteSource> src = TByteSource::Open(mem, file, offset, length, &err);
    if (!src) return Fail(err, 0u);
    // Render rate for the module: the given freq, else the device's rate, else 44100 for
    // decode-only use before init.
    if (freq == 0) freq = E().Inited() ? E().Freq() : 44100;
    auto dec = OpenModuleDecoder(src, flags, freq, &err);
    if (!dec) return Fail(err, 0u);
    return AddChannel(std::move(dec), flags, mem ? std::string() : static_cast<const char*>(file),
                      true);
}

ORV_API HORVCHANNEL OrvStreamCreateProcs(uint32_t freq, uint32_t chans, uint32_t flags,
                                         const TOrvStreamProcs* procs, void* user,
                                         const char* fileName) {
    // A read callback is required; PlausibleFormat decides whether freq and chans are acceptable.
    if (!procs || !procs->read || !PlausibleFormat(freq, chans))
        return Fail(ORV_ERROR_ILLPARAM, 0u);
    if (!(flags & ORV_STREAM_DECODE) && !E().Inited()) return Fail(ORV_ERROR_INIT, 0u);
    return AddChannel(MakeProcsDecoder(freq, chans, *procs, user), flags,
                      fileName ? std::string(fileName) : std::string(), false);
}

ORV_API bool OrvStreamFree(HORVCHANNEL handle) {
    TEngine& e = E();
    // Unpublishing first makes new lookups of the handle fail, so a second free of the same handle
    // reports ORV_ERROR_HANDLE.
    std::shared_ptr<TChannel> ch = e.Unpublish(handle);
    if (!ch) return Fail(ORV_ERROR_HANDLE, false);
    // Marked stopped and taken off the playing list before syncs and DSPs are removed, so the
    // mixer no longer selects it.
    ch->SetState(ORV_ACTIVE_STOPPED);
    e.RemovePlaying(ch.get());
    ch->RemoveAllSyncs();
    // Owners of DSP procedures may free their state once the channel is gone: no pass of
    // the mixer may still be inside one.
    ch->RemoveAllDsp();
    ReleaseChannelTaps(handle);
    // Tap and recording bookkeeping are released by handle, so they run even though the handle is
    // no longer published.
    if (IsRecordChannel(handle)) RecordChannelFreed();
    // The decoder goes now, on this thread (closing files, freeing a tempo source).
    ch->TakeDecoder().reset();
    SetError(ORV_OK);
    return true;
}

ORV_API bool OrvMusicFree(HORVCHANNEL handle) {
    return OrvStreamFree(handle);
}

// ---------------- transport ----------------

ORV_API bool OrvChannelPlay(HORVCHANNEL handle, bool restart) {
    // The recording channel has its own transport and skips the checks below.
    if (IsRecordChannel(handle)) return RecordPlay();
    auto ch = FindOrFail(handle);
    if (!ch || !IsPlayable(ch)) return false;
    TEngine& e = E();
    if (!e.Inited()) return Fail(ORV_ERROR_INIT, false);
    const uint32_t st = ch->State();
    // Rewinds when asked, or when a stopped channel had played to its end, so Play after a natural
    // end starts over. A failed seek returns false without setting an error here.
    if (restart || (st == ORV_ACTIVE_STOPPED && ch->AtEnd())) {
        if (!ch->Seek(0)) return false;
    }
    // Enough for the periods a started device takes at once (its queue), decoded here so
    // that sound starts at the next tick.
    const size_t startFrames =
        std::min(ch->RingCapacity(), size_t(ch->Freq()) * (e.PeriodMs() * 5 + 10) / 1000);
    // A paused channel keeps its buffered audio, so it is refilled only on restart.
    if (st != ORV_ACTIVE_PAUSED || restart) ch->Fill(startFrames);
    ch->PlayOn(startFrames);
    // Added to the playing list before the update side is woken, so the wake finds it.
    e.AddPlaying(ch);
    e.WakeUpdate();
    SetError(ORV_OK);
    return true;
}

ORV_API bool OrvChannelPause(HORVCHANNEL handle) {
    if (IsRecordChannel(handle)) return RecordPause();
    auto ch = FindOrFail(handle);
    if (!ch || !IsPlayable(ch)) return false;
    const uint32_t st = ch->State();
    // Only playing or stalled channels pause. Pausing twice reports ORV_ERROR_ALREADY; any other
    // state reports code 24.
    if (st != ORV_ACTIVE_PLAYING && st != ORV_ACTIVE_STALLED)
        return Fail(st == ORV_ACTIVE_PAUSED ? ORV_ERROR_ALREADY : 24 /* not playing */, false);
    ch->SetState(ORV_ACTIVE_PAUSED);
    // The device's queue is dropped at once instead of playing out: the sound stops now.
    E().RequestCut();
    SetError(ORV_OK);
    return true;
}

ORV_API bool OrvChannelStop(HORVCHANNEL handle) {
    if (IsRecordChannel(handle)) return RecordStop();
    auto ch = FindOrFail(handle);
    if (!ch || !IsPlayable(ch)) return false;
    // Unlike pause, no cut is requested: the channel only leaves the playing list.
    ch->SetState(ORV_ACTIVE_STOPPED);
    E().RemovePlaying(ch.get());
    SetError(ORV_OK);
    return true;
}

ORV_API uint32_t OrvChannelIsActive(HORVCHANNEL handle) {
    if (IsRecordChannel(handle)) return RecordIsActive();
    auto ch = E().Find(handle);
    // Unknown handles report stopped without setting an error.
    if (!ch) return ORV_ACTIVE_STOPPED;
    // A decode channel counts as playing while its decoder runs.
    if (ch->DecodeOnly()) return ch->DecoderRunning() ? ORV_ACTIVE_PLAYING : ORV_ACTIVE_STOPPED;
    return ch->State();
}

// ---------------- information and positions ----------------

ORV_API bool OrvChannelGetInfo(HORVCHANNEL handle, TOrvChannelInfo* info) {
    auto ch = FindOrFail(handle);
    if (!ch) return false;
    if (!info) return Fail(ORV_ERROR_ILLPARAM, false);
    info->freq = ch->Freq();
    info->chans = ch->Chans();
    info->flags = ch->Flags();
    info->ctype = ch->CType();
    info->plugin = ch->Plugin();
    info->filename = ch->FileName().c_str();
    SetError(ORV_OK);
    return true;
}

namespace {
// The channel of a position call in byte mode (the only mode there is), or null.
std::shared_ptr<TChannel> ForBytePosition(HORVCHANNEL handle, uint32_t mode) {
    // An unknown handle leaves ORV_ERROR_HANDLE from FindOrFail; a known handle with any mode but
    // ORV_POS_BYTE sets ORV_ERROR_NOTAVAIL and yields null.
    auto ch = FindOrFail(handle);
    if (ch && mode != ORV_POS_BYTE) {
        SetError(ORV_ERROR_NOTAVAIL);
        return nullptr;
    }
    return ch;
}
} // namespace

ORV_API uint64_t OrvChannelGetLength(HORVCHANNEL handle, uint32_t mode) {
    auto ch = ForBytePosition(handle, mode);
    if (!ch) return ORV_POS_ERROR;
    const uint64_t len = ch->Length();
    // ORV_POS_ERROR from the channel means it cannot tell its length.
    if (len == ORV_POS_ERROR) return Fail(ORV_ERROR_NOTAVAIL, ORV_POS_ERROR);
    SetError(ORV_OK);
    return len;
}

ORV_API uint64_t OrvChannelGetPosition(HORVCHANNEL handle, uint32_t mode) {
    auto ch = ForBytePosition(handle, mode);
    if (!ch) return ORV_POS_ERROR;
    SetError(ORV_OK);
    // Decode channels report how far decoding has gone. A channel at its end reports its full
    // length when known. Otherwise HeardPosition works the position out from the output latency.
    if (ch->DecodeOnly()) return ch->DecodePosition();
    if (ch->AtEnd()) {
        const uint64_t len = ch->Length();
        if (len != ORV_POS_ERROR) return len;
    }
    return ch->HeardPosition(E().LatencyUs());
}

ORV_API bool OrvChannelSetPosition(HORVCHANNEL handle, uint64_t pos, uint32_t mode) {
    auto ch = ForBytePosition(handle, mode);
    if (!ch) return false;
    if (!ch->Seek(pos)) return false;
    const uint32_t st = ch->State();
    // Stopped and paused channels are only seeked, since OrvChannelPlay fills them before they
    // sound. The refill uses the same size formula as OrvChannelPlay.
    if (!ch->DecodeOnly() && (st == ORV_ACTIVE_PLAYING || st == ORV_ACTIVE_STALLED)) {
        // Refill at once so that the next period already plays the new place, and drop what
        // the device still holds of the old one.
        ch->Fill(std::min(ch->RingCapacity(),
                          size_t(ch->Freq()) * (E().PeriodMs() * 5 + 10) / 1000));
        E().RequestFlush();
        E().WakeUpdate();
    }
    SetError(ORV_OK);
    return true;
}

ORV_API double OrvChannelBytes2Seconds(HORVCHANNEL handle, uint64_t pos) {
    auto ch = FindOrFail(handle);
    if (!ch) return -1;
    // ORV_POS_ERROR is refused so that a failed position call is not converted into a time.
    if (pos == ORV_POS_ERROR) return Fail(ORV_ERROR_ILLPARAM, -1.0);
    SetError(ORV_OK);
    // Bytes divided by frequency times block align: at 44100 Hz with a block align of 4, 176400
    // bytes give 1.0 s.
    return double(pos) / (double(ch->Freq()) * ch->BlockAlign());
}

ORV_API uint64_t OrvChannelSeconds2Bytes(HORVCHANNEL handle, double seconds) {
    auto ch = FindOrFail(handle);
    if (!ch) return ORV_POS_ERROR;
    // !(seconds >= 0) also rejects NaN, which fails every comparison.
    if (!(seconds >= 0) || !std::isfinite(seconds)) return Fail(ORV_ERROR_ILLPARAM, ORV_POS_ERROR);
    SetError(ORV_OK);
    // Truncated to whole frames before multiplying, so the result is always a multiple of the
    // block align. For example, 1.5 s at 44100 Hz with align 4 is 66150 frames, i.e. 264600 bytes.
    return uint64_t(seconds * ch->Freq()) * ch->BlockAlign();
}

// ---------------- attributes ----------------

ORV_API bool OrvChannelSetAttribute(HORVCHANNEL handle, uint32_t attrib, float value) {
    auto ch = FindOrFail(handle);
    if (!ch) return false;
    if (!std::isfinite(value)) return Fail(ORV_ERROR_ILLPARAM, false);
    switch (attrib) {
    case ORV_ATTRIB_VOLUME:
        // Out-of-range values are clamped, not refused: volume to 0..10, pan to -1..1.
        ch->SetVolume(std::clamp(value, 0.f, 10.f));
        break;
    case ORV_ATTRIB_PAN:
        ch->SetPan(std::clamp(value, -1.f, 1.f));
        break;
    default: {
        // Other attributes go to the decoder. If one is accepted while the channel is audible or
        // paused, Redecode is called with the output latency so buffered audio reflects the new
        // value.
        if (!ch->SetDecoderAttribute(attrib, value)) return Fail(ORV_ERROR_ILLTYPE, false);
        const uint32_t st = ch->State();
        if (!ch->DecodeOnly() &&
            (st == ORV_ACTIVE_PLAYING || st == ORV_ACTIVE_STALLED || st == ORV_ACTIVE_PAUSED))
            ch->Redecode(E().LatencyUs());
    }
    }
    SetError(ORV_OK);
    return true;
}

ORV_API bool OrvChannelGetAttribute(HORVCHANNEL handle, uint32_t attrib, float* value) {
    auto ch = FindOrFail(handle);
    if (!ch) return false;
    if (!value) return Fail(ORV_ERROR_ILLPARAM, false);
    switch (attrib) {
    case ORV_ATTRIB_VOLUME:
        *value = ch->Volume();
        break;
    case ORV_ATTRIB_PAN:
        *value = ch->Pan();
        break;
    default:
        // The decoder decides which other attributes exist; unknown ones fail with
        // ORV_ERROR_ILLTYPE.
        if (!ch->GetDecoderAttribute(attrib, value)) return Fail(ORV_ERROR_ILLTYPE, false);
    }
    SetError(ORV_OK);
    return true;
}

// ---------------- syncs ----------------

ORV_API HORVSYNC OrvChannelSetSync(HORVCHANNEL handle, uint32_t type, uint64_t param,
                                   TOrvSyncProc proc, void* user) {
    auto ch = FindOrFail(handle);
    if (!ch) return 0;
    // Only the low 8 bits select the kind; the full type, higher bits included, is stored in Type.
    const uint32_t kind = type & 0xFF;
    if (!proc || (kind != ORV_SYNC_POS && kind != ORV_SYNC_END && kind != ORV_SYNC_META))
        return Fail(ORV_ERROR_ILLTYPE, 0u);
    auto s = std::make_shared<TSync>();
    s->Type = type;
    s->Param = param;
    s->Proc = proc;
    s->User = user;
    // The sync handle is read before s is moved into the channel.
    s->Handle = E().NewHandle();
    const HORVSYNC h = s->Handle;
    ch->AddSync(std::move(s));
    SetError(ORV_OK);
    return h;
}

ORV_API bool OrvChannelRemoveSync(HORVCHANNEL handle, HORVSYNC sync) {
    auto ch = FindOrFail(handle);
    if (!ch) return false;
    // A sync is removed only from the channel it was set on; a handle from another channel fails.
    if (!ch->RemoveSync(sync)) return Fail(ORV_ERROR_HANDLE, false);
    SetError(ORV_OK);
    return true;
}

// ---------------- data ----------------

namespace {

// Averages the channels and scales to about -1..1. A stereo frame of 16384 and 16384 gives 32768 /
// (32768 * 2) = 0.5.
void MixToMono(const int16_t* frames, size_t n, uint32_t chans, float* mono) {
    for (size_t i = 0; i < n; ++i) {
        float s = 0;
        for (uint32_t c = 0; c < chans; ++c)
            s += frames[i * chans + c];
        mono[i] = s / (32768.f * float(chans));
    }
}

// Frames for a data request: decoded now on a decode channel, heard on a playing one,
// recorded last on the recording.
int64_t TakeFrames(const std::shared_ptr<TChannel>& ch, int16_t* out, size_t frames) {
    // The recording returns its newest frames. A decode channel consumes frames from its decoder,
    // and -1 means nothing more came.
    if (IsRecordChannel(ch->Handle())) return int64_t(RecentRecordedFrames(out, frames));
    if (ch->DecodeOnly()) {
        const int64_t n = ch->Pull(out, int64_t(frames));
        if (n <= 0) {
            // END syncs are queued only when TakeDecodeEnd reports the end.
            if (ch->TakeDecodeEnd()) ch->QueueSyncs(ORV_SYNC_END, 0, 0);
            return -1;
        }
        return n;
    }
    return int64_t(ch->HeardFrames(out, frames, E().LatencyUs()));
}

} // namespace

ORV_API uint32_t OrvChannelGetData(HORVCHANNEL handle, void* buffer, uint32_t length) {
    auto ch = FindOrFail(handle);
    if (!ch) return ORV_DATA_ERROR;
    const uint32_t align = ch->BlockAlign();
    const bool recording = IsRecordChannel(handle);
    // ORV_DATA_AVAILABLE only asks for a byte count: recorded bytes, 0 for decode channels, or
    // heard frames times the block align.
    if (length == ORV_DATA_AVAILABLE) {
        SetError(ORV_OK);
        if (recording) return RecordedBytesAvailable();
        if (ch->DecodeOnly()) return 0;
        return uint32_t(ch->HeardFramesAvailable() * align);
    }
    if (!buffer) return Fail(ORV_ERROR_ILLPARAM, ORV_DATA_ERROR);
    // FFT requests are matched with the bits outside the mask ignored; the DC-removal bit is
    // passed on to Spectrum2048.
    if ((length & 0xFFFFFF9F) == ORV_DATA_FFT2048) {
        // On a decode channel these 2048 frames are consumed, so an FFT request advances decoding.
        std::vector<int16_t> frames(2048 * ch->Chans(), 0);
        const int64_t n = TakeFrames(ch, frames.data(), 2048);
        if (n < 0) return Fail(ORV_ERROR_ENDED, ORV_DATA_ERROR);
        // Too little heard yet: the newest frames go to the end, silence before them.
        std::vector<float> mono(2048, 0.f);
        // With n = 1500 frames, mono samples fill indices 548..2047 and the first 548 stay silent.
        MixToMono(frames.data(), size_t(n), ch->Chans(), mono.data() + (2048 - n));
        Spectrum2048(mono.data(), static_cast<float*>(buffer), length & ORV_DATA_FFT_REMOVEDC);
        SetError(ORV_OK);
        // 1024 floats are always returned, however few frames were available.
        return 1024 * sizeof(float);
    }
    if (length & 0x80000000) return Fail(ORV_ERROR_ILLPARAM, ORV_DATA_ERROR);
    // The two top bits are cleared, and the rest is a byte count rounded down to whole frames.
    // With align 4, a request of 10 bytes gives 2 frames, i.e. 8 bytes.
    length &= 0x3FFFFFFF;
    const size_t frames = length / align;
    if (frames == 0) return Fail(ORV_ERROR_ILLPARAM, ORV_DATA_ERROR);
    const int64_t n = TakeFrames(ch, static_cast<int16_t*>(buffer), frames);
    if (n < 0) return Fail(ORV_ERROR_ENDED, ORV_DATA_ERROR);
    // The recording feeds its taps itself; what is read here stays for the encoder.
    if (ch->DecodeOnly() && !recording) FeedChannelTaps(handle, buffer, uint32_t(n) * align);
    SetError(ORV_OK);
    return uint32_t(n) * align;
}

ORV_API uint32_t OrvChannelGetLevel(HORVCHANNEL handle) {
    auto ch = FindOrFail(handle);
    if (!ch) return ORV_LEVEL_ERROR;
    const uint32_t chans = ch->Chans();
    // A 20 ms window: Freq / 50 frames, at least 1, so 882 frames at 44100 Hz.
    const size_t frames = std::max<size_t>(ch->Freq() / 50, 1);
    std::vector<int16_t> buf(frames * chans);
    const bool recording = IsRecordChannel(handle);
    int64_t n;
    // A decode channel consumes this window from its decoder; other channels must be playing or
    // stalled.
    if (ch->DecodeOnly() && !recording)
        n = TakeFrames(ch, buf.data(), frames);
    else {
        const uint32_t st = recording ? RecordIsActive() : ch->State();
        if (st != ORV_ACTIVE_PLAYING && st != ORV_ACTIVE_STALLED)
            return Fail(24 /* not playing */, ORV_LEVEL_ERROR);
        n = TakeFrames(ch, buf.data(), frames);
    }
    if (n < 0) return Fail(ORV_ERROR_ENDED, ORV_LEVEL_ERROR);
    uint32_t l = 0, r = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int16_t* f = &buf[size_t(i) * chans];
        // Peak absolute sample per side; a mono channel uses channel 0 for both sides. A sample of
        // -32768 gives 32768, which the cap below keeps.
        l = std::max<uint32_t>(l, uint32_t(std::abs(int(f[0]))));
        r = std::max<uint32_t>(r, uint32_t(std::abs(int(f[chans > 1 ? 1 : 0]))));
    }
    SetError(ORV_OK);
    // Left peak in the low 16 bits, right peak in the high 16 bits.
    return std::min<uint32_t>(l, 32768) | (std::min<uint32_t>(r, 32768) << 16);
}

ORV_API const char* OrvChannelGetTags(HORVCHANNEL handle, uint32_t tags) {
    auto ch = FindOrFail(handle);
    if (!ch) return nullptr;
    const char* t = ch->Tags(tags);
    // A null result from the channel means those tags are not available.
    if (!t) return Fail(ORV_ERROR_NOTAVAIL, static_cast<const char*>(nullptr));
    SetError(ORV_OK);
    return t;
}

// ---------------- effects ----------------

ORV_API HORVFX OrvChannelSetFX(HORVCHANNEL handle, uint32_t type, int32_t priority) {
    auto ch = FindOrFail(handle);
    if (!ch) return 0;
    std::shared_ptr<TEffect> fx = CreateEffect(type);
    if (!fx) return Fail(ORV_ERROR_ILLTYPE, 0u);
    fx->Priority = priority;
    // Registered with the engine under the channel handle before the channel gets it. Handle is
    // read after that registration and before the move.
    E().AddEffect(handle, fx);
    const HORVFX h = fx->Handle;
    ch->AddEffect(std::move(fx));
    SetError(ORV_OK);
    return h;
}

ORV_API bool OrvChannelRemoveFX(HORVCHANNEL handle, HORVFX fxHandle) {
    auto ch = FindOrFail(handle);
    if (!ch) return false;
    // Removed from the engine registry first, so FindFx no longer reaches it. A handle from
    // another channel fails here.
    if (!E().RemoveEffect(handle, fxHandle)) return Fail(ORV_ERROR_HANDLE, false);
    ch->RemoveEffect(fxHandle);
    SetError(ORV_OK);
    return true;
}

namespace {
// DSP handles come from this counter starting at 1, so 0 remains the failure value. fetch_add
// keeps concurrent calls from getting the same handle.
std::atomic<HORVDSP> gNextDsp{1};
} // namespace

ORV_API HORVDSP OrvChannelSetDSP(HORVCHANNEL handle, TOrvDspProc proc, void* user,
                                 int32_t priority) {
    auto ch = FindOrFail(handle);
    if (!ch) return 0;
    if (!proc) return Fail(ORV_ERROR_ILLPARAM, 0u);
    const HORVDSP dsp = gNextDsp.fetch_add(1);
    ch->AddDsp(dsp, proc, user, priority);
    SetError(ORV_OK);
    return dsp;
}

ORV_API bool OrvChannelRemoveDSP(HORVCHANNEL handle, HORVDSP dsp) {
    auto ch = FindOrFail(handle);
    if (!ch) return false;
    if (!ch->RemoveDsp(dsp)) return Fail(ORV_ERROR_HANDLE, false);
    SetError(ORV_OK);
    return true;
}

namespace {
// Effects are found by their own handle alone, without the channel; an unknown handle sets
// ORV_ERROR_HANDLE.
std::shared_ptr<TEffect> FindFx(HORVFX fx) {
    auto f = E().FindEffect(fx);
    if (!f) SetError(ORV_ERROR_HANDLE);
    return f;
}
} // namespace

ORV_API bool OrvFXSetParameters(HORVFX fx, const void* params) {
    auto f = FindFx(fx);
    if (!f) return false;
    // The effect decides whether params is acceptable; a refusal is reported as
    // ORV_ERROR_ILLPARAM.
    if (!f->SetParameters(params)) return Fail(ORV_ERROR_ILLPARAM, false);
    SetError(ORV_OK);
    return true;
}

ORV_API bool OrvFXGetParameters(HORVFX fx, void* params) {
    auto f = FindFx(fx);
    if (!f) return false;
    if (!f->GetParameters(params)) return Fail(ORV_ERROR_ILLPARAM, false);
    SetError(ORV_OK);
    return true;
}

ORV_API bool OrvFXReset(HORVFX fx) {
    auto f = FindFx(fx);
    if (!f) return false;
    // Reset cannot fail once the handle is found.
    f->Reset();
    SetError(ORV_OK);
    return true;
}
