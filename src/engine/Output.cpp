// Device outputs: the null device (the mixing thread clocks itself) and a PulseAudio stream
// through the asynchronous API. The stream holds a few periods, takes whole periods of 20 ms
// or more per write (each write wakes the server, so fewer and larger ones cost it less), and
// is corked while nothing plays so that neither the server nor our client thread wakes.

#include "EngineLog.h"
#include "EngineState.h"

#include <pulse/pulseaudio.h>

#include <cstring>

namespace {

class TNullOutput final : public TOutput {
public:
    explicit TNullOutput(uint32_t periodMs) : fPeriodMs(periodMs) {}
    uint32_t PeriodMs() const override { return fPeriodMs; }
    bool Write(const int16_t*, size_t) override { return true; }
    bool Paced() const override { return false; }
    uint64_t LatencyUs() override { return 0; }

private:
    const uint32_t fPeriodMs;
};

// Holds the threaded main loop's lock for a scope.
class TLoopLock {
public:
    explicit TLoopLock(pa_threaded_mainloop* ml) : fMl(ml) { pa_threaded_mainloop_lock(fMl); }
    ~TLoopLock() { pa_threaded_mainloop_unlock(fMl); }
    TLoopLock(const TLoopLock&) = delete;
    TLoopLock& operator=(const TLoopLock&) = delete;

private:
    pa_threaded_mainloop* fMl;
};

class TPulseOutput final : public TOutput {
public:
    ~TPulseOutput() override {
        if (fMl) pa_threaded_mainloop_stop(fMl);
        if (fStream) {
            pa_stream_disconnect(fStream);
            pa_stream_unref(fStream);
        }
        if (fCtx) {
            pa_context_disconnect(fCtx);
            pa_context_unref(fCtx);
        }
        if (fMl) pa_threaded_mainloop_free(fMl);
    }

