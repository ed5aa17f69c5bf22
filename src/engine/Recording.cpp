// Recording from a PulseAudio source on a thread of its own. The recording is a decode
// channel to the rest of the engine (so the encoder can tap it); its samples go to the data
// taps and then to the caller's callback, whose answer says whether recording goes on.

#include "Recording.h"
#include "Channel.h"
#include "ChannelTaps.h"
#include "EngineLog.h"
#include "RecordingInputKind.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TSourceInfo {
    std::string name, description;
    bool monitor = false, isDefault = false;
    uint32_t type = 0; // ORV_DEVICE_TYPE_*
};

// One shared state for the single recording the library allows. Mutex guards Sources, Names,
// Inited and Source. Channel is nonzero from OrvRecordStart until RecordChannelFreed. Thread runs
// RecordLoop, and Quit asks it to leave. State holds one of the ORV_ACTIVE_* values and is changed
// without the mutex.
struct TRecordState {
    std::mutex Mutex;
    std::vector<TSourceInfo> Sources;
    // Indexed like Sources and rebuilt only together with it, so a name handed out stays valid
    // until the next refresh of the list.
    std::vector<std::string> Names; // kept alive for TOrvDeviceInfo
    bool Inited = false;
    std::string Source; // "" = the server's default source
    // Read without the mutex: every data request asks whether its channel is the recording,
    // and the mutex may be held while the server is asked for its sources.
    std::atomic<HORVCHANNEL> Channel{0};
    std::thread Thread;
    std::atomic<bool> Quit{false};
    std::atomic<uint32_t> State{ORV_ACTIVE_STOPPED};
    // What was recorded last, for sample data, FFT and levels (the recording thread pushes).
    std::mutex HistMutex;
    // Sized by OrvRecordStart and filled by RecordLoop; read only under HistMutex.
    TFrameRing Hist;
};
// A function-local static, so the state is built on first use, and C++ makes that first
// construction thread-safe.
TRecordState& R() {
    static TRecordState r;
    return r;
}

// Uses a private blocking main loop. Once the context is ready, it sends two queries, with pending
// starting at 2. Each query's final callback lowers pending, so the function succeeds only when
// both have finished. It appends to `out` and never clears it.
bool ListSources(std::vector<TSourceInfo>* out) {
    pa_mainloop* ml = pa_mainloop_new();
    if (!ml) return false;
    pa_context* ctx = pa_context_new(pa_mainloop_get_api(ml), "Orvessa recording devices");
    bool ok = false;
    struct TList {
        std::vector<TSourceInfo>* out;
        std::string def;
        int pending;
    } st{out, {}, 2};
    if (ctx && pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        // At most 400 passes, sleeping 5 ms only when an iteration dispatched nothing, so the wait
        // is roughly two seconds at most.
        for (int i = 0; i < 400; ++i) { // bounded: a dead server must not hang the caller
            const pa_context_state_t s = pa_context_get_state(ctx);
            if (s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s)) break;
            if (pa_mainloop_iterate(ml, 0, nullptr) == 0) pa_msleep(5);
        }
        if (pa_context_get_state(ctx) == PA_CONTEXT_READY) {
            pa_operation* o1 = pa_context_get_server_info(
                ctx,
                [](pa_context*, const pa_server_info* i, void* u) {
                    auto* s = static_cast<TList*>(u);
                    // The default name is only stored here; isDefault is set after both queries
                    // end, because their answers may arrive in either order.
                    if (i && i->default_source_name) s->def = i->default_source_name;
                    --s->pending;
                },
                &st);
            pa_operation* o2 = pa_context_get_source_info_list(
                ctx,
                [](pa_context*, const pa_source_info* i, int eol, void* u) {
                    auto* s = static_cast<TList*>(u);
                    // A nonzero eol ends the list, and `i` carries no source then.
                    if (eol) {
                        --s->pending;
                        return;
                    }
                    // Port type, form factor, port name and bus are gathered; RecordingInputType
                    // takes the first of these that yields a type.
                    TSourceKindHints hints;
                    if (i->active_port) {
                        hints.portType = int(i->active_port->type);
                        if (i->active_port->name) hints.portName = i->active_port->name;
                    }
                    if (const char* f = pa_proplist_gets(i->proplist, PA_PROP_DEVICE_FORM_FACTOR))
                        hints.formFactor = f;
                    if (const char* b = pa_proplist_gets(i->proplist, PA_PROP_DEVICE_BUS))
                        hints.bus = b;
                    // monitor_of_sink is a valid index only for the monitor of a sink, which is
                    // reported as loopback.
                    s->out->push_back({i->name ? i->name : "", i->description ? i->description : "",
                                       i->monitor_of_sink != PA_INVALID_INDEX, false,
                                       RecordingInputType(hints)});
                },
                &st);
            // Same bound as the connection wait. If time runs out, pending stays above zero and
            // the result is false, but the sources that did arrive are kept.
            for (int i = 0; i < 400 && st.pending > 0; ++i)
                if (pa_mainloop_iterate(ml, 0, nullptr) == 0) pa_msleep(5);
            if (o1) pa_operation_unref(o1);
            if (o2) pa_operation_unref(o2);
            for (auto& s : *out)
                s.isDefault = s.name == st.def;
            ok = st.pending == 0;
        }
        pa_context_disconnect(ctx);
    }
    if (ctx) pa_context_unref(ctx);
    pa_mainloop_free(ml);
    return ok;
}

