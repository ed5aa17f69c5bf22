/*
 * Adapts the equalizer's TEqEffects calls to the engine's Orv functions. Each parameter struct is
 * copied field for field into its engine counterpart, and channels are converted between the
 * equalizer's bit masks and the engine's indices. The playing channel is read through the callback
 * given at construction.
 */
#include "EngineEqEffects.h"
#include "Engine.h"

#include <bit>

namespace {
// The equalizer names channels by bit mask, the engine by index.
int32_t engineChannel(int32_t mask) {
    // Both all-channels and 0 mean every channel. Otherwise the lowest set bit picks the index:
    // mask 4 (binary 100) gives 2, and mask 6 gives 1, with higher bits dropped.
    if (mask == EQ_ALL_CHANNELS || mask == 0) return ORV_FX_CHAN_ALL;
    return int32_t(std::countr_zero(uint32_t(mask)));
}
int32_t eqChannel(int32_t index) {
    // A negative index means all channels. Index 2 gives mask 4, so mask 4 goes to 2 and back to
    // 4.
    return index < 0 ? EQ_ALL_CHANNELS : int32_t(1u << index);
}
} // namespace

HCHANNEL TEngineEqEffects::CurrentChannel() const {
    // With no callback, the result is 0, meaning no channel.
    return Channel ? Channel() : 0;
}

HFX TEngineEqEffects::ChannelSetFX(HCHANNEL channel, int type, int priority) {
    return OrvChannelSetFX(channel, uint32_t(type), priority);
}

bool TEngineEqEffects::ChannelRemoveFX(HCHANNEL channel, HFX fx) {
    return OrvChannelRemoveFX(channel, fx);
}

bool TEngineEqEffects::FXSetParameters(HFX fx, const TPeakEqParams& p) {
    // Q is passed on only when Bandwidth is 0; otherwise 0 goes in its place.
    const TOrvPeakEqParams e{p.Band,   p.Bandwidth, p.Bandwidth == 0 ? p.Q : 0,
                             p.Center, p.Gain,      engineChannel(p.Channel)};
    return OrvFXSetParameters(fx, &e);
}

bool TEngineEqEffects::FXSetParameters(HFX fx, const TCompressorParams& p) {
    const TOrvCompressorParams e{p.Gain, p.Attack, p.Release, p.Threshold, p.Ratio, p.Predelay};
    return OrvFXSetParameters(fx, &e);
}

bool TEngineEqEffects::FXSetParameters(HFX fx, const TReverbParams& p) {
    const TOrvReverbParams e{p.InGain, p.ReverbMix, p.ReverbTime, p.HighFreqRTRatio};
    return OrvFXSetParameters(fx, &e);
}

bool TEngineEqEffects::FXSetParameters(HFX fx, const TAutoGainParams& p) {
    const TOrvDampParams e{p.Target, p.Quiet, p.Rate, p.Gain, p.Delay, engineChannel(p.Channel)};
    return OrvFXSetParameters(fx, &e);
}

bool TEngineEqEffects::FXGetParameters(HFX fx, TPeakEqParams& p) {
    TOrvPeakEqParams e{};
    // Only the requested band is set before the call; every other field starts at zero. On
    // failure, p is left as it was.
    e.lBand = p.Band;
    if (!OrvFXGetParameters(fx, &e)) return false;
    // The engine's channel index comes back as a bit mask.
    p = {e.lBand, e.fBandwidth, e.fQ, e.fCenter, e.fGain, eqChannel(e.lChannel)};
    return true;
}

bool TEngineEqEffects::FXGetParameters(HFX fx, TCompressorParams& p) {
    TOrvCompressorParams e{};
    if (!OrvFXGetParameters(fx, &e)) return false;
    p = {e.fGain, e.fAttack, e.fRelease, e.fThreshold, e.fRatio, e.fPredelay};
    return true;
}

bool TEngineEqEffects::FXGetParameters(HFX fx, TReverbParams& p) {
    TOrvReverbParams e{};
    if (!OrvFXGetParameters(fx, &e)) return false;
    p = {e.fInGain, e.fReverbMix, e.fReverbTime, e.fHighFreqRTRatio};
    return true;
}

uint32_t TEngineEqEffects::ChannelGetLevel(HCHANNEL channel) {
    return OrvChannelGetLevel(channel);
}
