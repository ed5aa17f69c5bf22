#pragma once
// The equalizer's view of the audio engine: the main window's playing channel and the
// engine's effects.

#include "EqEffects.h"

class TEngineEqEffects : public TEqEffects {
public:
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
};
