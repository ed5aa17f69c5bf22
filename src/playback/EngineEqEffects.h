#pragma once
// The equalizer's view of the audio engine: the transport's playing channel and the
// engine's effects.

#include "EqEffects.h"

#include <functional>

class TEngineEqEffects : public TEqEffects {
public:
    // channel: the channel that plays now (0 when none).
    explicit TEngineEqEffects(std::function<HCHANNEL()> channel) : Channel(std::move(channel)) {}
    HCHANNEL CurrentChannel() const override;
    HFX ChannelSetFX(HCHANNEL channel, int type, int priority) override;
    bool ChannelRemoveFX(HCHANNEL channel, HFX fx) override;
    bool FXSetParameters(HFX fx, const TPeakEqParams& p) override;
    bool FXSetParameters(HFX fx, const TCompressorParams& p) override;
    bool FXSetParameters(HFX fx, const TReverbParams& p) override;
    bool FXSetParameters(HFX fx, const TAutoGainParams& p) override;
    bool FXGetParameters(HFX fx, TPeakEqParams& p) override;
    bool FXGetParameters(HFX fx, TCompressorParams& p) override;
    bool FXGetParameters(HFX fx, TReverbParams& p) override;
    uint32_t ChannelGetLevel(HCHANNEL channel) override;

private:
    std::function<HCHANNEL()> Channel;
};
