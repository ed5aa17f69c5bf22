#pragma once
// Turning a path into an engine channel: the decoders in their fixed order.

#include <QString>
#include <cstdint>

// Decoding modes: 1 a decode channel for the tempo wrapper, 2 a channel that plays
// directly (more than two channels), 3 the converter's decode channel (no messages).
enum TDecodingMode { DecodeForTempo = 1, PlayDirect = 2, DecodeForConverter = 3 };

struct TModuleFlags {
    uint32_t SurroundMode = 0; // 0, 0x800 or 0x1000
    uint32_t FastProWay = 0;   // 0, 0x4000 or 0x2000
    uint32_t Ramping = 0;      // 0, 0x200 or 0x400
};

// Tries the core engine, the module loader and every available add-on in order; 0 when none
// takes the file (the engine's error code says why). `used` names the decoder that did.
uint32_t CreateAudioStream(const QString& path, int decodingMode, int outFrequency,
                           const TModuleFlags& moduleFlags, QString* used = nullptr);
// A CD track path: "<device>/TrackNN.cda" gives the device and the zero-based track; false
// when the name is not of that form.
bool ParseCdTrackPath(const QString& path, QString* device, int* track);

// What the video step makes of a path that no audio decoder and no URL took: a DVD file
// goes to the DVD source, another video file to the media pipeline. The converter's mode
// skips the step altogether (its files are decoded for encoding, and the main window's
// picture is not theirs to touch): a video file is then simply undecodable.
enum class TVideoStep { None, Video, Dvd };
TVideoStep VideoStepFor(const QString& path, int decodingMode);
