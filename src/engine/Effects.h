#pragma once
// Channel effects: the ten-band (or any count) peaking equaliser, the compressor, the
// reverb and the dynamic amplification. They run on float frames in -1..1 at the
// channel's rate. Parameters are set from any thread and picked up at the start of the
// next block; every change is ramped over that block so that nothing clicks.

#include "Engine.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class TEffect {
public:
    virtual ~TEffect() = default;
    uint32_t Type = 0;
    int32_t Priority = 0;
    uint64_t Order = 0; // attachment order among equal priorities
    HORVFX Handle = 0;

    bool SetParameters(const void* params);
    bool GetParameters(void* params);
    void Reset() { fResetPending = true; }
    // Runs the effect in place on `frames` interleaved frames.
    void Process(float* data, int frames, int chans, int rate);

protected:
    virtual bool Validate(const void* params) const = 0;
    virtual size_t ParamSize() const = 0;
    virtual void CopyIn(const void* params) = 0;  // under fMutex, into the pending record
    virtual void CopyOut(void* params) const = 0; // under fMutex
    virtual void ApplyPending() = 0;              // under fMutex, on the processing thread
    virtual void Run(float* data, int frames, int chans, int rate) = 0;
    virtual void ClearState() = 0;

private:
    std::mutex fMutex;
    std::atomic<bool> fDirty{false};
    std::atomic<bool> fResetPending{false};
};

std::unique_ptr<TEffect> CreateEffect(uint32_t type); // null for an unknown type
