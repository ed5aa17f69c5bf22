/*
 * Turns a subclass's DecodeMore and SeekNear into the engine's stream procedures. Read copies
 * whole frames out of fPending and calls Refill when it runs dry. Refill decodes the next block
 * and drops any frames before fDropUntil. SeekBytes turns a byte position into a frame, calls
 * SeekNear, and sets fDropUntil so that reading resumes on exactly that frame. CreateAddonChannel
 * checks the format, then hands the decoder to the engine behind procedures that forward to these
 * methods.
 */
#include "AddonDecoder.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint64_t kMaxEndPadding = 8192; // frames
}

bool TAddonDecoder::Refill() {
    fPendingPos = 0;
    while (!fEnded) {
        int64_t first = -1;
        fPending.clear(); // decoded in place: no copy per block
        if (!DecodeMore(fPending, first)) {
            fPending.clear();
            fEnded = true;
            break;
        }
        // Cuts off a trailing partial frame so that counts stay in whole frames, e.g. 7 samples in
        // stereo become 6.
        fPending.resize(fPending.size() - fPending.size() % fChans);
        // A frame index reported by the decoder overrides the running count, so that fNext follows
        // where a seek really landed.
        uint64_t at = first >= 0 ? uint64_t(first) : fNext;
        size_t skip = 0;
        if (at < fDropUntil) { // still before the seek target
            // Worked example: fDropUntil 1000, block starting at 900 with 256 frames gives drop
            // 100, skip 100*fChans and at 1000; a 50-frame block is dropped whole.
            const uint64_t drop = std::min<uint64_t>(fDropUntil - at, fPending.size() / fChans);
            skip = size_t(drop) * fChans;
            at += drop;
        }
        fNext = at;
        // A block lying entirely before the target gives nothing, and the loop decodes the next
        // one.
        if (skip < fPending.size()) {
            fPendingPos = skip;
            // Cleared only once a frame at or past the target is reached, so drops continue across
            // blocks.
            fDropUntil = 0;
            return true;
        }
    }
    return false;
}

int64_t TAddonDecoder::Read(int16_t* out, int64_t frames) {
    int64_t done = 0;
    while (done < frames) {
        if (fTotalFrames && fNext >= fTotalFrames) break; // never past the stated length
        size_t avail = (fPending.size() - fPendingPos) / fChans;
        if (avail == 0) {
            if (Refill()) continue;
            // A length worked out from frame headers may promise a frame the decoder does not
            // give: the stated length still holds, closed with silence. A bigger gap is a
            // truncated file and ends where the data ends.
            const uint64_t missing = fTotalFrames > fNext ? fTotalFrames - fNext : 0;
            // Example: headers promise 1000 frames but decoding stops at 990, so 10 silent frames
            // are given; a gap over 8192 frames ends the read short.
            if (missing == 0 || missing > kMaxEndPadding) break;
            const size_t n = size_t(std::min<uint64_t>(missing, uint64_t(frames - done)));
            std::memset(out + done * fChans, 0, n * fChans * sizeof(int16_t));
            done += int64_t(n);
            fNext += n;
            continue;
        }
        size_t n = std::min<size_t>(avail, size_t(frames - done));
        // Clamps the copy so that Read never passes fTotalFrames.
        if (fTotalFrames) n = size_t(std::min<uint64_t>(n, fTotalFrames - fNext));
        std::memcpy(out + done * fChans, fPending.data() + fPendingPos,
                    n * fChans * sizeof(int16_t));
        fPendingPos += n * fChans;
        done += int64_t(n);
        fNext += n;
    }
    return done;
}

bool TAddonDecoder::SeekBytes(uint64_t bytePos) {
    // Samples are 16-bit, so a frame takes fChans*2 bytes; in stereo, byte 4000 is frame 1000.
    const uint64_t frame = bytePos / (uint64_t(fChans) * 2);
    if (fTotalFrames && frame > fTotalFrames) return false;
    fPending.clear();
    fPendingPos = 0;
    // A seek to exactly the end decodes nothing and leaves the stream ended.
    if (fTotalFrames && frame == fTotalFrames) { // at the end: nothing left to decode
        fNext = frame;
        fEnded = true;
        return true;
    }
    if (!SeekNear(frame)) return false;
    fEnded = false;
    fNext = frame; // a decoder that does not report where it landed restarted right here
    fDropUntil = frame;
    return true;
}

uint64_t TAddonDecoder::LengthBytes() const {
    // An unknown length is reported as ORV_POS_ERROR rather than 0.
    return fTotalFrames ? fTotalFrames * fChans * 2 : ORV_POS_ERROR;
}

namespace {
TAddonDecoder* Dec(void* user) {
    return static_cast<TAddonDecoder*>(user);
}
int64_t ProcRead(void* u, int16_t* out, int64_t frames) {
    return Dec(u)->Read(out, frames);
}
bool ProcSeek(void* u, uint64_t pos) {
    return Dec(u)->SeekBytes(pos);
}
uint64_t ProcLength(void* u) {
    return Dec(u)->LengthBytes();
}
uint64_t ProcPosition(void* u) {
    return Dec(u)->PositionBytes();
}
const char* ProcTags(void* u, uint32_t kind) {
    const TAddonDecoder* d = Dec(u);
    return kind == ORV_TAG_OGG && !d->fOggTags.empty() ? d->fOggTags.c_str() : nullptr;
}
void ProcFree(void* u) {
    delete Dec(u);
}
const TOrvStreamProcs kProcs = {ORV_CTYPE_STREAM_PLUGIN,
                                ProcRead,
                                ProcSeek,
                                ProcLength,
                                ProcPosition,
                                nullptr,
                                nullptr,
                                ProcTags,
                                ProcFree};
} // namespace

bool AddonFlagsOk(uint32_t flags) {
    // Output is 16-bit only, so float samples are refused.
    if (flags & ORV_SAMPLE_FLOAT) {
        OrvSetError(ORV_ERROR_FORMAT);
        return false;
    }
    return true;
}

bool AddonFormatOk(const TAddonDecoder& dec) {
    // Accepts 1000 to 384000 Hz and 1 to 8 channels.
    if (dec.fRate < 1000 || dec.fRate > 384000 || dec.fChans < 1 || dec.fChans > 8) {
        OrvSetError(ORV_ERROR_FILEFORM);
        return false;
    }
    return true;
}

HORVCHANNEL CreateAddonChannel(TAddonDecoder* dec, bool mem, const void* file, uint32_t flags) {
    if (!dec) return 0;
    if (!AddonFormatOk(*dec)) {
        delete dec;
        return 0;
    }
    const HORVCHANNEL h = OrvStreamCreateProcs(dec->fRate, dec->fChans, flags, &kProcs, dec,
                                               mem ? nullptr : static_cast<const char*>(file));
    // On success the stream holds the decoder, and ProcFree deletes it.
    if (!h) delete dec;
    return h;
}
