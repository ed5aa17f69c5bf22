/*
 * Carries one stream between its decoder and the mixer. Fill decodes into a frame ring, storing
 * each frame's source position with it. Once per device block, Render pops those frames, runs
 * effects and DSP procedures, keeps what was heard in a history ring, queues position syncs, folds
 * the channels to stereo, resamples them and adds them into the mix with ramped volume and pan.
 * HeardPosition, HeardFrames and DropUnheard read or trim that history by the output latency;
 * Redecode and PlayOn restart decoding from a position taken from it. Where several locks are held
 * at once, the order is decoder, ring, history.
 */
#include "Channel.h"

#include "EngineState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

// More frames than the ring holds: only the newest Cap are kept, but Total still counts the
// skipped ones. With Cap 4096 and n 5000, 904 frames are skipped.
void TFrameRing::Push(const int16_t* frames, const uint64_t* pos, size_t n) {
    if (n > Cap) { // keep only the newest Cap frames
        frames += (n - Cap) * Chans;
        pos += n - Cap;
        Total += n - Cap;
        n = Cap;
    }
    // A full ring drops its oldest frames: with Cap 8, two free slots and n 4, Head moves on by 2
    // and Count drops by 2.
    if (n > Free()) {
        const size_t drop = n - Free();
        Head = (Head + drop) % Cap;
        Count -= drop;
    }
    size_t tail = (Head + Count) % Cap;
    // At most two runs, split where the storage wraps; positions are copied alongside the samples
    // at the same index.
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

// Linear interpolation reads frames i and i + 1 for each output. With Phase 0.5, Step 0.5 and four
// outputs, the last one sits at 2.0, so four frames are needed, minus those already pending.
size_t TResampler::Needed(size_t outFrames) const {
    if (outFrames == 0) return 0;
    const double last = Phase + double(outFrames - 1) * Step;
    const size_t need = size_t(std::floor(last)) + 2; // both neighbours of the last output
    const size_t have = Pending.size() / 2;
    return need > have ? need - have : 0;
}

// Pending holds interleaved stereo frames; output stops early when the next neighbour is missing.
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
    // Whole frames already passed are dropped and the fraction stays in Phase: t at 3.5 with 5
    // frames pending drops 3 and leaves 0.5.
    const size_t used = std::min(size_t(t), have);
    Pending.erase(Pending.begin(), Pending.begin() + ptrdiff_t(used * 2));
    Phase = t - double(used);
    return made;
}

TChannel::TChannel(std::unique_ptr<TDecoder> dec, uint32_t flags, std::string fileName, bool music)
    : fFlags(flags), fDecodeOnly(flags & ORV_STREAM_DECODE), fIsMusic(music),
      fFileName(std::move(fileName)), fFreq(dec->Freq), fChans(dec->Chans), fCType(dec->CType),
      fDec(std::move(dec)) {}

void TChannel::InitBuffers(uint32_t aheadMs) {
    // At least 4096 frames ahead; 500 ms at 44100 Hz gives 22050.
    const size_t ahead = std::max<size_t>(size_t(uint64_t(fFreq) * aheadMs / 1000), 4096);
    {
        TLock lock(fRingMutex);
        fRing.Init(ahead, fChans);
        fRingCap = ahead;
    }
    TLock lock(fHistMutex);
    fHist.Init(std::max<size_t>(fFreq, 8192), fChans); // one second of what was heard
}

uint64_t TChannel::Length() {
    TLock lock(fDecMutex);
    return fDec ? fDec->Length() : ORV_POS_ERROR;
}

uint64_t TChannel::DecodePosition() {
    TLock lock(fDecMutex);
    return fDec ? fDec->Position() : 0;
}

bool TChannel::DecoderRunning() {
    TLock lock(fDecMutex);
    return fDec && !fDecEnded;
}

bool TChannel::SetDecoderAttribute(uint32_t attrib, float value) {
    TLock lock(fDecMutex);
    return fDec && fDec->SetAttribute(attrib, value);
}

