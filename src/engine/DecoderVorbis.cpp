// Ogg Vorbis through libvorbisfile.

#include "Decoder.h"
#include "EngineLog.h"
#include "SampleConvert.h"

#include <cstring>
#include <vorbis/vorbisfile.h>

// Turns vorbisfile's return codes into text for the log. Any code not listed gives "unknown
// error".
const char* VorbisReason(int code) {
    switch (code) {
    case OV_FALSE:
        return "no data";
    case OV_EOF:
        return "end of stream";
    case OV_HOLE:
        return "gap in the data";
    case OV_EREAD:
        return "read error";
    case OV_EFAULT:
        return "internal fault in the decoder";
    case OV_EIMPL:
        return "feature not implemented";
    case OV_EINVAL:
        return "invalid argument";
    case OV_ENOTVORBIS:
        return "not Vorbis data";
    case OV_EBADHEADER:
        return "bad Vorbis header";
    case OV_EVERSION:
        return "unsupported Vorbis version";
    case OV_ENOTAUDIO:
        return "not audio data";
    case OV_EBADPACKET:
        return "bad packet";
    case OV_EBADLINK:
        return "broken link in a chained stream";
    case OV_ENOSEEK:
        return "stream not seekable";
    default:
        return "unknown error";
    }
}

namespace {

// vorbisfile asks for n items of size bytes each, and the reply counts whole items. A size of 0
// returns 0 rather than dividing by zero.
size_t ReadCb(void* ptr, size_t size, size_t n, void* h) {
    if (size == 0) return 0;
    return static_cast<TByteSource*>(h)->Read(ptr, size * n) / size;
}
int SeekCb(void* h, ogg_int64_t off, int whence) {
    // vorbisfile expects 0 on success and -1 on failure.
    return static_cast<TByteSource*>(h)->Seek(int64_t(off), whence) ? 0 : -1;
}
long TellCb(void* h) {
    return long(static_cast<TByteSource*>(h)->Tell());
}

class TVorbisDecoder final : public TFrameDecoder {
public:
    ~TVorbisDecoder() override {
        if (fOpen) ov_clear(&fFile);
    }
    bool Open(std::unique_ptr<TByteSource> src) {
        fSrc = std::move(src);
        fLabel = SourceLabel(*fSrc);
        // The close callback is null, so vorbisfile never closes the source; fSrc owns it.
        const ov_callbacks cb{ReadCb, SeekCb, nullptr, TellCb};
        if (const int rc = ov_open_callbacks(fSrc.get(), &fFile, nullptr, 0, cb); rc != 0) {
            LogLine("Ogg Vorbis %s: %s (%d)", fLabel.c_str(), VorbisReason(rc), rc);
            return false;
        }
        // This is set only after a successful open, so the destructor calls ov_clear only on a
        // file that was opened. Failures after this point are still cleared there.
        fOpen = true;
        // For ov_info and ov_comment, -1 selects the current link. For ov_pcm_total it means the
        // whole stream.
        const vorbis_info* vi = ov_info(&fFile, -1);
        if (!vi || !PlausibleFormat(vi->rate, vi->channels)) {
            LogLine("Ogg Vorbis %s: unusable format", fLabel.c_str());
            return false;
        }
        Freq = uint32_t(vi->rate);
        Chans = uint32_t(vi->channels);
        CType = ORV_CTYPE_STREAM_OGG;
        const ogg_int64_t total = ov_pcm_total(&fFile, -1);
        // A stream that can't report its total length, such as an unseekable one, gets the
        // ORV_POS_ERROR marker as its length.
        fLengthFrames = total >= 0 ? uint64_t(total) : ORV_POS_ERROR;
        if (const vorbis_comment* vc = ov_comment(&fFile, -1)) {
            for (int i = 0; i < vc->comments; ++i) {
                // Comments are packed end to end, each ending in a NUL, and the list ends with one
                // more NUL: "A=1" and "B=2" become "A=1\0B=2\0\0".
                fComments.append(vc->user_comments[i], size_t(vc->comment_lengths[i]));
                fComments.push_back('\0');
            }
        }
        fComments.push_back('\0');
        return true;
    }
    const char* Tags(uint32_t kind) override {
        return kind == ORV_TAG_OGG ? fComments.c_str() : nullptr;
    }

protected:
    // Each call asks for at most 65536 frames and may get fewer, so the loop keeps reading until
    // the request is filled. It ends early at end of stream, on an error or on a channel change,
    // returning what was done.
    int64_t ReadFrames(int16_t* buffer, int64_t frames) override {
        // Float output converted here: the same samples as the library's 16-bit output,
        // but the conversion runs four frames at a time.
        int64_t done = 0;
        while (done < frames) {
            float** pcm = nullptr;
            int section = 0;
            const long n =
                ov_read_float(&fFile, &pcm, int(std::min<int64_t>(frames - done, 65536)), &section);
            // A hole is skipped and the read is simply tried again.
            if (n == OV_HOLE) continue;
            if (n < 0)
                LogLine("Ogg Vorbis %s: decoding stopped: %s", fLabel.c_str(),
                        VorbisReason(int(n)));
            if (n <= 0) break;
            // A chained stream that changes its layout cannot go on in this channel.
            const vorbis_info* vi = ov_info(&fFile, section);
            if (!vi || uint32_t(vi->channels) != Chans) break;
            // Output goes after the frames already written, interleaved: buffer + done * Chans.
            FloatPlanesToInt16(pcm, Chans, size_t(n), buffer + done * Chans);
            done += n;
        }
        return done;
    }
    bool SeekFrame(uint64_t frame) override {
        // ov_pcm_seek takes a sample position per channel and returns 0 on success.
        const int rc = ov_pcm_seek(&fFile, ogg_int64_t(frame));
        if (rc == 0) return true;
        LogLine("Ogg Vorbis %s: cannot seek: %s", fLabel.c_str(), VorbisReason(rc));
        return false;
    }

private:
    std::unique_ptr<TByteSource> fSrc;
    std::string fLabel;
    OggVorbis_File fFile{};
    bool fOpen = false;
    std::string fComments;
};

} // namespace

// The "OggS" capture pattern is checked before anything else. A mismatch gives ORV_ERROR_FILEFORM
// and leaves src with the caller. A failed open after the move gives ORV_ERROR_FORMAT.
std::unique_ptr<TDecoder> OpenVorbisDecoder(std::unique_ptr<TByteSource>& src, int32_t* error) {
    const std::vector<uint8_t> head = src->Peek(4);
    if (head.size() < 4 || std::memcmp(head.data(), "OggS", 4) != 0) {
        *error = ORV_ERROR_FILEFORM;
        return nullptr;
    }
    auto dec = std::make_unique<TVorbisDecoder>();
    if (!dec->Open(std::move(src))) {
        *error = ORV_ERROR_FORMAT;
        return nullptr;
    }
    return dec;
}
