/*
 * Holds the header values of a WAV file, which TWAVfile::ReadFromSource fills from any TTagSource
 * and ReadFromFile fills by name through ReadTagFile.
 */
#pragma once
// The RIFF/WAVE header of a WAV file.

#include <QString>
#include <cstdint>

class TTagSource;

class TWAVfile {
public:
    // Starts with every field cleared, as after a failed read.
    TWAVfile() { ResetData(); }
    void ResetData();
    // True when the first 40 bytes could be read (whether or not the header is Valid).
    bool ReadFromFile(const QString& fileName);
    bool ReadFromSource(TTagSource& source);

    bool Valid() const { return fValid; }
    uint16_t FormatID() const { return fFormatID; }
    uint8_t ChannelNumber() const { return fChannelNumber; }
    uint32_t SampleRate() const { return fSampleRate; }
    uint32_t BytesPerSecond() const { return fBytesPerSecond; }
    uint16_t BlockAlign() const { return fBlockAlign; }
    uint8_t BitsPerSample() const { return fBitsPerSample; }
    // The fact chunk's count; 0 when there is none.
    int32_t SampleNumber() const { return fSampleNumber; }
    // Offset of the audio data, capped at 0xFFFF and at FileSize.
    uint16_t HeaderSize() const { return fHeaderSize; }
    // The RIFF size field plus 8, taken from the header, not from the file system.
    uint32_t FileSize() const { return fFileSize; }
    QString Format() const;
    QString ChannelMode() const;
    double Duration() const;

private:
    bool fValid = false;
    uint16_t fFormatID = 0;
    uint8_t fChannelNumber = 0;
    uint32_t fSampleRate = 0;
    uint32_t fBytesPerSecond = 0;
    uint16_t fBlockAlign = 0;
    uint8_t fBitsPerSample = 0;
    int32_t fSampleNumber = 0;
    uint16_t fHeaderSize = 0;
    uint32_t fFileSize = 0;
};