    bool Open(const std::string& sink, uint32_t freq, uint32_t periodMs, int32_t* error) {
        fPeriodMs = periodMs;
        fBytesPerSecond = uint64_t(freq) * 4;
        fPeriodBytes = size_t(fBytesPerSecond * periodMs / 1000);
        fMl = pa_threaded_mainloop_new();
        if (!fMl) return Fail(error, "cannot make a main loop");
        fCtx = pa_context_new(pa_threaded_mainloop_get_api(fMl), "Orvessa");
        if (!fCtx) return Fail(error, "cannot make a context");
        pa_context_set_state_callback(fCtx, &TPulseOutput::OnContext, this);
        if (pa_context_connect(fCtx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return Fail(error, pa_strerror(pa_context_errno(fCtx)));
        if (pa_threaded_mainloop_start(fMl) < 0) return Fail(error, "cannot start the main loop");

        TLoopLock lock(fMl);
        for (;;) {
            const pa_context_state_t st = pa_context_get_state(fCtx);
            if (st == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(st)) return Fail(error, pa_strerror(pa_context_errno(fCtx)));
            pa_threaded_mainloop_wait(fMl);
        }
        const pa_sample_spec format{PA_SAMPLE_S16LE, freq, 2};
        fStream = pa_stream_new(fCtx, "playback", &format, nullptr);
        if (!fStream) return Fail(error, pa_strerror(pa_context_errno(fCtx)));
        pa_stream_set_state_callback(fStream, &TPulseOutput::OnStream, this);
        pa_stream_set_write_callback(fStream, &TPulseOutput::OnWritable, this);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        // Ten periods queued: a busy machine may hold up the mixing thread or the server
        // for a while without the server playing silence. Pause, stop and seek drop what is
        // queued, so they do not wait for it. The server asks for two periods at a time and
        // sets its own device latency to half of what is left over, (10 - 2 * 2) / 2 = 3
        // periods: fewer wakes of the server than one period at a time. (A request as large
        // as half the queue would leave it no latency at all: it would spin.)
        attr.tlength = uint32_t(fPeriodBytes * kQueuePeriods);
        attr.prebuf = uint32_t(fPeriodBytes); // the first period starts the sound
        attr.minreq = uint32_t(fPeriodBytes * 2);
        attr.fragsize = uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                             PA_STREAM_INTERPOLATE_TIMING);
        if (pa_stream_connect_playback(fStream, sink.empty() ? nullptr : sink.c_str(), &attr,
                                       flags, nullptr, nullptr) < 0)
            return Fail(error, pa_strerror(pa_context_errno(fCtx)));
        for (;;) {
            const pa_stream_state_t st = pa_stream_get_state(fStream);
            if (st == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(st)) return Fail(error, pa_strerror(pa_context_errno(fCtx)));
            pa_threaded_mainloop_wait(fMl);
        }
        fCorked = true;
        return true;
    }

    bool Write(const int16_t* frames, size_t count) override {
        TLoopLock lock(fMl);
        const auto* data = reinterpret_cast<const uint8_t*>(frames);
        size_t left = count * 4;
        const bool starting = fCorked;
        if (starting && fPlayedBefore) {
            // What is queued is the silence written before the cork: drop it so that the
            // first period is heard at once.
            Wait(pa_stream_flush(fStream, &TPulseOutput::OnDone, this));
        }
        while (left > 0) {
            if (!Good()) {
                LogLine("sound server: %s", pa_strerror(pa_context_errno(fCtx)));
                return false;
            }
            size_t room = pa_stream_writable_size(fStream);
            if (room == size_t(-1)) {
                LogLine("sound server: %s", pa_strerror(pa_context_errno(fCtx)));
                return false;
            }
            if (room == 0) {
                if (fCorked) break; // a corked stream never drains; this period is not needed
                pa_threaded_mainloop_wait(fMl);
                continue;
            }
            room = std::min(room, left);
            if (pa_stream_write(fStream, data, room, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                LogLine("sound server: %s", pa_strerror(pa_context_errno(fCtx)));
                return false;
            }
            data += room;
            left -= room;
            if (fCorked) {
                fCorked = false;
                fPlayedBefore = true;
                Wait(pa_stream_cork(fStream, 0, &TPulseOutput::OnDone, this));
                pa_operation* o = pa_stream_trigger(fStream, nullptr, nullptr);
                if (o) pa_operation_unref(o);
            }
        }
        return true;
    }

    bool Paced() const override { return true; }

    uint64_t LatencyUs() override {
        TLoopLock lock(fMl);
        if (fCorked || !Good()) return 0;
        Wait(pa_stream_update_timing_info(fStream, &TPulseOutput::OnDone, this));
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(fStream, &usec, &negative) < 0 || negative) return 0;
        return uint64_t(usec);
    }

    void Cork() override {
        TLoopLock lock(fMl);
        if (fCorked || !Good()) return;
        fCorked = true;
        Wait(pa_stream_cork(fStream, 1, &TPulseOutput::OnDone, this));
    }

    bool Corked() const override {
        TLoopLock lock(fMl);
        return fCorked;
    }

    uint64_t CorkAndDrop() override {
        TLoopLock lock(fMl);
        if (fCorked || !Good()) return 0;
        fCorked = true;
        Wait(pa_stream_cork(fStream, 1, &TPulseOutput::OnDone, this));
        // What the stream holds the server has not taken yet: that much is dropped. What the
        // server took already is heard anyway.
        uint64_t queued = 0;
        Wait(pa_stream_update_timing_info(fStream, &TPulseOutput::OnDone, this));
        if (const pa_timing_info* t = pa_stream_get_timing_info(fStream))
            if (!t->write_index_corrupt && !t->read_index_corrupt && t->write_index > t->read_index)
                queued = uint64_t(t->write_index - t->read_index);
        Wait(pa_stream_flush(fStream, &TPulseOutput::OnDone, this));
        return queued * 1000000 / fBytesPerSecond;
    }

    void Flush() override {
        TLoopLock lock(fMl);
        if (!fCorked && Good()) Wait(pa_stream_flush(fStream, &TPulseOutput::OnDone, this));
    }

    uint32_t PeriodMs() const override { return fPeriodMs; }
    uint32_t QueueMs() const override { return fPeriodMs * kQueuePeriods; }

private:
    static constexpr uint32_t kQueuePeriods = 10;
    bool Fail(int32_t* error, const char* why) {
        LogLine("sound server, sink: %s", why);
        *error = ORV_ERROR_DEVICE;
        return false;
    }
    bool Good() const {
        return pa_context_get_state(fCtx) == PA_CONTEXT_READY &&
               pa_stream_get_state(fStream) == PA_STREAM_READY;
    }
    // Waits (with the loop locked) until the operation is done or the connection failed.
    // Operations pass OnDone as their callback, which wakes this wait.
    void Wait(pa_operation* op) {
        if (!op) return;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && Good())
            pa_threaded_mainloop_wait(fMl);
        pa_operation_unref(op);
    }
    static void OnContext(pa_context*, void* self) {
        // The first call runs on the client's loop thread, which carries our sound.
        static thread_local bool raised = false;
        if (!raised) RaiseAudioThreadPriority();
        raised = true;
        pa_threaded_mainloop_signal(static_cast<TPulseOutput*>(self)->fMl, 0);
    }
    static void OnStream(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<TPulseOutput*>(self)->fMl, 0);
    }
    static void OnDone(pa_stream*, int, void* self) {
        pa_threaded_mainloop_signal(static_cast<TPulseOutput*>(self)->fMl, 0);
    }
    static void OnWritable(pa_stream*, size_t, void* self) {
        pa_threaded_mainloop_signal(static_cast<TPulseOutput*>(self)->fMl, 0);
    }

