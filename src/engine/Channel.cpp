#include "Channel.h"

#include "EngineState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void TFrameRing::Push(const int16_t* frames, const uint64_t* pos, size_t n) {
    if (n > Cap) { // keep only the newest Cap frames
        frames += (n - Cap) * Chans;
        pos += n - Cap;
        Total += n - Cap;
        n = Cap;
    }
    if (n > Free()) {
        const size_t drop = n - Free();
        Head = (Head + drop) % Cap;
        Count -= drop;
    }
    size_t tail = (Head + Count) % Cap;
    for (size_t done = 0; done < n;) {
        const size_t run = std::min(n - done, Cap - tail);
        std::memcpy(&Data[tail * Chans], frames + done * Chans, run * Chans * sizeof(int16_t));
        std::memcpy(&Pos[tail], pos + done, run * sizeof(uint64_t));
        done += run;
        tail = (tail + run) % Cap;
    }
    Count += n;
    Total += n;
}

size_t TFrameRing::Pop(int16_t* frames, uint64_t* pos, size_t n) {
    n = std::min(n, Count);
    for (size_t done = 0; done < n;) {
        const size_t run = std::min(n - done, Cap - Head);
        std::memcpy(frames + done * Chans, &Data[Head * Chans], run * Chans * sizeof(int16_t));
        std::memcpy(pos + done, &Pos[Head], run * sizeof(uint64_t));
        done += run;
        Head = (Head + run) % Cap;
    }
    Count -= n;
    return n;
}

size_t TResampler::Needed(size_t outFrames) const {
    if (outFrames == 0) return 0;
    const double last = Phase + double(outFrames - 1) * Step;
    const size_t need = size_t(std::floor(last)) + 2; // both neighbours of the last output
    const size_t have = Pending.size() / 2;
    return need > have ? need - have : 0;
}

size_t TResampler::Produce(float* out, size_t outFrames) {
    const size_t have = Pending.size() / 2;
    size_t made = 0;
    double t = Phase;
    for (; made < outFrames; ++made) {
        const size_t i = size_t(t);
        if (i + 1 >= have) break;
        const float f = float(t - double(i));
        const float* a = &Pending[i * 2];
        out[made * 2] = a[0] + (a[2] - a[0]) * f;
        out[made * 2 + 1] = a[1] + (a[3] - a[1]) * f;
        t += Step;
    }
    const size_t used = std::min(size_t(t), have);
    Pending.erase(Pending.begin(), Pending.begin() + ptrdiff_t(used * 2));
    Phase = t - double(used);
    return made;
}

void TChannel::InitBuffers(uint32_t aheadMs) {
    const size_t ahead = std::max<size_t>(size_t(uint64_t(Freq) * aheadMs / 1000), 4096);
    Ring.Init(ahead, Chans);
    Hist.Init(std::max<size_t>(Freq, 8192), Chans); // one second of what was heard
}

uint64_t TChannel::Length() {
    std::lock_guard<std::mutex> lock(DecMutex);
    return Dec ? Dec->Length() : ORV_POS_ERROR;
}

void TChannel::Fill(size_t target) {
    std::vector<int16_t> buf;
    std::vector<uint64_t> pos;
    for (;;) {
        size_t room;
        {
            std::lock_guard<std::mutex> lock(RingMutex);
            if (RingEnded || Ring.Count >= target) return;
            room = std::min(Ring.Free(), target - Ring.Count);
        }
        const size_t chunk = std::min<size_t>(room, 4096);
        std::unique_lock<std::mutex> dlock(DecMutex);
        if (!Dec || DecEnded) return;
        buf.resize(chunk * Chans);
        const uint64_t before = Dec->Position();
        int64_t n = Dec->Read(buf.data(), int64_t(chunk));
        const uint64_t after = Dec->Position();
        if (n <= 0) {
            DecEnded = true;
            dlock.unlock();
            std::lock_guard<std::mutex> lock(RingMutex);
            RingEnded = true;
            return;
        }
        pos.resize(size_t(n));
        // Spread the positions over the frames (a tempo wrapper consumes its source at
        // another pace than it produces).
        const double span = after > before ? double(after - before) : 0.0;
        const uint32_t align = Chans * 2;
        for (int64_t i = 0; i < n; ++i) {
            const uint64_t p = before + uint64_t(span * double(i) / double(n));
            pos[size_t(i)] = p - p % align;
        }
        dlock.unlock();
        std::lock_guard<std::mutex> lock(RingMutex);
        Ring.Push(buf.data(), pos.data(), size_t(n));
    }
}

