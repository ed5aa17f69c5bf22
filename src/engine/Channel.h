#pragma once
// One channel: its decoder, the play-ahead ring the update thread fills, the effect chain,
// what has been heard (history for positions, sample data, FFT and levels) and its syncs.
//
// Locks, outermost first. A thread holding one of them takes only locks further down the list:
//   1. the recording's state mutex (Recording.cpp; creates the recording's channel under it)
//   2. TChannel::fDecMutex      the decoder. A tempo wrapper's decoder pulls its source
//                               channel, so a wrapper's fDecMutex comes before its source's.
//   3. TNetSource's mutex       (NetStream.cpp) a URL stream's decoder reads under fDecMutex
//   4. TChannel::fRingMutex     the play-ahead ring (taken under fDecMutex by Seek/Redecode)
//   5. TChannel::fHistMutex     what has been heard (taken under fRingMutex by Seek)
//   6. TChannel::fFxMutex       the effect chain; an effect's own mutex only under it
//   7. TChannel::fSyncMutex     the sync list; queues events under it (SyncQueueMutex)
//   8. leaves, held alone and briefly, nothing taken under them: TEngine's table mutex,
//      play-list mutex, update wake mutex and sync queue mutex, the data-tap mutex,
//      the recording's history mutex
//   9. the log mutex (EngineLog.cpp): anything may log while holding any of the above
// No engine lock is held while a caller's procedure runs (syncs, taps, download and record
// callbacks); an add-on's stream procedures run under fDecMutex, as TOrvStreamProcs says.
//
// The mixing thread (TChannel::Render) never takes fDecMutex and calls out only to DSP
// procedures (taking no lock for them; see RunDsp): it takes
// fRingMutex, fHistMutex, fFxMutex (effects only try their own lock), fSyncMutex and the
// play-list mutex, each briefly and one at a time (fSyncMutex with the queue under it). Its own
// fields (resampler, ramps, scratch buffers) are touched by no other thread. It moves a channel
// only between playing and stalled, and from either to stopped at the end; pause, stop and play
// come from callers and win over it.
#include "Decoder.h"
#include "Effects.h"
#include "Engine.h"
#include "EngineDsp.h"
#include "ThreadAnnotations.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TSync {
    HORVSYNC Handle = 0;
    uint32_t Type = 0;
    uint64_t Param = 0;
    TOrvSyncProc Proc = nullptr;
    void* User = nullptr;
    std::atomic<bool> Removed{false};
};

// Fixed-size frame ring with one byte position per frame.
struct TFrameRing {
    std::vector<int16_t> Data;
    std::vector<uint64_t> Pos;
    size_t Cap = 0, Chans = 0, Head = 0, Count = 0;
    uint64_t Total = 0; // frames ever pushed
    void Init(size_t cap, size_t chans) {
        Cap = cap;
        Chans = chans;
        Data.assign(cap * chans, 0);
        Pos.assign(cap, 0);
        Head = Count = 0;
    }
    void Clear() { Head = Count = 0; }
    void DropNewest(size_t n) { Count -= std::min(n, Count); }
    size_t Free() const { return Cap - Count; }
    // Appends; when full, the oldest frames are dropped (history) — callers of the
    // play-ahead ring never push more than Free().
    void Push(const int16_t* frames, const uint64_t* pos, size_t n);
    // Copies and removes up to n frames from the front.
    size_t Pop(int16_t* frames, uint64_t* pos, size_t n);
    // Frame i counted from the oldest kept one.
    const int16_t* FrameAt(size_t i) const { return &Data[((Head + i) % Cap) * Chans]; }
    uint64_t PosAt(size_t i) const { return Pos[(Head + i) % Cap]; }
};

// Linear-interpolating rate converter from the channel's rate to the device's.
struct TResampler {
    double Step = 1.0; // input frames per output frame
    double Phase = 0.0;
    std::vector<float> Pending; // stereo input frames not yet used up
    void Reset() {
        Phase = 0;
        Pending.clear();
    }
    size_t Needed(size_t outFrames) const; // further input frames for outFrames outputs
    void Push(const float* stereo, size_t frames) {
        Pending.insert(Pending.end(), stereo, stereo + frames * 2);
    }
    // Produces up to outFrames stereo frames into out; returns how many.
    size_t Produce(float* out, size_t outFrames);
};

class TChannel {
public:
    // Identity and format are fixed here and read without locks from then on.
    TChannel(std::unique_ptr<TDecoder> dec, uint32_t flags, std::string fileName, bool music);
    void SetHandle(HORVCHANNEL h) { fHandle = h; } // once, before the channel is published
    HORVCHANNEL Handle() const { return fHandle; }
    uint32_t Flags() const { return fFlags; }
    bool DecodeOnly() const { return fDecodeOnly; }
    bool IsMusic() const { return fIsMusic; }
    const std::string& FileName() const { return fFileName; }
    uint32_t Freq() const { return fFreq; }
    uint32_t Chans() const { return fChans; }
    uint32_t CType() const { return fCType; }
    uint32_t BlockAlign() const { return fChans * 2; }
    // The add-on that decodes it (0 for the core decoders); set after the add-on made it.
    HORVPLUGIN Plugin() const { return fPlugin; }
    void SetPlugin(HORVPLUGIN p) { fPlugin = p; }

