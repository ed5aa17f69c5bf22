#include "FfmpegDecoder.h"

#include "AddonInput.h"
#include "AddonLog.h"
#include "WmaFrameCount.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int kIoBuffer = 32768;
constexpr int kProbeBytes = 65536;
constexpr int64_t kPreroll = 8192; // frames decoded before a seek target so lossy codecs settle
constexpr int64_t kMaxGapFrames = 1 << 20; // a larger jump in time is not filled

// Where the compressed bytes come from: our input window, or caller procedures.
struct TByteSource {
    std::unique_ptr<TAddonInput> input;
    const TOrvStreamProcs* procs = nullptr;
    void* user = nullptr;
    int64_t procPos = 0;
};

int IoRead(void* opaque, uint8_t* buf, int size) {
    auto* s = static_cast<TByteSource*>(opaque);
    int64_t got = 0;
    if (s->input) {
        got = int64_t(s->input->Read(buf, size_t(size)));
    } else {
        // The caller's read procedure counts in bytes here (see the header).
        got = s->procs->read(s->user, reinterpret_cast<int16_t*>(buf), size);
        if (got > size) got = size;
        if (got > 0) s->procPos += got;
    }
    return got > 0 ? int(got) : AVERROR_EOF;
}

int64_t IoSeek(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<TByteSource*>(opaque);
    const int64_t size = s->input           ? s->input->Size()
                         : s->procs->length ? int64_t(s->procs->length(s->user))
                                            : -1;
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return size >= 0 ? size : AVERROR(ENOSYS);
    int64_t cur = s->input ? s->input->Tell() : s->procPos;
    int64_t to = whence == SEEK_SET                ? offset
                 : whence == SEEK_CUR              ? cur + offset
                 : whence == SEEK_END && size >= 0 ? size + offset
                                                   : -1;
    if (to < 0) return AVERROR(EINVAL);
    if (s->input) return s->input->Seek(to) ? to : AVERROR(EINVAL);
    if (!s->procs->seek || !s->procs->seek(s->user, uint64_t(to))) return AVERROR(EINVAL);
    s->procPos = to;
    return to;
}

class TFfmpegDecoder : public TAddonDecoder {
public:
    ~TFfmpegDecoder() override {
        av_packet_free(&fPacket);
        av_frame_free(&fFrame);
        swr_free(&fSwr);
        avcodec_free_context(&fCodec);
        if (fFormat) avformat_close_input(&fFormat);
        if (fCustomIo) {
            av_freep(&fCustomIo->buffer);
            avio_context_free(&fCustomIo);
        }
    }

    TByteSource fSource;
    AVIOContext* fCustomIo = nullptr;
    AVFormatContext* fFormat = nullptr;
    AVCodecContext* fCodec = nullptr;
    SwrContext* fSwr = nullptr;
    AVPacket* fPacket = nullptr;
    AVFrame* fFrame = nullptr;
    int fStream = -1;
    AVRational fTimeBase{1, 1};
    int64_t fStartPts = 0;
    bool fSought = false, fFlushed = false;
    // Where the next decoded block should start, to see a block the decoder dropped (a
    // damaged packet) and keep the later samples in place; only where timestamps count
    // samples exactly. -1 while unknown.
    bool fExactTimes = false;
    int64_t fNextFrame = 0;
    // Packet start bytes and the frame each begins at, for streams whose timestamps are not
    // exact enough to seek by (raw streams, ASF's milliseconds).
    struct TIndexEntry {
        int64_t pos;
        uint64_t frame;
    };
    std::vector<TIndexEntry> fIndex;
    int64_t fIndexLanded = -1;
    bool fSeekFromStart = false; // ASF codecs whose landing after a jump is not known
    // WMA v1/v2 give frames of one size on a grid that starts at the first frame decoded
    // from the start; after a jump the frame's timestamp (milliseconds) says which grid frame
    // came out. The grid's origin is learnt from the first decode from the start.
    int64_t fGridFrames = 0, fGridOriginPts = AV_NOPTS_VALUE;
    bool fFromStart = true;  // the decode runs from the start, untouched by a jump
    int64_t fSeekTarget = 0; // the frame the last SeekNear was asked for
    // the input the resampler was set up for
    AVChannelLayout fInLayout{};
    int fInFormat = -1, fInRate = 0;

