// orv_spx.so: Ogg Speex through libspeex and libogg, as 16-bit samples. Speex has no
// seek index of its own, so a seek decodes again from the start and drops what lies before
// the target (the codec is light enough for that).

#include "AddonDeclarations.h"
#include "AddonDecoder.h"
#include "AddonInput.h"

#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_callbacks.h>
#include <speex/speex_header.h>
#include <speex/speex_stereo.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// This caps the frame size Start accepts, and it sizes DecodeMore's pcm buffer at twice this for
// stereo.
constexpr int kMaxFrameSize = 2048;

// Start reads from byte 0 and Reset tears everything down. SeekNear does both and sets fRestarted,
// so the next block is reported as starting at frame 0.
class TSpxDecoder : public TAddonDecoder {
public:
    ~TSpxDecoder() override { Reset(); }
    TAddonInput fInput;

    bool Open() {
        if (!Start()) return false;
        fRate = uint32_t(fHeader.rate);
        fChans = uint32_t(fHeader.nb_channels);
        // This must follow Start, because LastGranule matches pages against the fSerial that the
        // first NextPacket set.
        fTotalFrames = LastGranule();
        return true;
    }
    bool DecodeMore(TSampleBlock& out, int64_t& firstFrame) override {
        if (fRestarted) {
            fRestarted = false;
            // firstFrame is written only after a restart; otherwise the caller's value stays as it
            // was.
            firstFrame = 0;
        }
        for (;;) {
            ogg_packet op;
            const int rc = NextPacket(op);
            // The end of the data (0) and corrupt data (-1) both end decoding.
            if (rc <= 0) return false;
            // The whole packet is loaded into fBits, and each speex_decode_int call takes one
            // frame from it.
            speex_bits_read_from(&fBits, reinterpret_cast<char*>(op.packet), int(op.bytes));
            out.clear();
            for (int f = 0; f < fFramesPerPacket; ++f) {
                int16_t pcm[kMaxFrameSize * 2];
                const int r = speex_decode_int(fState, &fBits, pcm);
                if (r == -1) break;                                     // end of the packet
                if (r == -2 || speex_bits_remaining(&fBits) < 0) break; // corrupt
                if (fChans == 2) speex_decode_stereo_int(pcm, fFrameSize, &fStereo);
                int skip = 0;
                // For example, with a lookahead of 40 and a frame size of 160, the first frame
                // yields 120 frames and each later frame yields 160. The offset is multiplied by
                // fChans because the samples are interleaved.
                if (fLookahead > 0) { // the decoder's delay, not audio
                    skip = std::min(fLookahead, fFrameSize);
                    fLookahead -= skip;
                }
                out.insert(out.end(), pcm + skip * fChans, pcm + fFrameSize * fChans);
            }
            // A packet that gives no samples, such as one corrupt from its first frame, is passed
            // over for the next packet.
            if (!out.empty()) return true;
        }
    }
    bool SeekNear(uint64_t) override {
        // Start builds the sync state, stream, decoder and lookahead again, so decoding starts
        // over from the first packet.
        Reset();
        if (!Start()) return false;
        fRestarted = true;
        return true;
    }

private:
    SpeexHeader fHeader{};
    void* fState = nullptr;
    SpeexBits fBits{};
    bool fBitsInit = false;
    SpeexStereoState fStereo = SPEEX_STEREO_STATE_INIT;
    SpeexCallback fStereoCallback{};
    int fFrameSize = 0, fFramesPerPacket = 1, fLookahead = 0;
    ogg_sync_state fSync{};
    ogg_stream_state fStream{};
    bool fSyncInit = false, fStreamInit = false, fRestarted = false;
    int fSerial = 0;