    // ---- transport (any thread) ----
    uint32_t State() const { return fState; }
    void SetState(uint32_t s) { fState = s; }
    bool AtEnd() const { return fAtEnd; }
    float Volume() const { return fVolume; }
    float Pan() const { return fPan; }
    void SetVolume(float v) { fVolume = v; }
    void SetPan(float p) { fPan = p; }

    // ---- decoder side (callers and the update thread; never the mixing thread) ----
    void InitBuffers(uint32_t aheadMs);              // before publishing; playing channels only
    size_t RingCapacity() const { return fRingCap; } // fixed by InitBuffers
    uint64_t Length() EXCLUDES(fDecMutex);
    uint64_t DecodePosition() EXCLUDES(fDecMutex); // where a decode channel's owner stands
    bool DecoderRunning() EXCLUDES(fDecMutex);     // a decoder that has not ended
    bool SetDecoderAttribute(uint32_t attrib, float value) EXCLUDES(fDecMutex);
    bool GetDecoderAttribute(uint32_t attrib, float* value) EXCLUDES(fDecMutex);
    const char* Tags(uint32_t kind) EXCLUDES(fDecMutex);
    // The decoder leaves the channel (freeing it); later calls find none.
    std::unique_ptr<TDecoder> TakeDecoder() EXCLUDES(fDecMutex);
    // True once, the first time it is asked after a decode channel's decoder ended.
    bool TakeDecodeEnd() EXCLUDES(fDecMutex);
    // Decodes into the ring until it holds `target` frames or the decoder ends. Called
    // by the update thread and by Play/SetPosition on the caller's thread.
    void Fill(size_t target) EXCLUDES(fDecMutex, fRingMutex);
    bool Seek(uint64_t pos) EXCLUDES(fDecMutex, fRingMutex, fHistMutex, fFxMutex);
    // Drops what was decoded ahead and decodes again from what is heard now, so that a
    // tempo, pitch or rate change is heard at once instead of after the ahead buffer.
    void Redecode(uint64_t latencyUs) EXCLUDES(fDecMutex, fRingMutex, fHistMutex);
    // Decode channels: pulls frames through the effects.
    int64_t Pull(int16_t* out, int64_t frames) EXCLUDES(fDecMutex, fFxMutex);

    // ---- mixing thread ----
    // Adds `frames` device frames to `mix` (stereo float).
    void Render(float* mix, size_t frames, uint32_t devFreq)
        EXCLUDES(fRingMutex, fHistMutex, fFxMutex, fSyncMutex);

    // ---- a pause that cut the sound short ----
    // Mixing thread: the last `latencyUs` of what this channel gave the device were dropped
    // before they were heard. A paused channel forgets them from what was heard and plays
    // them again when it plays on.
    void DropUnheard(uint64_t latencyUs) EXCLUDES(fRingMutex, fHistMutex);
    // Sets the channel playing. When a pause dropped its last sound unheard, that sound is
    // decoded again first (up to `fillFrames`), so playing on neither skips nor repeats.
    void PlayOn(size_t fillFrames) EXCLUDES(fDecMutex, fRingMutex, fHistMutex);

    // ---- what has been heard (any thread) ----
    uint64_t HeardPosition(uint64_t latencyUs) EXCLUDES(fRingMutex, fHistMutex);
    // Copies up to `frames` heard frames ending at the heard point; returns the count.
    size_t HeardFrames(int16_t* out, size_t frames, uint64_t latencyUs) EXCLUDES(fHistMutex);
    size_t HeardFramesAvailable() EXCLUDES(fHistMutex);

    // ---- effects ----
    void AddEffect(std::shared_ptr<TEffect> fx) EXCLUDES(fFxMutex); // kept in priority order
    void RemoveEffect(HORVFX fx) EXCLUDES(fFxMutex);

    // ---- DSP procedures ----
    void AddDsp(HORVDSP dsp, TOrvDspProc proc, void* user, int32_t priority)
        EXCLUDES(fDspWriteMutex);
    // Waits until no pass is inside the removed procedure (unless called from one).
    bool RemoveDsp(HORVDSP dsp) EXCLUDES(fDspWriteMutex);
    void RemoveAllDsp() EXCLUDES(fDspWriteMutex);