int64_t NoRead(void*, int16_t*, int64_t) {
    // Zero bytes, each time.
    return 0; // the owner never pulls a recording: it arrives through the callback
}
uint64_t NoLength(void*) {
    // A recording has no known length.
    return ORV_POS_ERROR;
}
// Only read and length are supplied, and every other slot stays null.
const TOrvStreamProcs kRecordProcs = {ORV_CTYPE_STREAM_CUSTOM,
                                      NoRead,
                                      nullptr,
                                      NoLength,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};

// Runs on r.Thread and owns `pa`, freeing it on every exit. pa_simple_read blocks until a whole 20
// ms block arrives. For example, at 44100 Hz stereo that is 882 frames, 1764 samples and 3528
// bytes per read.
void RecordLoop(pa_simple* pa, HORVCHANNEL handle, uint32_t chans, uint32_t freq,
                TOrvRecordProc proc, void* user) {
    TRecordState& r = R();
    const size_t frames = freq / 50; // 20 ms blocks
    std::vector<int16_t> buf(frames * chans);
    std::vector<uint64_t> pos(frames);
    uint64_t recorded = 0; // bytes
    // The loop ends on Quit, on a read error, or when the callback says no; the last two also set
    // State to stopped.
    while (!r.Quit) {
        int err = 0;
        if (pa_simple_read(pa, buf.data(), buf.size() * 2, &err) < 0) {
            LogLine("recording stopped: %s", pa_strerror(err));
            r.State = ORV_ACTIVE_STOPPED;
            break;
        }
        // A paused recording still reads each block and drops it, and `recorded` does not advance,
        // so positions count kept bytes only.
        if (r.State != ORV_ACTIVE_PLAYING) continue; // paused: what arrives is dropped
        const uint32_t bytes = uint32_t(buf.size() * 2);
        // Byte position of each frame. At 44100 Hz stereo the second block's frame 0 is at 3528,
        // and its frame 1 is at 3532.
        for (size_t i = 0; i < frames; ++i)
            pos[i] = recorded + i * chans * 2;
        recorded += bytes;
        {
            std::lock_guard<std::mutex> lock(r.HistMutex);
            r.Hist.Push(buf.data(), pos.data(), frames);
        }
        // The taps see the block before the callback, which may end the recording.
        FeedChannelTaps(handle, buf.data(), bytes);
        // With no callback, recording goes on until it is stopped or its channel freed.
        if (proc && !proc(handle, buf.data(), bytes, user)) {
            r.State = ORV_ACTIVE_STOPPED;
            break;
        }
    }
    pa_simple_free(pa);
}

// Leaves Quit true when called on the recording thread, and OrvRecordStart clears it for the next
// thread.
void JoinThread() {
    TRecordState& r = R();
    r.Quit = true;
    if (!r.Thread.joinable() || r.Thread.get_id() == std::this_thread::get_id())
        return; // from the callback: the loop ends by itself
    r.Thread.join();
    r.Quit = false;
}

} // namespace

