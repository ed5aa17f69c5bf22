// Tracker modules through libopenmpt, rendered as 16-bit stereo at the caller's rate.
// The length is always known (libopenmpt scans the song when loading), and playback stops
// where the song would jump back to a part already played.

#include "Decoder.h"
#include "EngineLog.h"

#include <algorithm>
#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

namespace {

// Upper bound on the size of a file taken as a module, 64 MiB. Open refuses anything larger before
// reading it, because the whole file is held in memory to load it.
constexpr int64_t kMaxModuleBytes = 64 << 20;

// Asks libopenmpt about the first bytes only; every file the core formats refused comes here
// in the decoder order, and most of them are not modules.
bool HeaderMayBeModule(TByteSource& src) {
    // The probe length is the smaller of the file size and libopenmpt's recommended header size,
    // so a short file is probed with all of its bytes. The full size is passed along so the probe
    // can weigh it.
    std::vector<std::uint8_t> head(size_t(
        std::min<int64_t>(src.Size(), int64_t(openmpt::probe_file_header_get_recommended_size()))));
    src.Seek(0, SEEK_SET);
    // A short read means the header can't be examined, so the file is not treated as a module.
    if (src.Read(head.data(), head.size()) != head.size()) return false;
    try {
        // Anything but an outright failure counts, including the probe's "want more data" answer.
        // The full load in Open then makes the final decision.
        return openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, head.data(),
                                          head.size(), uint64_t(src.Size())) !=
               openmpt::probe_file_header_result_failure;
    } catch (...) {
        // An exception from the probe is treated as a refusal, the same as a failed probe.
        return false;
    }
}

// Holds a fully loaded openmpt::module. Open must succeed before ReadFrames, SeekFrame or Tags are
// called, because they dereference fModule.
class TModuleDecoder final : public TFrameDecoder {
public:
    // The steps run in a fixed order: size check, header probe, full read, load, output format,
    // controls, render parameters, then length and metadata. Any false return is reported by the
    // caller as a file-format error.
    bool Open(TByteSource& src, uint32_t flags, uint32_t freq) {
        if (src.Size() <= 0 || src.Size() > kMaxModuleBytes) return false;
        if (!HeaderMayBeModule(src)) return false; // spares reading a whole song file
        fLabel = SourceLabel(src);
        // The module constructor takes the complete file, so all of it is read into memory here.
        std::vector<char> data(size_t(src.Size()));
        src.Seek(0, SEEK_SET);
        if (src.Read(data.data(), data.size()) != data.size()) {
            LogLine("module %s: read error", fLabel.c_str());
            return false;
        }
        std::ostringstream quiet; // libopenmpt logs to this, not to the terminal
        try {
            // Loading throws on data libopenmpt can't parse. Both std::exception and any other
            // throw end in a logged refusal.
            fModule = std::make_unique<openmpt::module>(data, quiet);
        } catch (const std::exception& e) {
            LogLine("module %s: %s", fLabel.c_str(), e.what());
            return false;
        } catch (...) {
            LogLine("module %s: not loaded", fLabel.c_str());
            return false;
        }
        // Modules are always rendered as stereo, so the caller's rate is checked with two
        // channels. An implausible rate falls back to 44100 Hz.
        if (!PlausibleFormat(freq, 2)) freq = 44100;
        Freq = freq;
        Chans = 2;
        CType = ORV_CTYPE_MUSIC;
        try {
            // "stop" makes rendering end at the song's end instead of looping. Errors from these
            // controls are swallowed, so a control the library lacks does not reject the song.
            fModule->ctl_set_text("play.at_end", "stop");
            if (flags & ORV_MUSIC_PT1MOD)
                fModule->ctl_set_boolean("render.resampler.emulate_amiga", true);
        } catch (...) {
        }
        // RAMPS takes precedence over RAMP when both flags are set: 10 for RAMPS, -1 for RAMP,
        // otherwise 0.
        int ramp = 0; // no ramping unless asked
        if (flags & ORV_MUSIC_RAMPS)
            ramp = 10;
        else if (flags & ORV_MUSIC_RAMP)
            ramp = -1; // the library's default strength
        fModule->set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, ramp);
        // Stereo separation is 200% for SURROUND and 150% for SURROUND2. With neither flag, the
        // library's own setting is left alone.
        if (flags & ORV_MUSIC_SURROUND)
            fModule->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, 200);
        else if (flags & ORV_MUSIC_SURROUND2)
            fModule->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, 150);
        const double seconds = fModule->get_duration_seconds();
        // The length is in frames at the output rate: 180.5 s at 44100 Hz gives 7960050 frames. A
        // zero, negative or non-finite duration gives 0, and then ReadFrames returns 0 at once.
        fLengthFrames = seconds > 0 && std::isfinite(seconds) ? uint64_t(seconds * freq) : 0;
        // The strings are copied into members, so the pointers handed out by Tags stay valid as
        // long as the decoder.
        fName = fModule->get_metadata("title");
        fMessage = fModule->get_metadata("message");
        fInstruments = fModule->get_instrument_names();
        fSamples = fModule->get_sample_names();
        return true;
    }
    // Instrument names fill the kinds from ORV_TAG_MUSIC_INST up to ORV_TAG_MUSIC_SAMPLE. Sample
    // names take the next 0x100 kinds. For example, ORV_TAG_MUSIC_SAMPLE + 3 gives the fourth
    // sample name, or nullptr when the song has fewer.
    const char* Tags(uint32_t kind) override {
        if (kind == ORV_TAG_MUSIC_NAME) return fName.c_str();
        if (kind == ORV_TAG_MUSIC_MESSAGE) return fMessage.c_str();
        if (kind >= ORV_TAG_MUSIC_INST && kind < ORV_TAG_MUSIC_SAMPLE) {
            const size_t i = kind - ORV_TAG_MUSIC_INST;
            return i < fInstruments.size() ? fInstruments[i].c_str() : nullptr;
        }
        if (kind >= ORV_TAG_MUSIC_SAMPLE && kind < ORV_TAG_MUSIC_SAMPLE + 0x100) {
            const size_t i = kind - ORV_TAG_MUSIC_SAMPLE;
            return i < fSamples.size() ? fSamples[i].c_str() : nullptr;
        }
        return nullptr;
    }