bool TChannel::GetDecoderAttribute(uint32_t attrib, float* value) {
    TLock lock(fDecMutex);
    return fDec && fDec->GetAttribute(attrib, value);
}

const char* TChannel::Tags(uint32_t kind) {
    TLock lock(fDecMutex);
    return fDec ? fDec->Tags(kind) : nullptr;
}

std::unique_ptr<TDecoder> TChannel::TakeDecoder() {
    TLock lock(fDecMutex);
    return std::move(fDec);
}

bool TChannel::TakeDecodeEnd() {
    TLock lock(fDecMutex);
    // True once per end of decoding; Seek clears fDecodeEndFired, so a later end is reported
    // again.
    const bool fire = !fDecodeEndFired && fDecEnded;
    fDecodeEndFired = fDecodeEndFired || fDecEnded;
    return fire;
}

// Decodes in chunks of at most 4096 frames until the ring holds target frames or the decoder ends.
// The ring's lock is not held while decoding, so Render can pop meanwhile.
void TChannel::Fill(size_t target) {
    std::vector<int16_t> buf;
    std::vector<uint64_t> pos;
    for (;;) {
        size_t room;
        {
            TLock lock(fRingMutex);
            if (fRingEnded || fRing.Count >= target) return;
            room = std::min(fRing.Free(), target - fRing.Count);
        }
        const size_t chunk = std::min<size_t>(room, 4096);
        TLock dlock(fDecMutex);
        if (!fDec || fDecEnded) return;
        buf.resize(chunk * fChans);
        const uint64_t before = fDec->Position();
        int64_t n = fDec->Read(buf.data(), int64_t(chunk));
        const uint64_t after = fDec->Position();
        // A read of nothing ends both the decoder and the ring; the decoder's lock is released
        // before the ring's is taken.
        if (n <= 0) {
            fDecEnded = true;
            dlock.Unlock();
            TLock lock(fRingMutex);
            fRingEnded = true;
            return;
        }
        pos.resize(size_t(n));
        // Spread the positions over the frames (a tempo wrapper consumes its source at
        // another pace than it produces).
        const double span = after > before ? double(after - before) : 0.0;
        const uint32_t align = BlockAlign();
        for (int64_t i = 0; i < n; ++i) {
            // From before 1000 to after 1400 over 4 frames with an alignment of 4, the frames get
            // 1000, 1100, 1200 and 1300; a position that did not move gives every frame the value
            // of before.
            const uint64_t p = before + uint64_t(span * double(i) / double(n));
            pos[size_t(i)] = p - p % align;
        }
        dlock.Unlock();
        TLock lock(fRingMutex);
        fRing.Push(buf.data(), pos.data(), size_t(n));
    }
}

void TChannel::AddEffect(std::shared_ptr<TEffect> fx) {
    TLock lock(fFxMutex);
    fFx.push_back(std::move(fx));
    // Higher Priority runs first; equal priorities keep their Order.
    std::stable_sort(fFx.begin(), fFx.end(), [](const auto& a, const auto& b) {
        return a->Priority != b->Priority ? a->Priority > b->Priority : a->Order < b->Order;
    });
}

void TChannel::RemoveEffect(HORVFX fx) {
    TLock lock(fFxMutex);
    fFx.erase(
        std::remove_if(fFx.begin(), fFx.end(), [fx](const auto& f) { return f->Handle == fx; }),
        fFx.end());
}

namespace {
thread_local int tInsideDsp = 0; // this thread is running DSP procedures now
} // namespace

// Runs with fDspWriteMutex held. The new list is visible before the old one is released, and the
// old one is freed only once no pass is inside.
void TChannel::PublishDsp(std::unique_ptr<TDspList> next) {
    fDspList.store(next.get());
    std::unique_ptr<TDspList> old = std::move(fDspOwned);
    fDspOwned = std::move(next);
    if (!old) return;
    // Waiting here would wait on this thread's own pass, which counts in fDspInside.
    if (tInsideDsp) {
        // A procedure changing the list: its own pass still walks the old one.
        fDspRetired.push_back(std::move(old));
        return;
    }
    // A pass that began before the store may still read the old list; one that begins after
    // it sees the new one. Passes are short and far apart, so this ends at once.
    while (fDspInside.load() != 0)
        std::this_thread::yield();
    fDspRetired.clear();
}