    // The init flags make Reset safe to call twice. fStereo is left as it is here, and Start sets
    // it again.
    void Reset() {
        if (fState) speex_decoder_destroy(fState);
        fState = nullptr;
        if (fBitsInit) speex_bits_destroy(&fBits);
        fBitsInit = false;
        if (fStreamInit) ogg_stream_clear(&fStream);
        if (fSyncInit) ogg_sync_clear(&fSync);
        fStreamInit = fSyncInit = false;
    }
    // 1 and a packet of the first logical stream, 0 at the end, -1 on corrupt data.
    int NextPacket(ogg_packet& op) {
        // Packets are drained from the stream first. Only when none is left is another page
        // pulled, reading 8192 bytes at a time until a page is complete.
        for (;;) {
            if (fStreamInit) {
                const int r = ogg_stream_packetout(&fStream, &op);
                if (r == 1) return 1;
                // r == -1 is a gap in the data: go on with the next packet
            }
            ogg_page og;
            int p;
            while ((p = ogg_sync_pageout(&fSync, &og)) != 1) {
                char* buf = ogg_sync_buffer(&fSync, 8192);
                if (!buf) return -1;
                const size_t got = fInput.Read(buf, 8192);
                if (got == 0) return 0;
                ogg_sync_wrote(&fSync, long(got));
            }
            // The first page after a Reset fixes the serial, and pages with any other serial are
            // dropped.
            if (!fStreamInit) {
                fSerial = ogg_page_serialno(&og);
                ogg_stream_init(&fStream, fSerial);
                fStreamInit = true;
            }
            if (ogg_page_serialno(&og) == fSerial) ogg_stream_pagein(&fStream, &og);
        }
    }
    bool Start() {
        ogg_sync_init(&fSync);
        fSyncInit = true;
        fInput.Seek(0);
        ogg_packet op;
        // Packets shorter than a Speex header, or without its "Speex   " tag, are rejected.
        if (NextPacket(op) != 1 || op.bytes < 80 || std::memcmp(op.packet, "Speex   ", 8) != 0)
            return false;
        SpeexHeader* h = speex_packet_to_header(reinterpret_cast<char*>(op.packet), int(op.bytes));
        if (!h) return false;
        fHeader = *h;
        speex_header_free(h);
        // These bounds keep the channel count within what the stereo path handles and the frames
        // per packet within DecodeMore's loop. They also keep the rate and mode to values libspeex
        // knows.
        if (fHeader.mode < 0 || fHeader.mode >= SPEEX_NB_MODES || fHeader.nb_channels < 1 ||
            fHeader.nb_channels > 2 || fHeader.frames_per_packet < 1 ||
            fHeader.frames_per_packet > 10 || fHeader.rate < 1000 || fHeader.rate > 48000)
            return false;
        const SpeexMode* mode = speex_lib_get_mode(fHeader.mode);
        if (!mode || !(fState = speex_decoder_init(mode))) return false;
        speex_decoder_ctl(fState, SPEEX_GET_FRAME_SIZE, &fFrameSize);
        if (fFrameSize <= 0 || fFrameSize > kMaxFrameSize) return false;
        int enh = 1;
        speex_decoder_ctl(fState, SPEEX_SET_ENH, &enh);
        speex_decoder_ctl(fState, SPEEX_GET_LOOKAHEAD, &fLookahead);
        // The clamp keeps the skipped delay to at most one frame.
        fLookahead = std::max(0, std::min(fLookahead, fFrameSize));
        // The in-band stereo handler updates fStereo, which speex_decode_stereo_int then uses to
        // split each frame into two channels.
        if (fHeader.nb_channels == 2) {
            fStereo = SPEEX_STEREO_STATE_INIT;
            fStereoCallback.callback_id = SPEEX_INBAND_STEREO;
            fStereoCallback.func = speex_std_stereo_request_handler;
            fStereoCallback.data = &fStereo;
            speex_decoder_ctl(fState, SPEEX_SET_HANDLER, &fStereoCallback);
        }
        fFramesPerPacket = fHeader.frames_per_packet;
        speex_bits_init(&fBits);
        fBitsInit = true;
        // the comment packet and any extra headers come before the audio
        for (int i = 0; i < 1 + fHeader.extra_headers && i < 16; ++i)
            if (NextPacket(op) != 1) return false;
        return true;
    }
    // The granule position of the stream's last page: its length in frames.
    uint64_t LastGranule() {
        // The tail holds the last 65,563 bytes, more than the largest Ogg page, so the last page
        // always begins inside it.
        const int64_t size = fInput.Size(), back = std::min<int64_t>(size, 65536 + 27);
        std::vector<unsigned char> tail(static_cast<size_t>(back));
        // The read position is restored afterward, so decoding goes on from where Start left it.
        const int64_t keep = fInput.Tell();
        fInput.Seek(size - back);
        tail.resize(fInput.Read(tail.data(), tail.size()));
        fInput.Seek(keep);
        int64_t granule = -1;
        // Each "OggS" match is checked, and the last page of our serial with a non-negative
        // granule wins. Offset 6 holds the granule position and offset 14 the serial.
        for (size_t i = 0; i + 27 <= tail.size(); ++i) {
            if (std::memcmp(&tail[i], "OggS", 4) != 0) continue;
            uint32_t serial;
            std::memcpy(&serial, &tail[i + 14], 4); // little-endian on our targets
            if (int(serial) != fSerial) continue;
            int64_t g;
            std::memcpy(&g, &tail[i + 6], 8);
            if (g >= 0) granule = g;
        }
        // With no such page, or a granule of 0, the length is reported as 0.
        return granule > 0 ? uint64_t(granule) : 0;
    }
};

} // namespace

ORV_ADDON_EXPORT HORVCHANNEL OrvSPX_StreamCreateFile(bool mem, const void* file, uint64_t offset,
                                                     uint64_t length, uint32_t flags) {
    return OpenAddonDecoder<TSpxDecoder>(mem, file, offset, length, flags);
}

ORV_ADDON_EXPORT const TOrvAddonDescriptor* OrvAddonGetDescriptor() {
    // The statics are built once, on the first call, so the returned pointer stays valid.
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvSPX_StreamCreateFile)};
    static const TOrvAddonDescriptor desc =
        OrvAddonDescribe(kOrvSpxAddon, OrvSPX_StreamCreateFile, entries);
    return &desc;
}