void TChannel::QueueSyncs(uint32_t type, uint64_t from, uint64_t to) {
    std::lock_guard<std::mutex> lock(SyncMutex);
    for (auto it = Syncs.begin(); it != Syncs.end();) {
        const auto& s = *it;
        const uint32_t kind = s->Type & 0xFF;
        bool fire = false;
        if (kind == type && !s->Removed) {
            fire = type != ORV_SYNC_POS || (s->Param >= from && s->Param < to);
        }
        if (fire) {
            TEngine::Get().QueueSync({s, Handle, 0});
            if (s->Type & ORV_SYNC_ONETIME) {
                s->Removed = true;
                it = Syncs.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void TChannel::RunEffects(float* data, int frames) {
    std::lock_guard<std::mutex> lock(FxMutex);
    for (auto& fx : Fx)
        fx->Process(data, frames, int(Chans), int(Freq));
}

namespace {
inline int16_t ToI16(float v) {
    const float s = v * 32768.f;
    return int16_t(s >= 32767.f ? 32767 : (s <= -32768.f ? -32768 : int(std::lrintf(s))));
}
} // namespace

void TChannel::Render(float* mix, size_t frames, uint32_t devFreq, uint64_t latencyUs) {
    if (ResetMixState.exchange(false)) Resampler.Reset();
    Resampler.Step = double(Freq) / double(devFreq);
    const bool direct = Freq == devFreq;
    const size_t need = direct ? frames : Resampler.Needed(frames);
    ScratchI.resize(need * Chans);
    ScratchPos.resize(need);
    size_t got;
    bool ended;
    {
        std::lock_guard<std::mutex> lock(RingMutex);
        got = Ring.Pop(ScratchI.data(), ScratchPos.data(), need);
        ended = RingEnded && Ring.Count == 0;
    }
    if (got > 0) {
        ScratchF.resize(got * Chans);
        for (size_t i = 0; i < got * Chans; ++i)
            ScratchF[i] = ScratchI[i] * (1.f / 32768.f);
        RunEffects(ScratchF.data(), int(got));
        for (size_t i = 0; i < got * Chans; ++i)
            ScratchI[i] = ToI16(ScratchF[i]);
        {
            std::lock_guard<std::mutex> lock(HistMutex);
            Hist.Push(ScratchI.data(), ScratchPos.data(), got);
        }
        QueueSyncs(ORV_SYNC_POS, ScratchPos[0], ScratchPos[got - 1] + Chans * 2);
        // Down- or up-mix to stereo.
        ScratchStereo.resize(got * 2);
        for (size_t i = 0; i < got; ++i) {
            const float* f = &ScratchF[i * Chans];
            float l, r;
            if (Chans == 1)
                l = r = f[0];
            else if (Chans == 2) {
                l = f[0];
                r = f[1];
            } else {
                // front pair, then centre and the rear/side channels folded in
                l = f[0];
                r = f[1];
                const float c = f[2] * 0.7071f;
                l += c;
                r += c;
                for (uint32_t k = 4; k < Chans; ++k)
                    ((k % 2 == 0) ? l : r) += f[k] * 0.7071f;
                l *= 0.5f;
                r *= 0.5f;
            }
            ScratchStereo[i * 2] = l;
            ScratchStereo[i * 2 + 1] = r;
        }
    }
    // Only playing <-> stalled here: a pause or stop made meanwhile on another thread wins.
    uint32_t expected = got > 0 || ended ? ORV_ACTIVE_STALLED : ORV_ACTIVE_PLAYING;
    State.compare_exchange_strong(expected, expected == ORV_ACTIVE_STALLED ? ORV_ACTIVE_PLAYING
                                                                           : ORV_ACTIVE_STALLED);
    // Rate conversion.
    const float* out;
    size_t made;
    if (direct) {
        out = ScratchStereo.data();
        made = got;
    } else {
        Resampler.Push(ScratchStereo.data(), got);
        ScratchOut.resize(frames * 2);
        made = Resampler.Produce(ScratchOut.data(), frames);
        out = ScratchOut.data();
    }
    // Volume and pan, ramped over the block.
    const float tv = Volume.load(), tp = Pan.load();
    const float v0 = MixVol, p0 = MixPan;
    for (size_t i = 0; i < made; ++i) {
        const float t = float(i + 1) / float(frames);
        const float v = v0 + (tv - v0) * t, p = p0 + (tp - p0) * t;
        const float gl = v * (p > 0 ? 1 - p : 1), gr = v * (p < 0 ? 1 + p : 1);
        mix[i * 2] += out[i * 2] * gl;
        mix[i * 2 + 1] += out[i * 2 + 1] * gr;
    }
    MixVol = tv;
    MixPan = tp;
    (void)latencyUs;
    if (ended && (direct || Resampler.Pending.size() <= 4)) {
        // Everything decoded has been mixed: the channel ends here.
        uint32_t playing = ORV_ACTIVE_PLAYING;
        if (!State.compare_exchange_strong(playing, ORV_ACTIVE_STOPPED)) {
            uint32_t stalled = ORV_ACTIVE_STALLED;
            if (!State.compare_exchange_strong(stalled, ORV_ACTIVE_STOPPED))
                return; // paused or stopped meanwhile: it ends when it plays on
        }
        AtEnd = true;
        TEngine::Get().RemovePlaying(this);
        QueueSyncs(ORV_SYNC_END, 0, 0);
    }
}

uint64_t TChannel::HeardPosition(uint64_t latencyUs) {
    {
        std::lock_guard<std::mutex> lock(HistMutex);
        if (Hist.Count > 0) {
            const size_t lat = size_t(latencyUs * Freq / 1000000);
            const size_t idx = lat >= Hist.Count ? 0 : Hist.Count - 1 - lat;
            uint64_t p = Hist.PosAt(idx);
            if (lat == 0) p += Chans * 2; // the last frame has been heard completely
            return p;
        }
    }
    std::lock_guard<std::mutex> lock(RingMutex);
    if (Ring.Count > 0) return Ring.PosAt(0);
    return IdlePos;
}

size_t TChannel::HeardFrames(int16_t* out, size_t frames, uint64_t latencyUs) {
    std::lock_guard<std::mutex> lock(HistMutex);
    const size_t lat = size_t(latencyUs * Freq / 1000000);
    if (Hist.Count <= lat) return 0;
    const size_t end = Hist.Count - lat; // one past the frame being heard
    const size_t n = std::min(frames, end);
    for (size_t i = 0; i < n; ++i)
        std::memcpy(out + i * Chans, Hist.FrameAt(end - n + i), Chans * sizeof(int16_t));
    return n;
}

bool TChannel::Seek(uint64_t pos) {
    {
        std::lock_guard<std::mutex> dlock(DecMutex);
        if (!Dec) {
            SetError(ORV_ERROR_HANDLE);
            return false;
        }
        pos -= pos % (Chans * 2);
        const uint64_t len = Dec->Length();
        if ((len != ORV_POS_ERROR && pos > len) || !Dec->Seek(pos)) {
            SetError(ORV_ERROR_POSITION);
            return false;
        }
        DecEnded = false;
        DecodeEndFired = false;
        std::lock_guard<std::mutex> rlock(RingMutex);
        Ring.Clear();
        RingEnded = false;
        std::lock_guard<std::mutex> hlock(HistMutex);
        Hist.Clear();
        IdlePos = pos;
        AtEnd = false;
    }
    ResetMixState = true;
    {
        // Effects restart from silence at the new place instead of ringing on.
        std::lock_guard<std::mutex> lock(FxMutex);
        for (auto& fx : Fx)
            fx->Reset();
    }
    return true;
}

void TChannel::Redecode(uint64_t latencyUs) {
    const uint64_t pos = HeardPosition(latencyUs);
    {
        std::lock_guard<std::mutex> dlock(DecMutex);
        if (!Dec || !Dec->Seek(pos - pos % (Chans * 2))) return;
        DecEnded = false;
        std::lock_guard<std::mutex> rlock(RingMutex);
        Ring.Clear();
        RingEnded = false;
    }
    Fill(std::min(Ring.Cap, size_t(Freq) / 20));
}

int64_t TChannel::Pull(int16_t* out, int64_t frames) {
    int64_t done = 0;
    {
        std::lock_guard<std::mutex> lock(DecMutex);
        if (!Dec) return -1;
        while (done < frames && !DecEnded) {
            const int64_t n = Dec->Read(out + done * Chans, frames - done);
            if (n <= 0) {
                DecEnded = true;
                break;
            }
            done += n;
        }
    }
    if (done > 0) {
        bool haveFx;
        {
            std::lock_guard<std::mutex> lock(FxMutex);
            haveFx = !Fx.empty();
        }
        if (haveFx) {
            std::vector<float> f(size_t(done) * Chans);
            for (size_t i = 0; i < f.size(); ++i)
                f[i] = out[i] * (1.f / 32768.f);
            RunEffects(f.data(), int(done));
            for (size_t i = 0; i < f.size(); ++i)
                out[i] = ToI16(f[i]);
        }
    }
    return done;
}
