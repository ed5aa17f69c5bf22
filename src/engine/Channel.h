#pragma once
// One channel: its decoder, the play-ahead ring the update thread fills, the effect chain,
// what has been heard (history for positions, sample data, FFT and levels) and its syncs.

#include "Decoder.h"
#include "Effects.h"
#include "Engine.h"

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
    HORVCHANNEL Handle = 0;
    uint32_t Flags = 0;
    bool DecodeOnly = false;
    bool IsMusic = false;
    HORVPLUGIN Plugin = 0;
    std::string FileName;
    uint32_t Freq = 0, Chans = 0, CType = 0;

    // decoder side (update thread and callers; never the mixing thread)
    std::mutex DecMutex;
    std::unique_ptr<TDecoder> Dec;
    bool DecEnded = false;
    bool DecodeEndFired = false;

    // play-ahead ring: filled by the update thread, drained by the mixing thread
    std::mutex RingMutex;
    TFrameRing Ring;
    bool RingEnded = false; // the decoder has finished and everything is in the ring

    // what has been heard
    std::mutex HistMutex;
    TFrameRing Hist;
    uint64_t IdlePos = 0; // position reported when nothing has been heard since a seek

    std::atomic<uint32_t> State{ORV_ACTIVE_STOPPED};
    std::atomic<bool> AtEnd{false};
    std::atomic<float> Volume{1.f}, Pan{0.f};
    std::atomic<bool> ResetMixState{false};

    std::mutex FxMutex;
    std::vector<std::shared_ptr<TEffect>> Fx; // sorted by priority, then order

    std::mutex SyncMutex;
    std::vector<std::shared_ptr<TSync>> Syncs;

    // mixing-thread state
    TResampler Resampler;
    float MixVol = 1.f, MixPan = 0.f;
    std::vector<int16_t> ScratchI;
    std::vector<uint64_t> ScratchPos;
    std::vector<float> ScratchF, ScratchStereo, ScratchOut;

    void InitBuffers(uint32_t aheadMs);
    uint64_t Length();
    // Decodes into the ring until it holds `target` frames or the decoder ends. Called
    // by the update thread and by Play/SetPosition on the caller's thread.
    void Fill(size_t target);
    // Mixing thread: adds `frames` device frames to `mix` (stereo float).
    void Render(float* mix, size_t frames, uint32_t devFreq, uint64_t latencyUs);
    uint64_t HeardPosition(uint64_t latencyUs);
    // Copies up to `frames` heard frames ending at the heard point; returns the count.
    size_t HeardFrames(int16_t* out, size_t frames, uint64_t latencyUs);
    bool Seek(uint64_t pos);
    // Drops what was decoded ahead and decodes again from what is heard now, so that a
    // tempo, pitch or rate change is heard at once instead of after the ahead buffer.
    void Redecode(uint64_t latencyUs);
    // Decode channels: pulls frames through the effects.
    int64_t Pull(int16_t* out, int64_t frames);
    void RunEffects(float* data, int frames);
    void QueueSyncs(uint32_t type, uint64_t from, uint64_t to);
};