void TChannel::AddDsp(HORVDSP dsp, TOrvDspProc proc, void* user, int32_t priority) {
    TLock lock(fDspWriteMutex);
    auto next = std::make_unique<TDspList>();
    // Inserted before the first entry of lower priority: higher priorities run first, and equal
    // ones run in the order they were added.
    if (fDspOwned) next->entries = fDspOwned->entries;
    const TDspEntry e{dsp, proc, user, priority};
    const auto at = std::find_if(next->entries.begin(), next->entries.end(),
                                 [&](const TDspEntry& x) { return x.priority < priority; });
    next->entries.insert(at, e);
    PublishDsp(std::move(next));
}

bool TChannel::RemoveDsp(HORVDSP dsp) {
    TLock lock(fDspWriteMutex);
    if (!fDspOwned) return false;
    auto next = std::make_unique<TDspList>(*fDspOwned);
    const auto it = std::find_if(next->entries.begin(), next->entries.end(),
                                 [&](const TDspEntry& x) { return x.handle == dsp; });
    if (it == next->entries.end()) return false;
    next->entries.erase(it);
    // An emptied list is published as null, so RunDsp's first check returns at once.
    PublishDsp(next->entries.empty() ? nullptr : std::move(next));
    return true;
}

void TChannel::RemoveAllDsp() {
    TLock lock(fDspWriteMutex);
    if (fDspOwned) PublishDsp(nullptr);
}

void TChannel::RunDsp(float* data, int frames) {
    if (!fDspList.load(std::memory_order_relaxed)) return; // the common case: none attached
    // The counter is raised before the list is read again, so PlayOn's caller in PublishDsp either
    // waits for this pass or this pass already sees the new list.
    fDspInside.fetch_add(1);
    if (const TDspList* list = fDspList.load()) {
        ++tInsideDsp;
        for (const TDspEntry& e : list->entries)
            e.proc(e.handle, fHandle, data, uint32_t(frames), fChans, fFreq, e.user);
        --tInsideDsp;
    }
    fDspInside.fetch_sub(1);
}

void TChannel::AddSync(std::shared_ptr<TSync> sync) {
    TLock lock(fSyncMutex);
    fSyncs.push_back(std::move(sync));
}

bool TChannel::RemoveSync(HORVSYNC sync) {
    TLock lock(fSyncMutex);
    for (auto it = fSyncs.begin(); it != fSyncs.end(); ++it)
        if ((*it)->Handle == sync) {
            (*it)->Removed = true;
            // Entries queued through QueueSync share this object, so the Removed flag set above
            // reaches them too.
            fSyncs.erase(it);
            return true;
        }
    return false;
}

void TChannel::RemoveAllSyncs() {
    TLock lock(fSyncMutex);
    for (auto& s : fSyncs)
        s->Removed = true;
    fSyncs.clear();
}

