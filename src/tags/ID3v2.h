#pragma once
// The ID3v2 tag at the start of an MPEG audio file. Versions 2.2, 2.3 and 2.4 are read;
// tags are written as ID3v2.3, keeping the frames this class does not edit.

#include <QString>
#include <cstdint>

class TTagSource;

class TID3v2 {
public:
    static constexpr int64_t PaddedTagSize = 4096;

    TID3v2() { ResetData(); }
    void ResetData();

    bool ReadFromFile(const QString& fileName);
    bool SaveToFile(const QString& fileName);
    bool RemoveFromFile(const QString& fileName);
    // The reading steps over any byte source (used by ReadFromFile and the fuzzer).
    bool ReadFromSource(TTagSource& source);
    // The whole tag SaveToFile would put in front of the audio of source (header, frames,
    // padding) and whether it has to rebuild the file rather than overwrite the old tag.
    // Empty when the frames do not fit in an ID3v2 tag.
    QByteArray BuildTag(TTagSource& source, bool* needRewrite) const;

    bool Exists() const { return fExists; }
    uint8_t VersionID() const { return fVersionID; }
    int32_t Size() const { return fSize; }
    QString Title() const { return fTitle; }
    QString Artist() const { return fArtist; }
    QString Album() const { return fAlbum; }
    uint16_t Track() const { return fTrack; }
    QString TrackString() const { return fTrackString; }
    QString Year() const { return fYear; }
    QString Genre() const { return fGenre; }
    QString Comment() const { return fComment; }
    QString Composer() const { return fComposer; }
    QString Encoder() const { return fEncoder; }
    QString Copyright() const { return fCopyright; }
    QString Language() const { return fLanguage; }
    QString Link() const { return fLink; }
    QString OrigArtist() const { return fOrigArtist; }

    void SetTitle(const QString& v);
    void SetArtist(const QString& v);
    void SetAlbum(const QString& v);
    void SetTrack(uint16_t v) { fTrack = v; }
    void SetYear(const QString& v);
    void SetGenre(const QString& v);
    void SetComment(const QString& v);
    void SetComposer(const QString& v);
    void SetEncoder(const QString& v);
    void SetCopyright(const QString& v);
    void SetLanguage(const QString& v);
    void SetLink(const QString& v);
    void SetOrigArtist(const QString& v);

private:
    bool fExists = false;
    uint8_t fVersionID = 0;
    int32_t fSize = 0;
    QString fTitle, fArtist, fAlbum;
    uint16_t fTrack = 0;
    QString fTrackString;
    QString fYear, fGenre, fComment, fComposer, fEncoder, fCopyright, fLanguage, fLink, fOrigArtist;
};
