/*
 * Checks whether a file looks like WMA audio by walking the top-level objects of its ASF header,
 * and keeps the channel count and sample rate when it does. ReadFromFile passes this object and
 * the file name to ReadTagFile. ReadFromSource resets all state, checks the header GUID, then
 * steps from object to object. It takes a bit rate from the file-properties object and the
 * channels, rate and byte rate from an audio stream-properties object. Valid, ChannelModeID and
 * SampleRate are set only when all of these fall inside fixed ranges.
 */
#include "WMAfile.h"

#include "TagSource.h"

#include <cstring>

namespace {
// GUIDs in the byte order of the file.
const uint8_t HeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                  0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const uint8_t FilePropertiesObject[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                          0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const uint8_t StreamPropertiesObject[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                            0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const uint8_t AudioMedia[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
// Caps the object count read from the header, so a huge count cannot make the loop run on and on.
constexpr uint32_t MaxHeaderObjects = 4096;
} // namespace

// Called at the start of every read, so a reused object never keeps values from the previous file.
void TWMAfile::ResetData() {
    fValid = false;
    fFileSize = 0;
    fChannelModeID = 0;
    fSampleRate = 0;
}

bool TWMAfile::ReadFromFile(const QString& fileName) {
    return ReadTagFile(*this, fileName);
}

bool TWMAfile::ReadFromSource(TTagSource& source) {
    ResetData();
    // Sizes of 2 GiB or more are clamped to INT32_MAX rather than wrapping negative.
    fFileSize = int32_t(std::min<int64_t>(source.Size(), INT32_MAX));
    uint8_t h[30];
    if (!source.ReadAt(0, h, 30)) return false;
    // A file that does not start with the header GUID still counts as read (true), but stays not
    // Valid.
    if (std::memcmp(h, HeaderObject, 16) != 0) return true;
    uint32_t maxBitRate = 0, sampleRate = 0, byteRate = 0;
    uint16_t channels = 0;
    // Bytes 24..27 of the 30-byte header object hold the number of objects that follow it.
    const uint32_t count = std::min(GetLE32(h + 24), MaxHeaderObjects);
    int64_t pos = 30;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t o[24];
        if (!source.ReadAt(pos, o, 24)) return false;
        const uint32_t size = GetLE32(o + 16);
        // A size below 24 would leave pos inside the object just read.
        if (size < 24) return false; // an object that does not even hold its own header
        if (std::memcmp(o, FilePropertiesObject, 16) == 0) {
            uint8_t b[4];
            if (!source.ReadAt(pos + 100, b, 4)) return false;
            maxBitRate = GetLE32(b);
        } else if (std::memcmp(o, StreamPropertiesObject, 16) == 0) {
            // Only audio streams say anything about channels and rate.
            uint8_t b[90];
            // Reads 90 bytes from the object's start; the media-type GUID comes right after the
            // 24-byte object header.
            if (!source.ReadAt(pos, b, 90)) return false;
            if (std::memcmp(b + 24, AudioMedia, 16) == 0) {
                channels = GetLE16(b + 80);
                sampleRate = GetLE32(b + 82);
                byteRate = GetLE32(b + 86);
            }
        }
        // Each object's size includes its 24-byte header, so adding it reaches the next object.
        pos += size;
    }
    // Values from a later object overwrite earlier ones, so with several audio streams the last
    // one decides. A 44100 Hz stereo stream with a 128000 maximum bit rate and a 16000 byte rate
    // passes.
    if (maxBitRate > 0 && maxBitRate < 320000 && channels >= 1 && channels <= 6 &&
        sampleRate >= 8000 && sampleRate <= 96000 && byteRate > 0 && byteRate < 40000) {
        fValid = true;
        fChannelModeID = uint8_t(channels);
        fSampleRate = int32_t(sampleRate);
    }
    return true;
}