    pa_threaded_mainloop* fMl = nullptr;
    pa_context* fCtx = nullptr;
    pa_stream* fStream = nullptr;
    uint32_t fPeriodMs = 20;
    size_t fPeriodBytes = 0;
    uint64_t fBytesPerSecond = 44100 * 4;
    bool fCorked = false; // guarded by the main loop's lock
    bool fPlayedBefore = false;
};

struct TListState {

    std::vector<TSinkInfo>* sinks;
    std::string defaultSink;
    int pending = 0;
    bool failed = false;
};

} // namespace

std::unique_ptr<TOutput> OpenNullOutput(uint32_t periodMs) {
    return std::make_unique<TNullOutput>(periodMs);
}

std::unique_ptr<TOutput> OpenPulseOutput(const std::string& sink, uint32_t freq, uint32_t periodMs,
                                         int32_t* error) {
    auto out = std::make_unique<TPulseOutput>();
    if (!out->Open(sink, freq, std::max<uint32_t>(periodMs, 20), error)) return nullptr;
    return out;
}

bool ListPulseSinks(std::vector<TSinkInfo>* sinks) {
    pa_mainloop* ml = pa_mainloop_new();
    if (!ml) return false;
    pa_context* ctx = pa_context_new(pa_mainloop_get_api(ml), "Orvessa device list");
    bool ok = false;
    if (ctx && pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        // Wait for the connection (bounded: a dead server must not hang the caller).
        for (int i = 0; i < 400; ++i) {
            const pa_context_state_t st = pa_context_get_state(ctx);
            if (st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st)) break;
            pa_mainloop_iterate(ml, 0, nullptr);
            if (pa_context_get_state(ctx) != PA_CONTEXT_READY) pa_msleep(5);
        }
        if (pa_context_get_state(ctx) == PA_CONTEXT_READY) {
            TListState state{sinks, {}, 2, false};
            pa_operation* o1 = pa_context_get_server_info(
                ctx,
                [](pa_context*, const pa_server_info* i, void* u) {
                    auto* s = static_cast<TListState*>(u);
                    if (i && i->default_sink_name) s->defaultSink = i->default_sink_name;
                    --s->pending;
                },
                &state);
            pa_operation* o2 = pa_context_get_sink_info_list(
                ctx,
                [](pa_context*, const pa_sink_info* i, int eol, void* u) {
                    auto* s = static_cast<TListState*>(u);
                    if (eol) {
                        --s->pending;
                        return;
                    }
                    s->sinks->push_back(
                        {i->name ? i->name : "", i->description ? i->description : "", false});
                },
                &state);
            for (int i = 0; i < 400 && state.pending > 0; ++i)
                if (pa_mainloop_iterate(ml, 0, nullptr) == 0) pa_msleep(5);
            if (o1) pa_operation_unref(o1);
            if (o2) pa_operation_unref(o2);
            for (auto& s : *sinks)
                s.isDefault = s.name == state.defaultSink;
            ok = state.pending == 0;
        }
        pa_context_disconnect(ctx);
    }
    if (ctx) pa_context_unref(ctx);
    pa_mainloop_free(ml);
    return ok;
}
