// orv_flac.so: FLAC files through libFLAC, as 16-bit samples. Also an engine plugin, so the
// engine's own file opener takes FLAC once the plugin is loaded.

#include "AddonDeclarations.h"
#include "AddonLog.h"

#include <FLAC/stream_decoder.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// TFlac is one open stream: a byte window over a file or a memory copy, the libFLAC decoder
// reading that window through the callbacks below, the STREAMINFO values, and the decoded
// interleaved 16-bit samples that FlacRead has not yet handed out.
struct TFlac {
    // input window
    FILE* file = nullptr;
    // This holds a copy of the caller's bytes when mem is set, so the caller's buffer does not
    // need to outlive the channel.
    std::vector<uint8_t> memory;
    // start is the window's file offset, size is its length, and pos is relative to start. Every
    // callback works in these relative positions, so libFLAC sees the window as a whole stream
    // that begins at byte 0.
    int64_t start = 0, size = 0, pos = 0;
    // decoder
    FLAC__StreamDecoder* dec = nullptr;
    // These are filled by MetaCb from STREAMINFO. OpenFlac rejects the stream unless chans is 1 to
    // 8, so FlacRead's divisions by chans are safe.
    uint32_t rate = 0, chans = 0, bps = 0;
    uint64_t total = 0; // frames, 0 when unknown
    uint64_t next = 0;  // frame index of the next frame read() gives
    // WriteCb aborts any frame that arrives before STREAMINFO, since the channel count is not
    // known until then.
    bool haveInfo = false;
    // This is set when process_single fails. FlacRead then stops, and only FlacSeek clears the
    // flag.
    bool failed = false;
    // pending holds interleaved samples appended by WriteCb and consumed from pendingPos onward.
    // FlacRead clears both once everything has been consumed.
    std::vector<int16_t> pending;
    size_t pendingPos = 0;
    // The Vorbis comments are stored as NUL-terminated entries one after another, with an extra
    // NUL at the end.
    std::string comments;

    // The destructor works on a half-built object too, so every failure path in OpenFlac can
    // simply delete.
    ~TFlac() {
        if (dec) FLAC__stream_decoder_delete(dec);
        if (file) std::fclose(file);
    }
    // ReadRaw clips n to what is left in the window and returns 0 at the window's end. The file is
    // repositioned on every read because SeekCb changes only pos, never the FILE itself; pos
    // advances by what was actually read, so a short fread stays consistent.
    size_t ReadRaw(uint8_t* buf, size_t n) {
        if (pos >= size) return 0;
        n = size_t(std::min<int64_t>(int64_t(n), size - pos));
        size_t got;
        if (file) {
            if (fseeko(file, off_t(start + pos), SEEK_SET) != 0) return 0;
            got = std::fread(buf, 1, n, file);
        } else {
            std::memcpy(buf, memory.data() + pos, n);
            got = n;
        }
        pos += int64_t(got);
        return got;
    }
};

// A request for zero bytes aborts decoding. An empty read after that is reported as the end of the
// stream, which ends the decoder's work.
FLAC__StreamDecoderReadStatus ReadCb(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                     void* u) {
    auto* f = static_cast<TFlac*>(u);
    if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    *bytes = f->ReadRaw(buffer, *bytes);
    return *bytes ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                  : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}
// An offset equal to size is allowed and simply lands at the end. The next ReadRaw performs the
// real file seek.
FLAC__StreamDecoderSeekStatus SeekCb(const FLAC__StreamDecoder*, FLAC__uint64 off, void* u) {
    auto* f = static_cast<TFlac*>(u);
    if (int64_t(off) > f->size) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    f->pos = int64_t(off);
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}
// Tell and length are both reported relative to the window, matching what SeekCb accepts.
FLAC__StreamDecoderTellStatus TellCb(const FLAC__StreamDecoder*, FLAC__uint64* off, void* u) {
    *off = FLAC__uint64(static_cast<TFlac*>(u)->pos);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}
FLAC__StreamDecoderLengthStatus LengthCb(const FLAC__StreamDecoder*, FLAC__uint64* len, void* u) {
    *len = FLAC__uint64(static_cast<TFlac*>(u)->size);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}
// The window has ended once pos reaches size, even if the file goes on past the window.
FLAC__bool EofCb(const FLAC__StreamDecoder*, void* u) {
    auto* f = static_cast<TFlac*>(u);
    return f->pos >= f->size;
}
// WriteCb scales each sample to 16 bits and appends the frame interleaved to pending. A frame
// whose channel count differs from STREAMINFO is refused, and process_single then fails in
// FlacRead.
FLAC__StreamDecoderWriteStatus WriteCb(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                       const FLAC__int32* const buffer[], void* u) {
    auto* f = static_cast<TFlac*>(u);
    if (!f->haveInfo || frame->header.channels != f->chans)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT; // a frame not matching the stream
    const uint32_t n = frame->header.blocksize;
    // For example, at 24 bits shift is 8, so 0x7FFF00 becomes 0x7FFF; at 8 bits shift is -8, so
    // 0x7F becomes 0x7F00.
    const int shift = int(frame->header.bits_per_sample) - 16;
    const size_t base = f->pending.size();
    f->pending.resize(base + size_t(n) * f->chans);
    int16_t* out = f->pending.data() + base;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < f->chans; ++c) {
            const int32_t s = buffer[c][i];
            out[i * f->chans + c] = int16_t(shift >= 0 ? s >> shift : s << -shift);
        }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
