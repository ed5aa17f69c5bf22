#pragma once
// The 128-byte ID3v1 / ID3v1.1 tag at the end of an MPEG audio file.

#include <QByteArray>
#include <QString>
#include <cstdint>

class TTagSource;

class TID3v1 {
public:
    static constexpr uint8_t TAG_VERSION_1_0 = 1;
    static constexpr uint8_t TAG_VERSION_1_1 = 2;
    static constexpr uint8_t NoGenre = 255;

    TID3v1() { ResetData(); }
    void ResetData();

    bool ReadFromFile(const QString& fileName);
    bool SaveToFile(const QString& fileName);
    bool RemoveFromFile(const QString& fileName);
    // The reading steps over any byte source (used by ReadFromFile and the fuzzer).
    bool ReadFromSource(TTagSource& source);
    // The 128-byte block SaveToFile writes.
    QByteArray BuildTag() const;

    bool Exists() const { return fExists; }
    uint8_t Version() const { return fVersion; }
    QString Title() const { return decode(fTitle); }
    QString Artist() const { return decode(fArtist); }
    QString Album() const { return decode(fAlbum); }
    QString Year() const { return decode(fYear); }
    QString Comment() const { return decode(fComment); }
    uint8_t Track() const { return fTrack; }
    uint8_t GenreID() const { return fGenreID; }
    QString Genre() const; // empty for an index above 147

    void SetTitle(const QString& v) { fTitle = encode(v, 30); }
    void SetArtist(const QString& v) { fArtist = encode(v, 30); }
    void SetAlbum(const QString& v) { fAlbum = encode(v, 30); }
    void SetYear(const QString& v) { fYear = encode(v, 4); }
    void SetComment(const QString& v) { fComment = encode(v, 30); }
    void SetTrack(uint8_t v) { fTrack = v; }
    void SetGenreID(uint8_t v) { fGenreID = v; }

private:
    // Text is kept as the bytes of the tag (ISO-8859-1), at most 30 (year: 4) of them.
    static QByteArray encode(const QString& text, int maxBytes);
    static QByteArray fromTagBytes(const char* p, int maxBytes);
    static QString decode(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

    bool fExists = false;
    uint8_t fVersion = TAG_VERSION_1_0;
    QByteArray fTitle, fArtist, fAlbum, fYear, fComment;
    uint8_t fTrack = 0;
    uint8_t fGenreID = NoGenre;
};
