// Device outputs: the null device (the mixing thread clocks itself) and a PulseAudio sink
// through the simple API, which paces the mixing thread by blocking in write.

#include "EngineLog.h"
#include "EngineState.h"

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

namespace {

class TNullOutput final : public TOutput {
public:
    bool Write(const int16_t*, size_t) override { return true; }
    bool Paced() const override { return false; }
    uint64_t LatencyUs() override { return 0; }
};

class TPulseOutput final : public TOutput {
public:
    ~TPulseOutput() override {
        if (fConn) pa_simple_free(fConn);
    }
    bool Open(const std::string& sink, uint32_t freq, uint32_t periodMs, int32_t* error) {
        pa_sample_spec format{PA_SAMPLE_S16LE, freq, 2};
        pa_buffer_attr attr{};
        const uint32_t bytesPerMs = freq * 4 / 1000;
        attr.maxlength = uint32_t(-1);
        attr.tlength = bytesPerMs * std::max<uint32_t>(periodMs * 4, 40);
        attr.prebuf = uint32_t(-1);
        attr.minreq = bytesPerMs * periodMs;
        attr.fragsize = uint32_t(-1);
        int err = 0;
        fConn = pa_simple_new(nullptr, "Orvessa", PA_STREAM_PLAYBACK,
                              sink.empty() ? nullptr : sink.c_str(), "playback", &format, nullptr,
                              &attr, &err);
        if (!fConn) {
            LogLine("sound server, sink %s: %s", sink.empty() ? "default" : sink.c_str(),
                    pa_strerror(err));
            *error = ORV_ERROR_DEVICE;
            return false;
        }
        return true;
    }
    bool Write(const int16_t* frames, size_t count) override {
        int err = 0;
        if (pa_simple_write(fConn, frames, count * 4, &err) == 0) return true;
        LogLine("sound server: %s", pa_strerror(err));
        return false;
    }
    bool Paced() const override { return true; }
    uint64_t LatencyUs() override {
        int err = 0;
        const pa_usec_t l = pa_simple_get_latency(fConn, &err);
        return l == pa_usec_t(-1) ? 0 : uint64_t(l);
    }

private:
    pa_simple* fConn = nullptr;
};

struct TListState {
    std::vector<TSinkInfo>* sinks;
    std::string defaultSink;
    int pending = 0;
    bool failed = false;
};

} // namespace

std::unique_ptr<TOutput> OpenNullOutput() {
    return std::make_unique<TNullOutput>();
}

std::unique_ptr<TOutput> OpenPulseOutput(const std::string& sink, uint32_t freq, uint32_t periodMs,
                                         int32_t* error) {
    auto out = std::make_unique<TPulseOutput>();
    if (!out->Open(sink, freq, periodMs, error)) return nullptr;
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
