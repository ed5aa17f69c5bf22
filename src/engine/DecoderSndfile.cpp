// WAV, AIFF and AU (and their relatives W64/RF64) through libsndfile. Only containers
// recognised by their magic are offered to it, so MP3, FLAC or Ogg data never lands here.

#include "Decoder.h"
#include "EngineLog.h"
#include "SampleConvert.h"

#include <cstring>
#include <vector>
#include <sndfile.h>

namespace {

sf_count_t LenCb(void* h) {
    return static_cast<TByteSource*>(h)->Size();
}
sf_count_t SeekCb(sf_count_t off, int whence, void* h) {
    auto* s = static_cast<TByteSource*>(h);
    if (!s->Seek(off, whence)) return -1;
    return s->Tell();
}
sf_count_t ReadCb(void* ptr, sf_count_t n, void* h) {
    return sf_count_t(static_cast<TByteSource*>(h)->Read(ptr, size_t(n)));
}
sf_count_t WriteCb(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t TellCb(void* h) {
    return static_cast<TByteSource*>(h)->Tell();
}

class TSndfileDecoder final : public TFrameDecoder {
public:
    ~TSndfileDecoder() override {
        if (fFile) sf_close(fFile);
    }
    bool Open(std::unique_ptr<TByteSource> src) {
        fSrc = std::move(src);
        fLabel = SourceLabel(*fSrc);
        SF_VIRTUAL_IO io{LenCb, SeekCb, ReadCb, WriteCb, TellCb};
        SF_INFO info{};
        fFile = sf_open_virtual(&io, SFM_READ, &info, fSrc.get());
        if (!fFile) {
            // A failed open has no handle: the library keeps its reason globally.
            LogLine("sndfile %s: %s", fLabel.c_str(), sf_strerror(nullptr));
            return false;
        }
        if (!PlausibleFormat(info.samplerate, info.channels) || info.frames < 0) {
            LogLine("sndfile %s: unusable format, %d Hz and %d channels", fLabel.c_str(),
                    info.samplerate, info.channels);
            return false;
        }
        const int major = info.format & SF_FORMAT_TYPEMASK;
        if (major != SF_FORMAT_WAV && major != SF_FORMAT_AIFF && major != SF_FORMAT_AU &&
            major != SF_FORMAT_W64 && major != SF_FORMAT_RF64 && major != SF_FORMAT_WAVEX) {
            LogLine("sndfile %s: container 0x%x is not played here", fLabel.c_str(),
                    unsigned(major));
            return false;
        }
        Freq = uint32_t(info.samplerate);
        Chans = uint32_t(info.channels);
        CType = major == SF_FORMAT_AIFF ? ORV_CTYPE_STREAM_AIFF : ORV_CTYPE_STREAM_WAV;
        fLengthFrames = uint64_t(info.frames);
        // Float samples are read as floats and scaled here: libsndfile's own float-to-short
        // scaling would first read the whole file for its peak (seconds for a long file, before
        // the first sound) and then raise every file to full scale.
        const int subtype = info.format & SF_FORMAT_SUBMASK;
        fFloat = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
        return true;
    }

protected:
    int64_t ReadFrames(int16_t* buffer, int64_t frames) override {
        const int64_t left = int64_t(fLengthFrames - fFrame);
        if (left <= 0) return 0;
        const sf_count_t want = std::min(frames, left);
        const sf_count_t n = fFloat ? readFloatFrames(buffer, want)
                                    : sf_readf_short(fFile, buffer, want);
        if (n < 0 || (n == 0 && sf_error(fFile) != SF_ERR_NO_ERROR)) {
            LogLine("sndfile %s: decoding stopped: %s", fLabel.c_str(), sf_strerror(fFile));
            return -1;
        }
        return int64_t(n);
    }
    bool SeekFrame(uint64_t frame) override {
        if (sf_seek(fFile, sf_count_t(frame), SEEK_SET) >= 0) return true;
        LogLine("sndfile %s: cannot seek: %s", fLabel.c_str(), sf_strerror(fFile));
        return false;
    }

private:
    sf_count_t readFloatFrames(int16_t* buffer, sf_count_t frames) {
        fFloatBuf.resize(size_t(frames) * Chans);
        const sf_count_t n = sf_readf_float(fFile, fFloatBuf.data(), frames);
        // Interleaved samples are one plane for the converter.
        const float* samples = fFloatBuf.data();
        if (n > 0) FloatPlanesToInt16(&samples, 1, size_t(n) * Chans, buffer);
        return n;
    }

    std::unique_ptr<TByteSource> fSrc;
    std::string fLabel;
    SNDFILE* fFile = nullptr;
    bool fFloat = false;
    std::vector<float> fFloatBuf;
};

bool HasSndfileMagic(const std::vector<uint8_t>& h) {
    if (h.size() < 12) return false;
    auto is = [&](size_t at, const char* m) { return std::memcmp(h.data() + at, m, 4) == 0; };
    return (is(0, "RIFF") && is(8, "WAVE")) || (is(0, "RIFX") && is(8, "WAVE")) ||
           (is(0, "RF64") && is(8, "WAVE")) ||
           (is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"))) || is(0, ".snd") || is(0, "dns.") ||
           is(0, "riff");
}

} // namespace

std::unique_ptr<TDecoder> OpenSndfileDecoder(std::unique_ptr<TByteSource>& src, int32_t* error) {
    if (!HasSndfileMagic(src->Peek(12))) {
        *error = ORV_ERROR_FILEFORM;
        return nullptr;
    }
    auto dec = std::make_unique<TSndfileDecoder>();
    if (!dec->Open(std::move(src))) {
        *error = ORV_ERROR_FORMAT;
        return nullptr;
    }
    return dec;
}
