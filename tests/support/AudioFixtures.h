#pragma once
// Small audio files made on demand with Debian tools (sox, lame, oggenc, flac) and a tiny
// ProTracker module written by hand, for tests of any folder.

#include <string>

// A sine of `freq` Hz, `seconds` long, 16-bit, at `amplitude` (0..1) into `file`; the
// format follows the extension: wav, aiff, au (sox), mp3 (lame), ogg (oggenc), flac.
// Extra tag options for mp3 are lame's (for example {"--ta", "Artist"}). False on failure.
bool MakeSine(const std::string& file, double freq, double seconds, double amplitude = 0.5,
              int rate = 44100, int chans = 2);
// Two parts: `f1` for `s1` seconds, then `f2` for `s2` seconds (16-bit WAV).
bool MakeTwoPart(const std::string& file, double f1, double s1, double f2, double s2,
                 double amplitude = 0.5);
// A sum of two sines (16-bit WAV), each at `amplitude`.
bool MakeTwoTone(const std::string& file, double f1, double f2, double seconds,
                 double amplitude = 0.25);
// Converts a WAV made above into mp3 with ID3 tags given as lame options.
bool MakeTaggedMp3(const std::string& wav, const std::string& mp3, const std::string& artist,
                   const std::string& title, const std::string& album, const std::string& year,
                   const std::string& track, const std::string& genre);
// A 4-channel ProTracker module named `songName` with one sample named `sampleName`
// (a square wave), playing one note for about `rows` rows at speed 6 / 125 BPM.
bool MakeModFile(const std::string& file, const std::string& songName,
                 const std::string& sampleName, int rows = 64);
