/*
 * Parses a RIFF/WAVE header from a TTagSource. The fixed first 40 bytes give format, channels,
 * rate and byte rate; a walk over the chunks after "fmt " finds where the data begins and any
 * "fact" sample count. Duration uses that count when one is found, else the audio bytes over the
 * byte rate.
 */
#include "WAVfile.h"

#include "TagSource.h"

#include <cstring>

void TWAVfile::ResetData() {
    fValid = false;
    fFormatID = 0;
    fChannelNumber = 0;
    fSampleRate = 0;
    fBytesPerSecond = 0;
    fBlockAlign = 0;
    fBitsPerSample = 0;
    fSampleNumber = 0;
    fHeaderSize = 0;
    fFileSize = 0;
}

bool TWAVfile::ReadFromFile(const QString& fileName) {
    return ReadTagFile(*this, fileName);
}

bool TWAVfile::ReadFromSource(TTagSource& source) {
    ResetData();
    uint8_t h[40];
    // Fewer than 40 bytes fail; from here on the result is true, even for a file that is not WAVE.
    if (!source.ReadAt(0, h, 40)) return false;
    const uint32_t fmtSize = GetLE32(h + 16);
    // With a 16-byte fmt chunk, "data" sits at byte 36 and the audio starts at 44.
    const bool dataFollows = std::memcmp(h + 36, "data", 4) == 0;
    // The chunks between "fmt " and "data": a "fact" chunk gives the sample count; others
    // (LIST, for one) are stepped over, so their bytes are never taken for a count.
    int64_t dataPos = dataFollows ? 44 : 0;
    if (!dataFollows) {
        // The chunk after fmt, its size padded to even: fmtSize 18 and fmtSize 17 both give 38.
        int64_t pos = 20 + int64_t(fmtSize) + (fmtSize & 1);
        uint8_t c[12];
        // At most 64 chunks; the walk also ends when a chunk header cannot be read, as past the
        // end.
        for (int guard = 0; guard < 64 && source.ReadAt(pos, c, 8); ++guard) {
            const int64_t size = GetLE32(c + 4);
            // The count is taken only when the chunk holds 4 bytes; a later fact chunk overwrites
            // an earlier one.
            if (std::memcmp(c, "fact", 4) == 0 && size >= 4 && source.ReadAt(pos + 8, c + 8, 4))
                fSampleNumber = int32_t(GetLE32(c + 8));
            if (std::memcmp(c, "data", 4) == 0) {
                dataPos = pos + 8;
                break;
            }
            pos += 8 + size + (size & 1);
        }
        // With no data chunk found, the header is taken as fmtSize + 40 bytes: 56 for fmtSize 16.
        if (dataPos == 0) dataPos = int64_t(fmtSize) + 40;
    }
    const uint16_t channels = GetLE16(h + 22);
    // Only mono and stereo are accepted.
    fValid = std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVE", 4) == 0 &&
             std::memcmp(h + 12, "fmt ", 4) == 0 && (channels == 1 || channels == 2);
    if (!fValid) {
        // The sample count is zeroed, so an invalid header reports no length.
        fSampleNumber = 0;
        return true;
    }
    fFormatID = GetLE16(h + 20);
    fChannelNumber = uint8_t(channels);
    fSampleRate = GetLE32(h + 24);
    fBytesPerSecond = GetLE32(h + 28);
    fBlockAlign = GetLE16(h + 32);
    fBitsPerSample = uint8_t(GetLE16(h + 34));
    fFileSize = GetLE32(h + 4) + 8u;
    fHeaderSize = uint16_t(std::min<int64_t>(dataPos, 0xFFFF));
    // Keeps the header within the file size, so Duration's unsigned subtraction cannot go below
    // zero.
    if (fHeaderSize > fFileSize) fHeaderSize = uint16_t(fFileSize);
    return true;
}

QString TWAVfile::Format() const {
    switch (fFormatID) {
    case 1:
        return "Windows PCM";
    case 2:
        return "Microsoft ADPCM";
    case 6:
        return "A-LAW";
    case 7:
        return "MU-LAW";
    case 17:
        return "DVI/IMA ADPCM";
    case 85:
        return "MPEG Layer III";
    default:
        return {};
    }
}

QString TWAVfile::ChannelMode() const {
    static const char* const modes[] = {"Unknown", "Mono", "Stereo"};
    // Channel number 0 gives "Unknown".
    return fChannelNumber <= 2 ? modes[fChannelNumber] : QString();
}

double TWAVfile::Duration() const {
    if (!fValid) return 0;
    // Example: 441000 samples at 44100 Hz give 10 s.
    if (fSampleNumber > 0) return fSampleRate > 0 ? double(fSampleNumber) / fSampleRate : 0;
    if (fSampleNumber == 0 && fBytesPerSecond > 0)
        return double(fFileSize - fHeaderSize) / fBytesPerSecond;
    // A fact count above 2^31 reads negative and gives 0.
    return 0;
}
