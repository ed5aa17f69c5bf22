// MPEG-1/2/2.5 layers I-III through libmpg123. mpg123 resyncs through almost anything, so
// the content is checked first: two consecutive matching frame headers after any ID3v2 tag.

#include "Decoder.h"
#include "EngineLog.h"
#include "MpegFrameHeader.h"

#include <cstring>
#include <mpg123.h>

namespace {

// Offset of the first of two matching frames within the first 64 KB after the ID3v2 tag.
bool LooksLikeMpeg(TByteSource& src, int* layerOut) {
    // An ID3v2 header is 10 bytes. Its size field holds four 7-bit bytes: 00 00 02 01 gives (2 <<
    // 7) | 1 = 257, so the audio starts at 10 + 257 = 267. Ten more bytes are added when bit 4 of
    // the flags byte announces a footer.
    std::vector<uint8_t> head = src.Peek(10);
    int64_t start = 0;
    if (head.size() == 10 && std::memcmp(head.data(), "ID3", 3) == 0) {
        const int64_t size = (int64_t(head[6] & 0x7F) << 21) | (int64_t(head[7] & 0x7F) << 14) |
                             (int64_t(head[8] & 0x7F) << 7) | int64_t(head[9] & 0x7F);
        start = 10 + size + ((head[5] & 0x10) ? 10 : 0);
    }
    // A tag that claims to reach or pass the end of the file leaves no audio to check.
    if (start >= src.Size()) return false;
    // The read position is saved and restored, so probing leaves the source where it was.
    const int64_t keep = src.Tell();
    // Candidates start within the first 64 KB. The extra 8 KB lets a frame near the end of that
    // window still have its successor inside the buffer.
    std::vector<uint8_t> buf(65536 + 8192);
    src.Seek(start, SEEK_SET);
    buf.resize(src.Read(buf.data(), buf.size()));
    src.Seek(keep, SEEK_SET);
    const size_t scan = std::min<size_t>(buf.size(), 65536);
    for (size_t i = 0; i + 4 <= scan; ++i) {
        TMpegFrameHeader a, b;
        if (!ParseMpegFrameHeader(&buf[i], a)) continue;
        const size_t next = i + size_t(a.Size);
        // The computed successor would start beyond the data read.
        if (next + 4 > buf.size()) {
            // A single-frame file: accept only when it starts right at the data.
            if (i == 0 && next == size_t(src.Size() - start)) {
                *layerOut = a.Layer;
                return true;
            }
            continue;
        }
        // The second header must agree on version, layer and rate. Random bytes that pass as one
        // header seldom give a matching one at the computed offset.
        if (ParseMpegFrameHeader(&buf[next], b) && b.Version == a.Version && b.Layer == a.Layer &&
            b.Rate == a.Rate) {
            *layerOut = a.Layer;
            return true;
        }
    }
    return false;
}

// The handle is the TByteSource pointer given to mpg123_open_handle. Reads pass straight through
// to it.
mpg123_ssize_t ReadCb(void* h, void* buf, size_t n) {
    return mpg123_ssize_t(static_cast<TByteSource*>(h)->Read(buf, n));
}
// Returns the new position, or -1 when the source refuses the seek.
off_t SeekCb(void* h, off_t pos, int whence) {
    auto* s = static_cast<TByteSource*>(h);
    if (!s->Seek(int64_t(pos), whence)) return -1;
    return off_t(s->Tell());
}

// Owns both the source and the mpg123 handle. The destructor closes and deletes the handle, and
// the source outlives it as a member.
class TMpegDecoder final : public TFrameDecoder {
public:
    ~TMpegDecoder() override {
        if (fHandle) {
            mpg123_close(fHandle);
            mpg123_delete(fHandle);
        }
    }
    // The order matters. The reader must be replaced before mpg123_open_handle. The output format
    // can only be narrowed after mpg123_getformat has found the stream's own rate and channels.
    bool Open(std::unique_ptr<TByteSource> src, int layer) {
        fSrc = std::move(src);
        fLabel = SourceLabel(*fSrc);
        int err = 0;
        fHandle = mpg123_new(nullptr, &err);
        if (!fHandle) {
            LogLine("MPEG audio %s: %s", fLabel.c_str(), mpg123_plain_strerror(err));
            return false;
        }
        // QUIET keeps mpg123 off the terminal, and GAPLESS trims encoder padding. The resync limit
        // caps at 2048 bytes how far mpg123 hunts for the next frame in damaged data.
        mpg123_param(fHandle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
        mpg123_param(fHandle, MPG123_RESYNC_LIMIT, 2048, 0);
        if (mpg123_replace_reader_handle(fHandle, ReadCb, SeekCb, nullptr) != MPG123_OK ||
            mpg123_open_handle(fHandle, fSrc.get()) != MPG123_OK)
            return Failed("not opened");
        long rate = 0;
        int chans = 0, enc = 0;
        if (mpg123_getformat(fHandle, &rate, &chans, &enc) != MPG123_OK)
            return Failed("no audio frame");
        if (!PlausibleFormat(rate, chans)) {
            LogLine("MPEG audio %s: unusable format, %ld Hz and %d channels", fLabel.c_str(), rate,
                    chans);
            return false;
        }
        // Clearing all formats and then allowing only the stream's rate and channel count as
        // signed 16-bit makes every read produce the int16 frames that ReadFrames counts.
        mpg123_format_none(fHandle);
        if (mpg123_format(fHandle, rate, chans, MPG123_ENC_SIGNED_16) != MPG123_OK)
            return Failed("no 16-bit output");
        // Exact length and sample-accurate seeking.
        mpg123_scan(fHandle);
        // mpg123_scan has walked the whole stream, so the length is exact, in samples per channel.
        // An unknown or zero length is stored as 0.
        const off_t len = mpg123_length(fHandle);
        fLengthFrames = len > 0 ? uint64_t(len) : 0;
        Freq = uint32_t(rate);
        Chans = uint32_t(chans);
        // Layer 1 maps to MP1 and layer 2 to MP2. Any other layer value is typed as MP3.
        CType = layer == 1 ? ORV_CTYPE_STREAM_MP1
                           : (layer == 2 ? ORV_CTYPE_STREAM_MP2 : ORV_CTYPE_STREAM_MP3);
        ReadTags();
        return true;
    }
    const char* Tags(uint32_t kind) override {
        // The tag is offered only when exactly 128 bytes were copied.
        if (kind == ORV_TAG_ID3 && fId3v1.size() == 128) return fId3v1.data();
        return nullptr;
    }

protected:
    int64_t ReadFrames(int16_t* buffer, int64_t frames) override {
        size_t done = 0;
        // mpg123_read works in bytes and BlockAlign() converts between bytes and frames. With a
        // BlockAlign() of 4, a request for 1152 frames asks for 4608 bytes.
        const int rc = mpg123_read(fHandle, buffer, size_t(frames) * BlockAlign(), &done);
        // An error code counts only when no bytes came: partial data is returned first. A decoder
        // that needs more input at that point is treated as the end of the stream.
        if (rc != MPG123_OK && rc != MPG123_DONE && rc != MPG123_NEW_FORMAT && done == 0) {
            if (rc == MPG123_NEED_MORE) return 0;
            Failed("decoding stopped");
            return -1;
        }
        return int64_t(done / BlockAlign());
    }
    bool SeekFrame(uint64_t frame) override {
        // mpg123 seeks by sample offset per channel, which is the same unit as a frame index here.
        if (mpg123_seek(fHandle, off_t(frame), SEEK_SET) >= 0) return true;
        return Failed("cannot seek");
    }

private:
    // Logs what mpg123 says about its last error; false for the caller to return.
    bool Failed(const char* what) {
        LogLine("MPEG audio %s: %s: %s", fLabel.c_str(), what, mpg123_strerror(fHandle));
        return false;
    }
    // The raw 128-byte ID3v1 record is kept as it is, and ID3v2 data is not used.
    void ReadTags() {
        mpg123_id3v1* v1 = nullptr;
        mpg123_id3v2* v2 = nullptr;
        if (mpg123_id3(fHandle, &v1, &v2) == MPG123_OK && v1) {
            fId3v1.assign(reinterpret_cast<const char*>(v1), 128);
        }
    }
    std::unique_ptr<TByteSource> fSrc;
    std::string fLabel;
    mpg123_handle* fHandle = nullptr;
    std::string fId3v1;
};

} // namespace

// The source moves into the decoder only after the probe passes. A failed probe gives
// ORV_ERROR_FILEFORM and leaves src with the caller. A failed open gives ORV_ERROR_FORMAT, and by
// then the source has been consumed.
std::unique_ptr<TDecoder> OpenMpegDecoder(std::unique_ptr<TByteSource>& src, int32_t* error) {
    int layer = 0;
    if (!LooksLikeMpeg(*src, &layer)) {
        *error = ORV_ERROR_FILEFORM;
        return nullptr;
    }
    auto dec = std::make_unique<TMpegDecoder>();
    if (!dec->Open(std::move(src), layer)) {
        *error = ORV_ERROR_FORMAT;
        return nullptr;
    }
    return dec;
}