protected:
    // The request is capped at the frames left before the scanned length: with 1000 left, a
    // request for 4096 renders at most 1000. The return is the number of frames rendered, 0 at the
    // end, or -1 when the library throws.
    int64_t ReadFrames(int16_t* buffer, int64_t frames) override {
        if (fFrame >= fLengthFrames) return 0;
        frames = std::min<int64_t>(frames, int64_t(fLengthFrames - fFrame));
        try {
            return int64_t(fModule->read_interleaved_stereo(int32_t(Freq), size_t(frames), buffer));
        } catch (const std::exception& e) {
            LogLine("module %s: decoding stopped: %s", fLabel.c_str(), e.what());
            return -1;
        } catch (...) {
            return -1;
        }
    }
    bool SeekFrame(uint64_t frame) override {
        try {
            // The frame index becomes seconds at the output rate: frame 88200 at 44100 Hz seeks to
            // 2.0 s.
            fModule->set_position_seconds(double(frame) / Freq);
        } catch (const std::exception& e) {
            LogLine("module %s: cannot seek: %s", fLabel.c_str(), e.what());
            return false;
        } catch (...) {
            return false;
        }
        return true;
    }

private:
    // Stays null until the load in Open succeeds.
    std::unique_ptr<openmpt::module> fModule;
    std::string fLabel;
    std::string fName, fMessage;
    std::vector<std::string> fInstruments, fSamples;
};

} // namespace

// Open gets only a reference, so src stays with the caller even when this fails. The song data is
// copied out, so the decoder does not keep the source. Every refusal here, whether too big, not a
// module or failed to load, is reported as ORV_ERROR_FILEFORM.
std::unique_ptr<TDecoder> OpenModuleDecoder(std::unique_ptr<TByteSource>& src, uint32_t flags,
                                            uint32_t freq, int32_t* error) {
    auto dec = std::make_unique<TModuleDecoder>();
    if (!dec->Open(*src, flags, freq)) {
        *error = ORV_ERROR_FILEFORM;
        return nullptr;
    }
    return dec;
}