void TChannel::QueueSyncs(uint32_t type, uint64_t from, uint64_t to) {
    TLock lock(fSyncMutex);
    for (auto it = fSyncs.begin(); it != fSyncs.end();) {
        const auto& s = *it;
        const uint32_t kind = s->Type & 0xFF;
        bool fire = false;
        // The low byte of Type is the kind. Position syncs fire when Param lies in [from, to);
        // other kinds fire on every call with their type.
        if (kind == type && !s->Removed) {
            fire = type != ORV_SYNC_POS || (s->Param >= from && s->Param < to);
        }
        if (fire) {
            TEngine::Get().QueueSync({s, fHandle, 0});
            if (s->Type & ORV_SYNC_ONETIME) {
                s->Removed = true;
                it = fSyncs.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void TChannel::RunEffects(float* data, int frames) {
    TLock lock(fFxMutex);
    for (auto& fx : fFx)
        fx->Process(data, frames, int(fChans), int(fFreq));
}

namespace {
inline int16_t ToI16(float v) {
    // Clamped: 1.0 becomes 32767 rather than wrapping, and -1.0 becomes -32768.
    const float s = v * 32768.f;
    return int16_t(s >= 32767.f ? 32767 : (s <= -32768.f ? -32768 : int(std::lrintf(s))));
}
} // namespace

bool TChannel::MoveState(uint32_t from, uint32_t to) {
    return fState.compare_exchange_strong(from, to);
}

void TChannel::ApplyMixOutcome(TMixOutcome outcome) {
    switch (outcome) {
    case TMixOutcome::Fed:
        Resume();
        break;
    case TMixOutcome::Starved:
        Stall();
        break;
    }
}

void TChannel::Render(float* mix, size_t frames, uint32_t devFreq) {
    // Seek and PlayOn only set the flag; the resampler is reset here, where it is used.
    if (fResetMixState.exchange(false)) fResampler.Reset();
    fResampler.Step = double(fFreq) / double(devFreq);
    const bool direct = fFreq == devFreq;
    const size_t need = direct ? frames : fResampler.Needed(frames);
    fScratchI.resize(need * fChans);
    fScratchPos.resize(need);
    size_t got;
    bool ended;
    {
        TLock lock(fRingMutex);
        got = fRing.Pop(fScratchI.data(), fScratchPos.data(), need);
        // The stream has ended only when the decoder is done and the ring is empty.
        ended = fRingEnded && fRing.Count == 0;
    }
    if (got > 0) {
        fScratchF.resize(got * fChans);
        for (size_t i = 0; i < got * fChans; ++i)
            fScratchF[i] = fScratchI[i] * (1.f / 32768.f);
        RunEffects(fScratchF.data(), int(got));
        RunDsp(fScratchF.data(), int(got));
        for (size_t i = 0; i < got * fChans; ++i)
            fScratchI[i] = ToI16(fScratchF[i]);
        {
            TLock lock(fHistMutex);
            fHist.Push(fScratchI.data(), fScratchPos.data(), got);
        }
        // The range runs to one block past the last frame, so a sync placed exactly at the last
        // frame's position still fires.
        QueueSyncs(ORV_SYNC_POS, fScratchPos[0], fScratchPos[got - 1] + BlockAlign());
        // Down- or up-mix to stereo.
        fScratchStereo.resize(got * 2);
        for (size_t i = 0; i < got; ++i) {
            const float* f = &fScratchF[i * fChans];
            float l, r;
            if (fChans == 1)
                l = r = f[0];
            else if (fChans == 2) {
                l = f[0];
                r = f[1];
            } else {
                // front pair, then centre and the rear/side channels folded in
                l = f[0];
                r = f[1];
                // Index 2 goes to both sides, even indices from 4 on go to the left, odd ones to
                // the right, and index 3 to neither; for six channels, l = (f0 + 0.7071·f2 +
                // 0.7071·f4) / 2.
                const float c = f[2] * 0.7071f;
                l += c;
                r += c;
                for (uint32_t k = 4; k < fChans; ++k)
                    ((k % 2 == 0) ? l : r) += f[k] * 0.7071f;
                l *= 0.5f;
                r *= 0.5f;
            }
            fScratchStereo[i * 2] = l;
            fScratchStereo[i * 2 + 1] = r;
        }
    }
    // Starved only when nothing came and the decoder has not ended yet.
    ApplyMixOutcome(got > 0 || ended ? TMixOutcome::Fed : TMixOutcome::Starved);
    // Rate conversion.
    const float* out;
    size_t made;
    if (direct) {
        out = fScratchStereo.data();
        made = got;
    } else {
        // Produce may make fewer frames than the block has; the rest of the block then gets
        // nothing from this channel.
        fResampler.Push(fScratchStereo.data(), got);
        fScratchOut.resize(frames * 2);
        made = fResampler.Produce(fScratchOut.data(), frames);
        out = fScratchOut.data();
    }
    // Volume and pan, ramped over the block.
    const float tv = fVolume.load(), tp = fPan.load();
    const float v0 = fMixVol, p0 = fMixPan;
    for (size_t i = 0; i < made; ++i) {
        // The ramp reaches the target at the block's last frame: from 0 to 1 over 4 frames gives
        // 0.25, 0.5, 0.75 and 1. A positive pan lowers the left side, a negative one the right.
        const float t = float(i + 1) / float(frames);
        const float v = v0 + (tv - v0) * t, p = p0 + (tp - p0) * t;
        const float gl = v * (p > 0 ? 1 - p : 1), gr = v * (p < 0 ? 1 + p : 1);
        mix[i * 2] += out[i * 2] * gl;
        mix[i * 2 + 1] += out[i * 2 + 1] * gr;
    }
    fMixVol = tv;
    fMixPan = tp;
    // With resampling, the end also waits until at most two stereo frames remain pending.
    if (ended && (direct || fResampler.Pending.size() <= 4)) {
        if (!Finish()) return; // paused or stopped meanwhile: it ends when it plays on
        fAtEnd = true;
        TEngine::Get().RemovePlaying(this);
        QueueSyncs(ORV_SYNC_END, 0, 0);
    }
}

uint64_t TChannel::HeardPosition(uint64_t latencyUs) {
    {
        TLock lock(fHistMutex);
        if (fHist.Count > 0) {
            // Latency in frames: 50000 µs at 44100 Hz is 2205. The heard frame is that many before
            // the newest, or the oldest kept when the history is shorter.
            const size_t lat = size_t(latencyUs * fFreq / 1000000);
            const size_t idx = lat >= fHist.Count ? 0 : fHist.Count - 1 - lat;
            uint64_t p = fHist.PosAt(idx);
            if (lat == 0) p += BlockAlign(); // the last frame has been heard completely
            return p;
        }
    }
    TLock lock(fRingMutex);
    // Nothing heard yet: the next frame waiting in the ring, or else fIdlePos, which Seek sets.
    if (fRing.Count > 0) return fRing.PosAt(0);
    return fIdlePos;
}

size_t TChannel::HeardFrames(int16_t* out, size_t frames, uint64_t latencyUs) {
    TLock lock(fHistMutex);
    const size_t lat = size_t(latencyUs * fFreq / 1000000);
    if (fHist.Count <= lat) return 0;
    // With 10000 frames kept, a latency of 2205 and 1024 frames wanted, frames 6771 to 7794 are
    // copied, oldest first.
    const size_t end = fHist.Count - lat; // one past the frame being heard
    const size_t n = std::min(frames, end);
    for (size_t i = 0; i < n; ++i)
        std::memcpy(out + i * fChans, fHist.FrameAt(end - n + i), fChans * sizeof(int16_t));
    return n;
}

size_t TChannel::HeardFramesAvailable() {
    TLock lock(fHistMutex);
    return fHist.Count;
}

bool TChannel::Seek(uint64_t pos) {
    {
        TLock dlock(fDecMutex);
        if (!fDec) {
            SetError(ORV_ERROR_HANDLE);
            return false;
        }
        // Rounded down to a block. A target past a known length is refused; an unknown length
        // leaves the check to the decoder.
        pos -= pos % BlockAlign();
        const uint64_t len = fDec->Length();
        if ((len != ORV_POS_ERROR && pos > len) || !fDec->Seek(pos)) {
            SetError(ORV_ERROR_POSITION);
            return false;
        }
        fDecEnded = false;
        fDecodeEndFired = false;
        TLock rlock(fRingMutex);
        fRing.Clear();
        fRingEnded = false;
        fIdlePos = pos;
        fReplayWanted = false;
        TLock hlock(fHistMutex);
        fHist.Clear();
        fAtEnd = false;
    }
    fResetMixState = true;
    {
        // Effects restart from silence at the new place instead of ringing on.
        TLock lock(fFxMutex);
        for (auto& fx : fFx)
            fx->Reset();
    }
    return true;
}

// Restarts decoding at the frame being heard and throws away what was decoded ahead. It then
// refills at most a twentieth of a second, 2205 frames at 44100 Hz, capped by the ring's size.
void TChannel::Redecode(uint64_t latencyUs) {
    const uint64_t pos = HeardPosition(latencyUs);
    {
        TLock dlock(fDecMutex);
        if (!fDec || !fDec->Seek(pos - pos % BlockAlign())) return;
        fDecEnded = false;
        TLock rlock(fRingMutex);
        fRing.Clear();
        fRingEnded = false;
        fReplayWanted = false; // decoding again from what was heard covers it
    }
    Fill(std::min(fRingCap, size_t(fFreq) / 20));
}

void TChannel::DropUnheard(uint64_t latencyUs) {
    TLock rlock(fRingMutex);
    // Played on meanwhile: what was dropped is lost, nothing is to be replayed later.
    if (fState != ORV_ACTIVE_PAUSED) return;
    TLock hlock(fHistMutex);
    // Only the frames not yet heard leave the history, and the first of them is where PlayOn
    // resumes; a second drop before playing keeps the earlier replay position.
    const size_t lat = std::min(size_t(latencyUs * fFreq / 1000000), fHist.Count);
    if (lat == 0) return;
    if (!fReplayWanted) fReplayPos = fHist.PosAt(fHist.Count - lat);
    fReplayWanted = true;
    fHist.DropNewest(lat);
}

// Resumes after a pause. When DropUnheard cut frames, the decoder goes back to the first of them
// and the ring is refilled with fillFrames before the state turns to playing; otherwise only the
// state changes.
void TChannel::PlayOn(size_t fillFrames) {
    {
        TLock dlock(fDecMutex);
        uint64_t pos;
        {
            // Checked and set under the ring's lock: a cut made now sees the channel playing.
            TLock rlock(fRingMutex);
            if (!fReplayWanted) {
                fState = ORV_ACTIVE_PLAYING;
                return;
            }
            fReplayWanted = false;
            pos = fReplayPos;
        }
        // The decoder seeks outside the ring's lock (a URL stream's source lock comes first).
        const bool sought = fDec && fDec->Seek(pos);
        TLock rlock(fRingMutex);
        if (!sought) { // a stream that cannot go back: it plays on past what was dropped
            fState = ORV_ACTIVE_PLAYING;
            return;
        }
        fDecEnded = false;
        fRing.Clear();
        fRingEnded = false;
        fAtEnd = false;
    }
    fResetMixState = true;
    Fill(fillFrames);
    fState = ORV_ACTIVE_PLAYING;
}

// Reads straight from the decoder, without ring, history, resampling, volume or syncs. Returns -1
// without a decoder, and fewer frames than asked once the decoder ends.
int64_t TChannel::Pull(int16_t* out, int64_t frames) {
    int64_t done = 0;
    {
        TLock lock(fDecMutex);
        if (!fDec) return -1;
        while (done < frames && !fDecEnded) {
            const int64_t n = fDec->Read(out + done * fChans, frames - done);
            if (n <= 0) {
                fDecEnded = true;
                break;
            }
            done += n;
        }
    }
    if (done > 0) {
        bool haveFx;
        {
            TLock lock(fFxMutex);
            haveFx = !fFx.empty();
        }
        // Samples are converted to float and back only when an effect or DSP procedure is
        // attached.
        if (haveFx || HasDsp()) {
            std::vector<float> f(size_t(done) * fChans);
            for (size_t i = 0; i < f.size(); ++i)
                f[i] = out[i] * (1.f / 32768.f);
            RunEffects(f.data(), int(done));
            RunDsp(f.data(), int(done));
            for (size_t i = 0; i < f.size(); ++i)
                out[i] = ToI16(f[i]);
        }
    }
    return done;
}