    // ---- syncs ----
    void AddSync(std::shared_ptr<TSync> sync) EXCLUDES(fSyncMutex);
    bool RemoveSync(HORVSYNC sync) EXCLUDES(fSyncMutex);
    void RemoveAllSyncs() EXCLUDES(fSyncMutex);
    void QueueSyncs(uint32_t type, uint64_t from, uint64_t to) EXCLUDES(fSyncMutex);

private:
    // What one mixing period found in the ring, and the moves it makes.
    enum class TMixOutcome {
        Fed,     // frames came (or the ring ended): a stalled channel plays again
        Starved, // nothing came though more is to come: a playing channel stalls
    };
    void ApplyMixOutcome(TMixOutcome outcome);
    // Mixing-thread moves; each happens only from its expected state, so a pause or stop
    // made meanwhile on another thread stays.
    bool MoveState(uint32_t from, uint32_t to);
    void Resume() { MoveState(ORV_ACTIVE_STALLED, ORV_ACTIVE_PLAYING); }
    void Stall() { MoveState(ORV_ACTIVE_PLAYING, ORV_ACTIVE_STALLED); }
    // Everything decoded has been mixed: playing or stalled becomes stopped. False when the
    // channel was paused or stopped meanwhile (it ends when it plays on).
    bool Finish() {
        return MoveState(ORV_ACTIVE_PLAYING, ORV_ACTIVE_STOPPED) ||
               MoveState(ORV_ACTIVE_STALLED, ORV_ACTIVE_STOPPED);
    }
    void RunEffects(float* data, int frames) EXCLUDES(fFxMutex);
    // No lock and no allocation: the list is published whole through an atomic pointer, and
    // a writer replacing it waits for fDspInside to drop to 0 before freeing the old one.
    void RunDsp(float* data, int frames);
    bool HasDsp() const { return fDspList.load() != nullptr; }

    struct TDspEntry {
        HORVDSP handle;
        TOrvDspProc proc;
        void* user;
        int32_t priority;
    };
    struct TDspList {
        std::vector<TDspEntry> entries; // by priority, then attachment order
    };
    // Publishes `next` (null for none) and frees the list it replaces once unused.
    void PublishDsp(std::unique_ptr<TDspList> next) REQUIRES(fDspWriteMutex);

    HORVCHANNEL fHandle = 0;
    const uint32_t fFlags;
    const bool fDecodeOnly;
    const bool fIsMusic;
    const std::string fFileName;
    const uint32_t fFreq, fChans, fCType;
    std::atomic<HORVPLUGIN> fPlugin{0};

    TMutex fDecMutex;
    std::unique_ptr<TDecoder> fDec GUARDED_BY(fDecMutex);
    bool fDecEnded GUARDED_BY(fDecMutex) = false;
    bool fDecodeEndFired GUARDED_BY(fDecMutex) = false;

    // play-ahead ring: filled by the update thread, drained by the mixing thread
    TMutex fRingMutex;
    size_t fRingCap = 0;
    TFrameRing fRing GUARDED_BY(fRingMutex);
    bool fRingEnded GUARDED_BY(fRingMutex) = false; // the decoder ended, all is in the ring

    // what has been heard
    TMutex fHistMutex;
    TFrameRing fHist GUARDED_BY(fHistMutex);
    // position reported when nothing has been heard since a seek
    uint64_t fIdlePos GUARDED_BY(fRingMutex) = 0;
    // A pause dropped sound from here on unheard: decode it again when playing on.
    bool fReplayWanted GUARDED_BY(fRingMutex) = false;
    uint64_t fReplayPos GUARDED_BY(fRingMutex) = 0;

    std::atomic<uint32_t> fState{ORV_ACTIVE_STOPPED};
    std::atomic<bool> fAtEnd{false};
    std::atomic<float> fVolume{1.f}, fPan{0.f};
    std::atomic<bool> fResetMixState{false};

    TMutex fFxMutex;
    std::vector<std::shared_ptr<TEffect>> fFx GUARDED_BY(fFxMutex); // by priority, then order

    TMutex fSyncMutex;
    std::vector<std::shared_ptr<TSync>> fSyncs GUARDED_BY(fSyncMutex);

    TMutex fDspWriteMutex; // writers only, never the mixing thread
    std::unique_ptr<TDspList> fDspOwned GUARDED_BY(fDspWriteMutex); // what fDspList points at
    // Lists replaced from inside a procedure: still in use by that pass, freed later.
    std::vector<std::unique_ptr<TDspList>> fDspRetired GUARDED_BY(fDspWriteMutex);
    std::atomic<TDspList*> fDspList{nullptr};
    std::atomic<uint32_t> fDspInside{0}; // passes now running the list

    // mixing-thread state
    TResampler fResampler;
    float fMixVol = 1.f, fMixPan = 0.f;
    std::vector<int16_t> fScratchI;
    std::vector<uint64_t> fScratchPos;
    std::vector<float> fScratchF, fScratchStereo, fScratchOut;
};