    bool Open(const TFfmpegKind& kind, const char* url, uint64_t offset, uint32_t flags);
    bool DecodeMore(TSampleBlock& out, int64_t& firstFrame) override;
    bool SeekNear(uint64_t frame) override;

private:
    bool Convert(TSampleBlock& out);
    enum class TCount { Durations, Decoding, WmaHeaders };
    void CountFrames(TCount how);
    bool SeekFromStart();
};

// Keeps FFmpeg's own reason next to the error code it led to.
bool Refuse(const TFfmpegKind& kind, int rc, int32_t error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    AddonLogReason(kind.addon, text);
    OrvSetError(error);
    return false;
}

bool TFfmpegDecoder::Open(const TFfmpegKind& kind, const char* url, uint64_t offset,
                          uint32_t flags) {
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true); // errors come as codes
    (void)quiet;
    fFormat = avformat_alloc_context();
    fPacket = av_packet_alloc();
    fFrame = av_frame_alloc();
    if (!fFormat || !fPacket || !fFrame) return OrvSetError(ORV_ERROR_MEM), false;
    AVDictionary* opts = nullptr;
    if (url) {
        // Only these protocols, and a bounded wait for a server that says nothing.
        av_dict_set(&opts, "protocol_whitelist", "file,http,https,tcp,tls", 0);
        av_dict_set(&opts, "rw_timeout", "10000000", 0);
        if (offset) av_dict_set_int(&opts, "offset", int64_t(offset), 0);
    } else {
        auto* buf = static_cast<uint8_t*>(av_malloc(kIoBuffer));
        fCustomIo = buf ? avio_alloc_context(buf, kIoBuffer, 0, &fSource, IoRead, nullptr, IoSeek)
                        : nullptr;
        if (!fCustomIo) {
            av_free(buf);
            return OrvSetError(ORV_ERROR_MEM), false;
        }
        fFormat->pb = fCustomIo;
        fFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // A quick look at the first bytes refuses other formats before FFmpeg sets up a demuxer,
    // which matters as every later add-on in the decoder order tries the file too.
    const AVInputFormat* probed = nullptr;
    if (!url) {
        std::vector<uint8_t> head(kProbeBytes + AVPROBE_PADDING_SIZE, 0);
        int got = 0;
        while (got < kProbeBytes) {
            const int n = IoRead(&fSource, head.data() + got, kProbeBytes - got);
            if (n <= 0) break;
            got += n;
        }
        IoSeek(&fSource, 0, SEEK_SET);
        AVProbeData pd{"", head.data(), got, nullptr};
        probed = got > 0 ? av_probe_input_format(&pd, 1) : nullptr;
        bool known = false;
        for (const char* name : kind.formats)
            known |= probed && std::strcmp(probed->name, name) == 0;
        if (!known) {
            av_dict_free(&opts);
            return OrvSetError(ORV_ERROR_FILEFORM), false;
        }
    }
    const int rc = avformat_open_input(&fFormat, url ? url : "", probed, &opts);
    av_dict_free(&opts);
    if (rc < 0) { // avformat_open_input frees the context on failure
        fFormat = nullptr;
        return Refuse(kind, rc,
                      url && rc != AVERROR_INVALIDDATA ? ORV_ERROR_FILEOPEN : ORV_ERROR_FILEFORM);
    }
    bool formatOk = false;
    for (const char* name : kind.formats)
        formatOk |= std::strcmp(fFormat->iformat->name, name) == 0;
    if (!formatOk) return OrvSetError(ORV_ERROR_FILEFORM), false;
    if (const int info = avformat_find_stream_info(fFormat, nullptr); info < 0)
        return Refuse(kind, info, ORV_ERROR_FILEFORM);
    const AVCodec* codec = nullptr;
    fStream = av_find_best_stream(fFormat, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (fStream < 0 || !codec) return OrvSetError(ORV_ERROR_FILEFORM), false;
    AVStream* st = fFormat->streams[fStream];
    if (std::find(kind.codecs.begin(), kind.codecs.end(), int(st->codecpar->codec_id)) ==
        kind.codecs.end())
        return OrvSetError(ORV_ERROR_FILEFORM), false;
    for (unsigned i = 0; i < fFormat->nb_streams; ++i)
        if (int(i) != fStream) fFormat->streams[i]->discard = AVDISCARD_ALL;
    fCodec = avcodec_alloc_context3(codec);
    if (!fCodec || avcodec_parameters_to_context(fCodec, st->codecpar) < 0)
        return OrvSetError(ORV_ERROR_MEM), false;
    fCodec->pkt_timebase = st->time_base;
    // A decode channel is read as fast as it goes (a conversion, a rip): codecs that decode
    // frames in parallel get a thread per core there. Playback needs no more than one.
    if (flags & ORV_STREAM_DECODE) {
        fCodec->thread_count = 0;
        fCodec->thread_type = FF_THREAD_FRAME;
    }
    if (const int opened = avcodec_open2(fCodec, codec, nullptr); opened < 0)
        return Refuse(kind, opened, ORV_ERROR_FILEFORM);
    fRate = uint32_t(std::max(fCodec->sample_rate, 0));
    fChans = uint32_t(std::max(fCodec->ch_layout.nb_channels, 0));
    fTimeBase = st->time_base;
    if (fTimeBase.num <= 0 || fTimeBase.den <= 0) return OrvSetError(ORV_ERROR_FILEFORM), false;
    fStartPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    if (!AddonFormatOk(*this)) return false;
    const AVRational perFrame{1, int(fRate)};
    if (st->duration > 0 && fFormat->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        fTotalFrames = uint64_t(av_rescale_q(st->duration, fTimeBase, perFrame));
    else if (fFormat->duration > 0 &&
             fFormat->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        fTotalFrames = uint64_t(av_rescale(fFormat->duration, fRate, AV_TIME_BASE));
    // Opus states its pre-skip inside the duration; the decoder drops those samples.
    if (st->codecpar->codec_id == AV_CODEC_ID_OPUS && st->codecpar->initial_padding > 0)
        fTotalFrames -= std::min<uint64_t>(fTotalFrames, uint64_t(st->codecpar->initial_padding));
    // ASF states its length and times in milliseconds and packets hold a varying number of
    // frames: only decoding tells. Raw streams have only an estimate from the bit rate.
    // WMA v1/v2 superframes say how many frames they hold, which spares the decoding.
    const bool asf = std::strcmp(fFormat->iformat->name, "asf") == 0;
    const AVCodecID id = st->codecpar->codec_id;
    const bool wmaHeaders = asf && (id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2);
    if (!url && (asf || fTotalFrames == 0 ||
                 fFormat->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE))
        CountFrames(wmaHeaders ? TCount::WmaHeaders : asf ? TCount::Decoding : TCount::Durations);
    fSeekFromStart = asf;
    fExactTimes = fIndex.empty() && fTimeBase.num == 1 && fTimeBase.den == int(fRate);
    return true;
}

// Walks every packet once, adding up their frames (from the durations, or by decoding) and
// noting where each starts, then goes back to the start.
void TFfmpegDecoder::CountFrames(TCount how) {
    const bool decode = how == TCount::Decoding;
    const AVCodecParameters* par = fFormat->streams[fStream]->codecpar;
    TWmaFrameCounter wma(par->codec_id == AV_CODEC_ID_WMAV1 ? 1 : 2, par->sample_rate,
                         par->extradata, par->extradata_size, par->block_align);
    uint64_t sum = 0; // in frames, packet by packet: a coarse time base must not round the total
    while (av_read_frame(fFormat, fPacket) >= 0) {
        if (fPacket->stream_index == fStream) {
            if (fPacket->pos >= 0) fIndex.push_back({fPacket->pos, sum});
            if (how == TCount::WmaHeaders) {
                wma.AddPacket(fPacket->data, fPacket->size);
                sum = wma.Frames();
                fGridFrames = wma.FrameLength();
            } else if (decode) {
                if (avcodec_send_packet(fCodec, fPacket) >= 0)
                    while (avcodec_receive_frame(fCodec, fFrame) == 0) {
                        sum += uint64_t(std::max(fFrame->nb_samples, 0));
                        av_frame_unref(fFrame);
                    }
            } else if (fPacket->duration > 0) {
                sum +=
                    uint64_t(av_rescale_q(fPacket->duration, fTimeBase, AVRational{1, int(fRate)}));
            }
        }
        av_packet_unref(fPacket);
    }
    if (decode) {
        avcodec_send_packet(fCodec, nullptr);
        while (avcodec_receive_frame(fCodec, fFrame) == 0) {
            sum += uint64_t(std::max(fFrame->nb_samples, 0));
            av_frame_unref(fFrame);
        }
        avcodec_flush_buffers(fCodec);
    }
    fTotalFrames = sum;
    if (av_seek_frame(fFormat, fStream, fStartPts, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(fFormat, -1, 0, AVSEEK_FLAG_BYTE);
    avformat_flush(fFormat);
}

bool TFfmpegDecoder::Convert(TSampleBlock& out) {
    if (fFrame->format == AV_SAMPLE_FMT_S16 && fFrame->sample_rate == int(fRate) &&
        fFrame->ch_layout.nb_channels == int(fChans)) { // already what we give: copy it
        const size_t n = size_t(std::max(fFrame->nb_samples, 0)) * fChans;
        out.resize(n);
        std::memcpy(out.data(), fFrame->extended_data[0], n * sizeof(int16_t));
        return true;
    }
    const bool same = fSwr && fInFormat == fFrame->format && fInRate == fFrame->sample_rate &&
                      av_channel_layout_compare(&fInLayout, &fFrame->ch_layout) == 0;
    if (!same) {
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, int(fChans));
        swr_free(&fSwr);
        if (swr_alloc_set_opts2(&fSwr, &outLayout, AV_SAMPLE_FMT_S16, int(fRate),
                                &fFrame->ch_layout, AVSampleFormat(fFrame->format),
                                fFrame->sample_rate, 0, nullptr) < 0 ||
            swr_init(fSwr) < 0) {
            av_channel_layout_uninit(&outLayout);
            swr_free(&fSwr);
            return false;
        }
        av_channel_layout_uninit(&outLayout);
        av_channel_layout_uninit(&fInLayout);
        av_channel_layout_copy(&fInLayout, &fFrame->ch_layout);
        fInFormat = fFrame->format;
        fInRate = fFrame->sample_rate;
    }
    const int room = swr_get_out_samples(fSwr, fFrame->nb_samples);
    if (room <= 0) return true;
    out.resize(size_t(room) * fChans);
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    const int got = swr_convert(
        fSwr, &dst, room, const_cast<const uint8_t**>(fFrame->extended_data), fFrame->nb_samples);
    out.resize(got > 0 ? size_t(got) * fChans : 0);
    return got >= 0;
}

bool TFfmpegDecoder::DecodeMore(TSampleBlock& out, int64_t& firstFrame) {
    for (;;) {
        const int rc = avcodec_receive_frame(fCodec, fFrame);
        if (rc == 0) {
            const int64_t pts = fFrame->best_effort_timestamp;
            const int64_t at = pts == AV_NOPTS_VALUE
                                   ? -1
                                   : std::max<int64_t>(0, av_rescale_q(pts - fStartPts, fTimeBase,
                                                                       AVRational{1, int(fRate)}));
            int64_t gap = 0;
            if (fFromStart && fGridOriginPts == AV_NOPTS_VALUE) fGridOriginPts = pts;
            if (fSought && fGridFrames > 0 && !fFromStart) {
                // Placed on the grid by its timestamp; past the target, from the start.
                int64_t landed = -1;
                if (pts != AV_NOPTS_VALUE) {
                    const double since = double(
                        av_rescale_q(pts - fGridOriginPts, fTimeBase, AVRational{1, int(fRate)}));
                    landed = std::max<int64_t>(0, std::llround(since / double(fGridFrames)) *
                                                      fGridFrames);
                }
                if (landed < 0 || landed > fSeekTarget) {
                    av_frame_unref(fFrame);
                    if (!SeekFromStart()) return false;
                    continue;
                }
                fIndexLanded = landed;
            }
            if (fSought) {
                fSought = false;
                firstFrame = fIndexLanded >= 0 ? fIndexLanded : at;
                fNextFrame = firstFrame;
            } else if (fExactTimes && at >= 0 && fNextFrame >= 0 && at > fNextFrame) {
                gap = std::min(at - fNextFrame, kMaxGapFrames);
            }
            const bool ok = Convert(out);
            av_frame_unref(fFrame);
            if (!ok) return false;
            if (gap > 0) // the dropped block's time is silence, so what follows stays in place
                out.insert(out.begin(), size_t(gap) * fChans, int16_t(0));
            const int64_t from = fExactTimes && at >= 0 ? at - gap : fNextFrame;
            fNextFrame = from >= 0 ? from + int64_t(out.size() / fChans) : -1;
            if (!out.empty()) return true;
            continue;
        }
        if (rc == AVERROR_EOF) return false;
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) return false;
        if (fFlushed) return false;
        const int rd = av_read_frame(fFormat, fPacket);
        if (rd < 0) { // end of input: let the decoder give what it holds
            fFlushed = true;
            avcodec_send_packet(fCodec, nullptr);
            continue;
        }
        if (fPacket->stream_index == fStream)
            avcodec_send_packet(fCodec, fPacket); // a bad packet is skipped
        av_packet_unref(fPacket);
    }
}

bool TFfmpegDecoder::SeekFromStart() {
    if (av_seek_frame(fFormat, fStream, fStartPts, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(fCodec);
    fIndexLanded = 0;
    fSought = true;
    fFlushed = false;
    fFromStart = true;
    return true;
}

bool TFfmpegDecoder::SeekNear(uint64_t frame) {
    const int64_t from = std::max<int64_t>(0, int64_t(frame) - kPreroll);
    fIndexLanded = -1;
    fSeekTarget = int64_t(frame);
    if (fGridFrames > 0 && fGridOriginPts != AV_NOPTS_VALUE && from > 0) {
        const int64_t ts =
            fGridOriginPts + av_rescale_q(from, AVRational{1, int(fRate)}, fTimeBase);
        if (av_seek_frame(fFormat, fStream, ts, AVSEEK_FLAG_BACKWARD) < 0) return SeekFromStart();
        avcodec_flush_buffers(fCodec);
        fSought = true;
        fFlushed = false;
        fFromStart = false;
        return true;
    }
    if (fSeekFromStart) return SeekFromStart();
    if (!fIndex.empty()) {
        auto it = std::upper_bound(fIndex.begin(), fIndex.end(), uint64_t(from),
                                   [](uint64_t f, const TIndexEntry& e) { return f < e.frame; });
        if (it != fIndex.begin()) --it;
        if (av_seek_frame(fFormat, fStream, it->pos, AVSEEK_FLAG_BYTE) < 0) return false;
        avcodec_flush_buffers(fCodec);
        fIndexLanded = int64_t(it->frame);
        fSought = true;
        fFlushed = false;
        return true;
    }
    const int64_t ts = fStartPts + av_rescale_q(from, AVRational{1, int(fRate)}, fTimeBase);
    if (av_seek_frame(fFormat, fStream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(fFormat, fStream, fStartPts, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(fCodec);
    fSought = true;
    fFlushed = false;
    return true;
}

HORVCHANNEL Finish(TFfmpegDecoder* d, bool ok, bool mem, const void* file, uint32_t flags) {
    if (!ok) {
        delete d;
        return 0;
    }
    return CreateAddonChannel(d, mem, file, flags);
}

} // namespace

TAddonDecoder* FfmpegOpenDecoder(const TFfmpegKind& kind, bool mem, const void* file,
                                 uint64_t offset, uint64_t length, uint32_t flags) {
    auto* d = new TFfmpegDecoder;
    d->fSource.input = std::make_unique<TAddonInput>();
    if (d->fSource.input->Open(mem, file, offset, length) && d->Open(kind, nullptr, 0, flags))
        return d;
    delete d;
    return nullptr;
}

HORVCHANNEL FfmpegStreamCreateFile(const TFfmpegKind& kind, bool mem, const void* file,
                                   uint64_t offset, uint64_t length, uint32_t flags) {
    if (!AddonFlagsOk(flags)) return 0;
    TAddonDecoder* d = FfmpegOpenDecoder(kind, mem, file, offset, length, flags);
    return d ? CreateAddonChannel(d, mem, file, flags) : 0;
}

HORVCHANNEL FfmpegStreamCreateUrl(const TFfmpegKind& kind, const char* url, uint64_t offset,
                                  uint32_t flags) {
    if (!AddonFlagsOk(flags)) return 0;
    if (!url || !*url) {
        OrvSetError(ORV_ERROR_ILLPARAM);
        return 0;
    }
    auto* d = new TFfmpegDecoder;
    return Finish(d, d->Open(kind, url, offset, flags), true, nullptr, flags);
}

HORVCHANNEL FfmpegStreamCreateByteProcs(const TFfmpegKind& kind, const TOrvStreamProcs* procs,
                                        void* user, uint32_t flags) {
    if (!AddonFlagsOk(flags)) return 0;
    if (!procs || !procs->read) {
        OrvSetError(ORV_ERROR_ILLPARAM);
        return 0;
    }
    auto* d = new TFfmpegDecoder;
    d->fSource.procs = procs;
    d->fSource.user = user;
    return Finish(d, d->Open(kind, nullptr, 0, flags), true, nullptr, flags);
}
