#pragma once
// Tags and length of MP3, Ogg Vorbis and FLAC files, read from their headers alone: no
// decoder is opened, and a few small reads near the start and the end of the file are all a
// file costs. The background tag readers and `orvessa-tool info` use it before the engine.
//
// The six texts come out as the tag add-on gives them: for MP3 the ID3v2 tag first, then
// ID3v1, field by field; genre numbers become names; year and track are the leading numbers
// of their fields. Anything this reader does not follow exactly (other formats, an extension
// that does not match the content, compressed or encrypted frames, extended headers, APE
// tags, chained or multiplexed Ogg streams, damaged structures) is declined, and the caller
// reads the file through the engine instead.
//
// The length is the one the headers give: the Xing/Info or VBRI frame count of an MP3 (less
// the encoder delay and padding of a LAME header), else for a constant bit rate the audio
// size over the first frame's bit rate; the last Ogg page's granule position; the FLAC
// sample count. The exact decoded length comes when the entry plays.

#include <QString>
#include <cstdint>

struct TQuickTags {
    enum TFormat : uint8_t { FormatNone, FormatMpeg, FormatVorbis, FormatFlac };
    TFormat Format = FormatNone;
    uint32_t Freq = 0;
    uint32_t Chans = 0;
    uint64_t Frames = 0; // sample frames
    QString Artist, Title, Album, Genre, Year, Track;

    double Seconds() const { return Freq ? double(Frames) / Freq : 0.0; }
};

// False when the file is not one this reader takes (out is then left empty).
bool QuickReadTags(const QString& fileName, TQuickTags& out);