// Device 0, or an empty cache, asks the server again, so enumerating from 0 sees the current
// sources. The strings handed out live in r.Names and r.Sources until the next refresh. A null
// info reports ORV_ERROR_ILLPARAM, and an index past the list reports ORV_ERROR_DEVICE.
ORV_API bool OrvRecordGetDeviceInfo(uint32_t device, TOrvDeviceInfo* info) {
    TRecordState& r = R();
    std::lock_guard<std::mutex> lock(r.Mutex);
    if (device == 0 || r.Sources.empty()) {
        r.Sources.clear();
        ListSources(&r.Sources);
        r.Names.clear();
        for (const auto& s : r.Sources)
            r.Names.push_back(s.description.empty() ? s.name : s.description);
    }
    if (!info || device >= r.Sources.size()) {
        OrvSetError(info ? ORV_ERROR_DEVICE : ORV_ERROR_ILLPARAM);
        return false;
    }
    const TSourceInfo& s = r.Sources[device];
    info->name = r.Names[device].c_str();
    info->driver = s.name.c_str();
    // INIT marks the source chosen at init while inited. After init with a negative device, Source
    // is empty, so a listed source with a name never matches.
    info->flags = s.type | ORV_DEVICE_ENABLED | (s.isDefault ? ORV_DEVICE_DEFAULT : 0) |
                  (s.monitor ? ORV_DEVICE_LOOPBACK : 0) |
                  (r.Inited && r.Source == s.name ? ORV_DEVICE_INIT : 0);
    OrvSetError(ORV_OK);
    return true;
}

// Only remembers which source to use; nothing connects until OrvRecordStart. A negative device
// means the server's default. Otherwise the device indexes the cached list, which is fetched once
// if empty.
ORV_API bool OrvRecordInit(int32_t device) {
    TRecordState& r = R();
    std::lock_guard<std::mutex> lock(r.Mutex);
    if (r.Inited) {
        OrvSetError(ORV_ERROR_ALREADY);
        return false;
    }
    if (device >= 0) {
        if (r.Sources.empty()) ListSources(&r.Sources);
        if (size_t(device) >= r.Sources.size()) {
            OrvSetError(ORV_ERROR_DEVICE);
            return false;
        }
        r.Source = r.Sources[size_t(device)].name;
    } else
        r.Source.clear();
    r.Inited = true;
    OrvSetError(ORV_OK);
    return true;
}

ORV_API bool OrvRecordFree() {
    TRecordState& r = R();
    HORVCHANNEL ch;
    {
        std::lock_guard<std::mutex> lock(r.Mutex);
        if (!r.Inited) {
            OrvSetError(ORV_ERROR_INIT);
            return false;
        }
        // The mutex is let go before OrvStreamFree, because RecordChannelFreed locks r.Mutex, and
        // a free that reaches it while this thread holds the lock would block forever.
        ch = r.Channel;
    }
    if (ch) OrvStreamFree(ch);
    std::lock_guard<std::mutex> lock(r.Mutex);
    r.Inited = false;
    OrvSetError(ORV_OK);
    return true;
}

