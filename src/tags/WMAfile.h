#pragma once
// Checks that a file is a plausible WMA (ASF) audio file and reads its stream parameters
// from the ASF header.

#include <QString>
#include <cstdint>

class TTagSource;

class TWMAfile {
public:
    TWMAfile() { ResetData(); }
    void ResetData();
    // True when the header could be read (whether or not it is Valid).
    bool ReadFromFile(const QString& fileName);
    bool ReadFromSource(TTagSource& source);

    bool Valid() const { return fValid; }
    int32_t FileSize() const { return fFileSize; }
    uint8_t ChannelModeID() const { return fChannelModeID; }
    int32_t SampleRate() const { return fSampleRate; }

private:
    bool fValid = false;
    int32_t fFileSize = 0;
    uint8_t fChannelModeID = 0;
    int32_t fSampleRate = 0;
};
