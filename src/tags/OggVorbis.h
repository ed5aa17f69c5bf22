#pragma once
// Stream parameters and Vorbis comments of an Ogg Vorbis file. An ID3v2 tag in front of the
// first page is skipped and kept.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

class TTagSource;

class TOggVorbis {
public:
    TOggVorbis() { ResetData(); }
    void ResetData();

    bool ReadFromFile(const QString& fileName);
    bool SaveTag(const QString& fileName);
    bool ClearTag(const QString& fileName);
    // The reading steps over any byte source (used by ReadFromFile and the fuzzer).
    bool ReadFromSource(TTagSource& source);
    // The comment packet SaveTag writes (packet type, vendor, comments, framing bit).
    QByteArray BuildCommentPacket() const;

    int32_t FileSize() const { return fFileSize; }
    uint8_t ChannelModeID() const { return fChannelModeID; }
    int32_t SampleRate() const { return fSampleRate; }
    uint16_t BitRateNominal() const { return fBitRateNominal; }
    int64_t Samples() const { return fSamples; }
    int32_t ID3v2Size() const { return fID3v2Size; }
    uint8_t StreamVersion() const { return fStreamVersion; }
    uint32_t SerialNumber() const { return fSerialNumber; }
    double Duration() const;
    uint16_t BitRate() const;
    bool Valid() const;

    QString Title, Artist, Album;
    uint16_t Track = 0;
    QString Date, Genre, Comment, Composer, Lyrics, URL, Copyright;
    QString Vendor;
    // Comments with other names: "NAME=value" entries separated by one zero character.
    QString ExtraTag;

private:
    int32_t fFileSize = 0;
    uint8_t fChannelModeID = 0;
    int32_t fSampleRate = 0;
    uint16_t fBitRateNominal = 0;
    int64_t fSamples = 0;
    int32_t fID3v2Size = 0;
    uint8_t fStreamVersion = 0;
    uint32_t fSerialNumber = 0;
    // What was read, byte for byte, so that a save keeps the vendor and the other comments
    // exactly unless they were changed.
    QByteArray fVendorBytes;
    QString fVendorAsRead;
    QList<QByteArray> fExtraBytes;
    QString fExtraTagAsRead;
};