// libFLAC passes STREAMINFO on its own, while the Vorbis comment block arrives only because
// OpenFlac asks for it. A second comment block replaces the first.
void MetaCb(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* u) {
    auto* f = static_cast<TFlac*>(u);
    if (m->type == FLAC__METADATA_TYPE_STREAMINFO) {
        f->rate = m->data.stream_info.sample_rate;
        f->chans = m->data.stream_info.channels;
        f->bps = m->data.stream_info.bits_per_sample;
        f->total = m->data.stream_info.total_samples;
        f->haveInfo = true;
    } else if (m->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
        const auto& vc = m->data.vorbis_comment;
        f->comments.clear();
        for (uint32_t i = 0; i < vc.num_comments; ++i) {
            f->comments.append(reinterpret_cast<const char*>(vc.comments[i].entry),
                               vc.comments[i].length);
            f->comments.push_back('\0');
        }
        f->comments.push_back('\0'); // the list ends with an empty entry
    }
}
void ErrorCb(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {
    // Lost sync or a bad frame: libFLAC skips it and goes on, as a player should.
}

// FlacRead fills out from pending and decodes one more frame each time pending runs dry. It stops
// at the stated total, at the end of the stream, on a decoder error or after a failure, and
// returns the number of frames copied, which is 0 at the end.
int64_t FlacRead(void* user, int16_t* out, int64_t frames) {
    auto* f = static_cast<TFlac*>(user);
    int64_t done = 0;
    while (done < frames) {
        const size_t avail = (f->pending.size() - f->pendingPos) / f->chans;
        if (avail == 0) {
            f->pending.clear();
            f->pendingPos = 0;
            if (f->failed || (f->total && f->next >= f->total)) break;
            const FLAC__StreamDecoderState st = FLAC__stream_decoder_get_state(f->dec);
            // In libFLAC's state order, the states from OGG_ERROR onward are the failure states.
            if (st == FLAC__STREAM_DECODER_END_OF_STREAM || st >= FLAC__STREAM_DECODER_OGG_ERROR)
                break;
            if (!FLAC__stream_decoder_process_single(f->dec)) {
                f->failed = true;
                break;
            }
            continue;
        }
        size_t n = std::min<size_t>(avail, size_t(frames - done));
        // For example, with total 1000, next 990 and 100 frames requested, only 10 frames are
        // copied; on the next pass n becomes 0 and the loop ends.
        if (f->total) // never past the stated length
            n = size_t(std::min<uint64_t>(n, f->total - f->next));
        if (n == 0) break;
        std::memcpy(out + done * f->chans, f->pending.data() + f->pendingPos,
                    n * f->chans * sizeof(int16_t));
        f->pendingPos += n * f->chans;
        done += int64_t(n);
        f->next += n;
    }
    return done;
}

// The byte position counts interleaved 16-bit samples, so in stereo byte 40000 is frame 10000.
// Seeking past the total fails. Seeking exactly to the total only parks next there, so the
// following read returns 0 without asking the decoder.
bool FlacSeek(void* user, uint64_t bytePos) {
    auto* f = static_cast<TFlac*>(user);
    const uint64_t frame = bytePos / (f->chans * 2);
    if (f->total && frame > f->total) return false;
    f->pending.clear();
    f->pendingPos = 0;
    f->failed = false;
    if (f->total && frame == f->total) {
        f->next = frame;
        return true;
    }
    // After a seek error the decoder is flushed so that later reads can go on; next keeps its old
    // value.
    if (!FLAC__stream_decoder_seek_absolute(f->dec, frame)) {
        if (FLAC__stream_decoder_get_state(f->dec) == FLAC__STREAM_DECODER_SEEK_ERROR)
            FLAC__stream_decoder_flush(f->dec);
        return false;
    }
    f->next = frame;
    return true;
}

// The length is in output bytes, frames × chans × 2. It is ORV_POS_ERROR when STREAMINFO gives no
// total.
uint64_t FlacLength(void* user) {
    auto* f = static_cast<TFlac*>(user);
    return f->total ? f->total * f->chans * 2 : ORV_POS_ERROR;
}
uint64_t FlacPosition(void* user) {
    auto* f = static_cast<TFlac*>(user);
    return f->next * f->chans * 2;
}
// Tags are given only for the Ogg kind. A comment block with no entries still returns a pointer,
// to the empty list, while a stream without a comment block returns nullptr.
const char* FlacTags(void* user, uint32_t kind) {
    auto* f = static_cast<TFlac*>(user);
    return kind == ORV_TAG_OGG && !f->comments.empty() ? f->comments.c_str() : nullptr;
}
void FlacFree(void* user) {
    delete static_cast<TFlac*>(user);
}

// The table has no attribute handlers; FlacFree deletes the TFlac.
const TOrvStreamProcs kProcs = {ORV_CTYPE_STREAM_PLUGIN,
                                FlacRead,
                                FlacSeek,
                                FlacLength,
                                FlacPosition,
                                nullptr,
                                nullptr,
                                FlacTags,
                                FlacFree};

// OpenFlac builds the window, checks the first four bytes for "fLaC" or an "ID3" prefix, then
// reads all metadata before it trusts rate, channels and bit depth. Every failure frees what was
// built so far, sets an error code and returns nullptr.
TFlac* OpenFlac(bool mem, const void* file, uint64_t offset, uint64_t length) {
    auto* f = new TFlac;
    if (mem) {
        // A memory input needs a non-zero length of at most 2^31 bytes, because all of it is
        // copied.
        if (!file || length == 0 || length > (uint64_t(1) << 31)) {
            delete f;
            OrvSetError(ORV_ERROR_ILLPARAM);
            return nullptr;
        }
        const auto* p = static_cast<const uint8_t*>(file) + offset;
        f->memory.assign(p, p + length);
        f->size = int64_t(length);
    } else {
        struct stat st {};
        const char* path = static_cast<const char*>(file);
        if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode) ||
            !(f->file = std::fopen(path, "rb")) || offset > uint64_t(st.st_size)) {
            delete f;
            OrvSetError(ORV_ERROR_FILEOPEN);
            return nullptr;
        }
        f->start = int64_t(offset);
        f->size = st.st_size - int64_t(offset);
        // A length of 0, or one running past the file's end, keeps the rest of the file from
        // offset onward.
        if (length && int64_t(length) < f->size) f->size = int64_t(length);
    }
    uint8_t magic[4] = {};
    const size_t got = f->ReadRaw(magic, 4);
    // The sniff moved pos, so it goes back to 0 so that libFLAC starts at the window's first byte.
    f->pos = 0;
    if (got < 4 || (std::memcmp(magic, "fLaC", 4) != 0 && std::memcmp(magic, "ID3", 3) != 0)) {
        delete f;
        OrvSetError(ORV_ERROR_FILEFORM);
        return nullptr;
    }
    f->dec = FLAC__stream_decoder_new();
    if (!f->dec) {
        delete f;
        OrvSetError(ORV_ERROR_MEM);
        return nullptr;
    }
    FLAC__stream_decoder_set_metadata_respond(f->dec, FLAC__METADATA_TYPE_VORBIS_COMMENT);
    const FLAC__StreamDecoderInitStatus init = FLAC__stream_decoder_init_stream(
        f->dec, ReadCb, SeekCb, TellCb, LengthCb, EofCb, WriteCb, MetaCb, ErrorCb, f);
    // reason stays null when the metadata was read but STREAMINFO is missing or its values are out
    // of range.
    const char* reason = nullptr;
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        reason = FLAC__StreamDecoderInitStatusString[init];
    else if (!FLAC__stream_decoder_process_until_end_of_metadata(f->dec))
        reason = FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(f->dec)];
    if (reason || !f->haveInfo || f->rate < 1000 || f->rate > 384000 || f->chans < 1 ||
        f->chans > 8 || f->bps < 4 || f->bps > 32) {
        AddonLogReason("flac", reason);
        delete f;
        OrvSetError(ORV_ERROR_FILEFORM);
        return nullptr;
    }
    return f;
}

} // namespace

extern "C" __attribute__((visibility("default"))) HORVCHANNEL
OrvFLAC_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                         uint32_t flags) {
    // Only 16-bit output exists here, so a float request is refused before anything is opened.
    if (flags & ORV_SAMPLE_FLOAT) {
        OrvSetError(ORV_ERROR_FORMAT);
        return 0;
    }
    TFlac* f = OpenFlac(mem, file, offset, length);
    if (!f) return 0;
    // The filename is passed for file input only. If no channel can be made, f is deleted here,
    // since nothing else holds it.
    const HORVCHANNEL h = OrvStreamCreateProcs(f->rate, f->chans, flags, &kProcs, f,
                                               mem ? nullptr : static_cast<const char*>(file));
    if (!h) delete f;
    return h;
}

extern "C" __attribute__((visibility("default"))) const TOrvAddonDescriptor*
OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvFLAC_StreamCreateFile)};
    static const TOrvAddonDescriptor desc =
        OrvAddonDescribe(kOrvFlacAddon, OrvFLAC_StreamCreateFile, entries);
    return &desc;
}