ORV_API HORVCHANNEL OrvRecordStart(uint32_t freq, uint32_t chans, uint32_t flags,
                                   TOrvRecordProc proc, void* user) {
    TRecordState& r = R();
    // This is reached after a channel was freed from inside the callback. There JoinThread
    // returned without joining, so the finished thread is joined here. Assigning to a joinable
    // std::thread would call std::terminate.
    if (!r.Channel && r.Thread.joinable() && r.Thread.get_id() != std::this_thread::get_id())
        r.Thread.join(); // a recording that ended inside its callback
    std::unique_lock<std::mutex> lock(r.Mutex);
    if (!r.Inited) {
        OrvSetError(ORV_ERROR_INIT);
        return 0;
    }
    if (r.Channel) {
        OrvSetError(ORV_ERROR_ALREADY);
        return 0;
    }
    if (freq < 1000 || freq > 192000 || chans < 1 || chans > 2) {
        OrvSetError(ORV_ERROR_FORMAT);
        return 0;
    }
    const pa_sample_spec format{PA_SAMPLE_S16LE, freq, uint8_t(chans)};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // One 20 ms fragment, the block RecordLoop reads. For example, at 48000 Hz stereo: 960 × 2 × 2
    // = 3840 bytes.
    attr.fragsize = freq / 50 * chans * 2;
    int err = 0;
    pa_simple* pa = pa_simple_new(nullptr, "Orvessa", PA_STREAM_RECORD,
                                  r.Source.empty() ? nullptr : r.Source.c_str(), "Recording",
                                  &format, nullptr, &attr, &err);
    if (!pa) {
        LogLine("recording from %s: %s", r.Source.empty() ? "the default source" : r.Source.c_str(),
                pa_strerror(err));
        OrvSetError(ORV_ERROR_DEVICE);
        return 0;
    }
    const HORVCHANNEL h =
        OrvStreamCreateProcs(freq, chans, ORV_STREAM_DECODE, &kRecordProcs, nullptr, nullptr);
    // The thread never starts in this case, so the connection is freed here.
    if (!h) {
        pa_simple_free(pa);
        return 0;
    }
    {
        std::lock_guard<std::mutex> hist(r.HistMutex);
        // max(freq, 8192) frames: one second from 8192 Hz up, and 8192 frames (8.192 s) at 1000
        // Hz.
        r.Hist.Init(std::max<size_t>(freq, 8192), chans); // one second
    }
    // Channel, Quit and State are set before the thread starts, so its first pass sees them.
    r.Channel = h;
    r.Quit = false;
    r.State = (flags & ORV_RECORD_PAUSE) ? ORV_ACTIVE_PAUSED : ORV_ACTIVE_PLAYING;
    r.Thread = std::thread(RecordLoop, pa, h, chans, freq, proc, user);
    OrvSetError(ORV_OK);
    return h;
}

bool IsRecordChannel(HORVCHANNEL handle) {
    return handle && handle == R().Channel;
}
bool RecordPlay() {
    uint32_t expected = ORV_ACTIVE_PAUSED;
    // A failed exchange loads the current state into `expected`, so a recording that is already
    // playing also counts as success.
    if (R().State.compare_exchange_strong(expected, ORV_ACTIVE_PLAYING) ||
        expected == ORV_ACTIVE_PLAYING) {
        OrvSetError(ORV_OK);
        return true;
    }
    OrvSetError(ORV_ERROR_ENDED); // stopped: a new recording needs a new start
    return false;
}
bool RecordPause() {
    uint32_t expected = ORV_ACTIVE_PLAYING;
    const bool ok = R().State.compare_exchange_strong(expected, ORV_ACTIVE_PAUSED);
    // A paused recording reports ORV_ERROR_ALREADY; a stopped one gets the other code.
    OrvSetError(ok ? ORV_OK : (expected == ORV_ACTIVE_PAUSED ? ORV_ERROR_ALREADY : 24));
    return ok;
}
bool RecordStop() {
    R().State = ORV_ACTIVE_STOPPED;
    // From another thread this returns only after the block being read finishes, up to about 20
    // ms; from the callback it returns at once.
    JoinThread();
    OrvSetError(ORV_OK);
    return true;
}
uint32_t RecordIsActive() {
    return R().State;
}
void RecordChannelFreed() {
    TRecordState& r = R();
    r.State = ORV_ACTIVE_STOPPED;
    JoinThread();
    std::lock_guard<std::mutex> lock(r.Mutex);
    // Cleared only after the join, so IsRecordChannel stays true while the thread may still feed
    // the taps.
    r.Channel = 0;
}

size_t RecentRecordedFrames(int16_t* out, size_t frames) {
    TRecordState& r = R();
    std::lock_guard<std::mutex> lock(r.HistMutex);
    // The newest n frames, oldest first: with 1000 held and 256 asked for, ring indices 744 to 999
    // are copied.
    const size_t n = std::min(frames, r.Hist.Count);
    for (size_t i = 0; i < n; ++i)
        std::memcpy(out + i * r.Hist.Chans, r.Hist.FrameAt(r.Hist.Count - n + i),
                    r.Hist.Chans * sizeof(int16_t));
    return n;
}
uint32_t RecordedBytesAvailable() {
    TRecordState& r = R();
    std::lock_guard<std::mutex> lock(r.HistMutex);
    // Count × Chans × 2 bytes, so one second of 48000 Hz stereo gives 192000.
    return uint32_t(r.Hist.Count * r.Hist.Chans * 2);
}
