/*
 * Implements TEqEffects over an in-memory map from handle to Fx record, so tests can ask by
 * channel and type what the window attached and with which parameters. ChannelSetFX hands out
 * increasing handles. The FXSetParameters overloads write into a record only when the handle and
 * effect type agree, and FXGetParameters reads back under the same check. The test sets Channel
 * and Level to choose the current channel and the packed level it reports.
 */
#pragma once
// An engine stand-in for the equalizer tests: keeps every attached effect with its channel,
// type and parameters, and refuses what a real engine refuses (no channel, unknown handles).
#include "EqEffects.h"

#include <map>
#include <vector>

class TFakeEqEffects : public TEqEffects {
public:
    // One attached effect: its channel and type, plus the last parameters set for each kind; only
    // the block that matches Type is ever written.
    struct Fx {
        HCHANNEL Channel;
        int Type;
        // Peak EQ parameters are kept per band number, so each band can be set and read on its
        // own.
        std::map<int, TPeakEqParams> Bands;
        TCompressorParams Compressor;
        TReverbParams Reverb;
        TAutoGainParams AutoGain;
    };

    // The channel and packed level that the test wants reported.
    HCHANNEL Channel = 0;
    uint32_t Level = 0;
    std::map<HFX, Fx> Effects;
    // Counts every removal attempt, including refused ones.
    int RemoveCalls = 0;

    // Types attached to a channel, in attachment order (handles grow).
    std::vector<int> TypesOn(HCHANNEL ch) const {
        std::vector<int> t;
        // std::map iterates in handle order, and handles only grow, so this yields attachment
        // order.
        for (const auto& [h, fx] : Effects)
            if (fx.Channel == ch) t.push_back(fx.Type);
        return t;
    }
    const Fx* Find(HCHANNEL ch, int type) const {
        for (const auto& [h, fx] : Effects)
            if (fx.Channel == ch && fx.Type == type) return &fx;
        return nullptr;
    }

    HCHANNEL CurrentChannel() const override { return Channel; }
    HFX ChannelSetFX(HCHANNEL ch, int type, int) override {
        // Channel 0 is refused with handle 0; real handles start at 100, so 0 never names an
        // effect.
        if (ch == 0) return 0;
        Effects[next_] = Fx{ch, type, {}, {}, {}, {}};
        return next_++;
    }
    bool ChannelRemoveFX(HCHANNEL ch, HFX fx) override {
        ++RemoveCalls;
        auto it = Effects.find(fx);
        // Refuses unknown handles and handles attached to another channel.
        if (it == Effects.end() || it->second.Channel != ch) return false;
        Effects.erase(it);
        return true;
    }
    bool FXSetParameters(HFX h, const TPeakEqParams& p) override {
        Fx* fx = get(h, EQ_FX_PEAKEQ);
        if (!fx) return false;
        fx->Bands[p.Band] = p;
        return true;
    }
    bool FXSetParameters(HFX h, const TCompressorParams& p) override {
        return set(h, EQ_FX_COMPRESSOR, &Fx::Compressor, p);
    }
    bool FXSetParameters(HFX h, const TReverbParams& p) override {
        return set(h, EQ_FX_REVERB, &Fx::Reverb, p);
    }
    bool FXSetParameters(HFX h, const TAutoGainParams& p) override {
        return set(h, EQ_FX_AUTOGAIN, &Fx::AutoGain, p);
    }
    bool FXGetParameters(HFX h, TPeakEqParams& p) override {
        Fx* fx = get(h, EQ_FX_PEAKEQ);
        // Reading a band that was never set fails instead of returning defaults.
        if (!fx || !fx->Bands.count(p.Band)) return false;
        p = fx->Bands[p.Band];
        return true;
    }
    bool FXGetParameters(HFX h, TCompressorParams& p) override {
        Fx* fx = get(h, EQ_FX_COMPRESSOR);
        if (!fx) return false;
        p = fx->Compressor;
        return true;
    }
    bool FXGetParameters(HFX h, TReverbParams& p) override {
        Fx* fx = get(h, EQ_FX_REVERB);
        if (!fx) return false;
        p = fx->Reverb;
        return true;
    }
    // Any channel other than Channel reports all bits set.
    uint32_t ChannelGetLevel(HCHANNEL ch) override { return ch == Channel ? Level : 0xFFFFFFFF; }

private:
    Fx* get(HFX h, int type) {
        auto it = Effects.find(h);
        // A handle of another effect type counts as missing, so parameters sent to the wrong kind
        // of effect are refused.
        return it != Effects.end() && it->second.Type == type ? &it->second : nullptr;
    }
    // Shared body of the non-EQ setters: field is a member pointer that selects which parameter
    // block of Fx to overwrite.
    template <typename P> bool set(HFX h, int type, P Fx::*field, const P& p) {
        Fx* fx = get(h, type);
        if (!fx) return false;
        fx->*field = p;
        return true;
    }
    HFX next_ = 100;
};
