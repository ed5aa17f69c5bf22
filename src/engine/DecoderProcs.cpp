// A stream fed by an add-on's procedures (decoder add-ons, the tempo wrapper).

#include "Decoder.h"

namespace {

// Every call is forwarded to the add-on's procedures with fUser. When a procedure is absent, read
// gives -1, seek and the attribute calls give false, length gives ORV_POS_ERROR and position falls
// back to fCounted.
class TProcsDecoder final : public TDecoder {
public:
    TProcsDecoder(uint32_t freq, uint32_t chans, const TOrvStreamProcs& procs, void* user)
        : fProcs(procs), fUser(user) {
        Freq = freq;
        Chans = chans;
        // A ctype of 0 is typed as a custom stream.
        CType = procs.ctype ? procs.ctype : ORV_CTYPE_STREAM_CUSTOM;
    }
    ~TProcsDecoder() override {
        // The add-on's free procedure runs once, when the decoder is destroyed.
        if (fProcs.free) fProcs.free(fUser);
    }
    int64_t Read(int16_t* buffer, int64_t frames) override {
        const int64_t n = fProcs.read ? fProcs.read(fUser, buffer, frames) : -1;
        if (n > frames) return -1; // a misbehaving add-on must not make us read past the buffer
        // fCounted counts bytes delivered: frames times BlockAlign().
        if (n > 0) fCounted += uint64_t(n) * BlockAlign();
        return n;
    }
    bool Seek(uint64_t bytePos) override {
        if (!fProcs.seek || !fProcs.seek(fUser, bytePos)) return false;
        // The position is rounded down to a whole frame: with a BlockAlign() of 4, a seek to byte
        // 1001 counts as 1000.
        fCounted = bytePos - bytePos % BlockAlign();
        return true;
    }
    uint64_t Length() override { return fProcs.length ? fProcs.length(fUser) : ORV_POS_ERROR; }
    uint64_t Position() override { return fProcs.position ? fProcs.position(fUser) : fCounted; }
    bool SetAttribute(uint32_t a, float v) override {
        return fProcs.setAttribute && fProcs.setAttribute(fUser, a, v);
    }
    bool GetAttribute(uint32_t a, float* v) override {
        return fProcs.getAttribute && fProcs.getAttribute(fUser, a, v);
    }
    const char* Tags(uint32_t kind) override {
        return fProcs.getTags ? fProcs.getTags(fUser, kind) : nullptr;
    }

private:
    TOrvStreamProcs fProcs;
    void* fUser;
    uint64_t fCounted = 0;
};

} // namespace

std::unique_ptr<TDecoder> MakeProcsDecoder(uint32_t freq, uint32_t chans,
                                           const TOrvStreamProcs& procs, void* user) {
    return std::make_unique<TProcsDecoder>(freq, chans, procs, user);
}
