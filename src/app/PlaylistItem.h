#pragma once
// A playlist entry kept small: a library holds hundreds of thousands of them and the playlist
// up to a million. Artist, album, genre, year, track, extension and the file's folder repeat
// across entries, so each is one shared string; the file's own name and the title, which are
// unique, share one block per entry, one byte a character when every character fits.

#include <QAnyStringView>
#include <QString>
#include <QStringView>
#include <atomic>
#include <cstdint>
#include <type_traits>

// What a view holds (Qt 6.4 keeps the question private), and its characters as such.
enum class TViewKind { Latin1, Utf16, Utf8 };
inline TViewKind ViewKind(QAnyStringView v) {
    return v.visit([](auto s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, QStringView>)
            return TViewKind::Utf16;
        else if constexpr (std::is_same_v<T, QLatin1StringView>)
            return TViewKind::Latin1;
        else
            return TViewKind::Utf8;
    });
}
inline QStringView Utf16Of(QAnyStringView v) {
    return QStringView(static_cast<const char16_t*>(v.data()), v.size());
}
inline QLatin1StringView Latin1Of(QAnyStringView v) {
    return QLatin1StringView(static_cast<const char*>(v.data()), v.size());
}

// One text shared by every entry that holds it (8 bytes; empty holds nothing). Copies are
// cheap; equal texts set from anywhere end up as one string.
class TSharedText {
public:
    TSharedText() = default;
    explicit TSharedText(QStringView text);
    explicit TSharedText(const QString& text);
    TSharedText(const TSharedText& o) noexcept : N(o.N) {
        if (N) N->Ref.fetch_add(1, std::memory_order_relaxed);
    }
    TSharedText(TSharedText&& o) noexcept : N(o.N) { o.N = nullptr; }
    TSharedText& operator=(const TSharedText& o) noexcept {
        TSharedText copy(o);
        std::swap(N, copy.N);
        return *this;
    }
    TSharedText& operator=(TSharedText&& o) noexcept {
        std::swap(N, o.N);
        return *this;
    }
    ~TSharedText() {
        if (N) release();
    }

    const QString& Text() const { return N ? N->Text : empty(); }
    bool IsEmpty() const { return !N; }
    bool operator==(const TSharedText& o) const { return N == o.N; }

    struct TNode {
        QString Text;
        std::atomic<int> Ref{1};
    };

private:
    void release() noexcept;
    static const QString& empty();
    TNode* N = nullptr;
};

struct TPlaylistItem {
    TPlaylistItem() = default;
    TPlaylistItem(const TPlaylistItem& o) noexcept;
    TPlaylistItem(TPlaylistItem&& o) noexcept;
    TPlaylistItem& operator=(const TPlaylistItem& o) noexcept;
    TPlaylistItem& operator=(TPlaylistItem&& o) noexcept;
    ~TPlaylistItem();

    const QString& Artist() const { return ArtistText.Text(); }
    const QString& Album() const { return AlbumText.Text(); }
    const QString& Genre() const { return GenreText.Text(); }
    const QString& Year() const { return YearText.Text(); }
    const QString& Track() const { return TrackText.Text(); }
    const QString& Extension() const { return ExtensionText.Text(); } // lower case, with its dot
    QString Title() const { return TitleView().toString(); }
    QString Name() const { return NameView().toString(); }
    // Path, URL, or "archive.zip/member/path" for a ZIP member.
    QString Filename() const;
    // The path up to and including its last '/', and what follows it.
    const QString& Folder() const { return FolderText.Text(); }
    QAnyStringView NameView() const;  // Latin-1 or UTF-16
    QAnyStringView TitleView() const; // Latin-1 or UTF-16

    void SetArtist(const QString& v) { ArtistText = TSharedText(v); }
    void SetAlbum(const QString& v) { AlbumText = TSharedText(v); }
    void SetGenre(const QString& v) { GenreText = TSharedText(v); }
    void SetYear(const QString& v) { YearText = TSharedText(v); }
    void SetTrack(const QString& v) { TrackText = TSharedText(v); }
    void SetExtension(const QString& v) { ExtensionText = TSharedText(v); }
    void SetArtist(TSharedText v) { ArtistText = std::move(v); }
    void SetAlbum(TSharedText v) { AlbumText = std::move(v); }
    void SetGenre(TSharedText v) { GenreText = std::move(v); }
    void SetYear(TSharedText v) { YearText = std::move(v); }
    void SetTrack(TSharedText v) { TrackText = std::move(v); }
    void SetExtension(TSharedText v) { ExtensionText = std::move(v); }
    void SetTitle(QAnyStringView title);
    void SetFilename(QStringView path);
    void SetFilename(const QString& path) { SetFilename(QStringView(path)); }
    // A path already split into its folder (up to and including the last '/') and its name.
    void SetFilename(TSharedText folder, QAnyStringView name);
    // Both unique texts at once: one block built instead of two.
    void SetFilenameAndTitle(TSharedText folder, QAnyStringView name, QAnyStringView title);

    int32_t fSongLenght = 0; // whole seconds, 0 until read
    int32_t fSize = 0;       // low 32 bits of the byte size
    int32_t fDate = 0;       // packed date-time, see PackDateTime
    bool fIsZip = false;
    bool fHaveTag = false;
    bool fShufflePlayed = false;

    // The block of the name and title: immutable once built, shared by copies of the entry.
    struct TBlock {
        std::atomic<int> Ref{1};
        uint32_t NameLen = 0;
        uint32_t TitleLen : 31;
        uint32_t Wide : 1; // UTF-16, else Latin-1
        void* Chars() { return this + 1; }
        const void* Chars() const { return this + 1; }
    };

private:
    void setBlock(QAnyStringView name, QAnyStringView title);
    void dropBlock() noexcept;

    TSharedText ArtistText, AlbumText, GenreText, YearText, TrackText, ExtensionText, FolderText;
    TBlock* Block = nullptr;
};
using pPlaylistItem = TPlaylistItem*;

// Where a path's folder part ends: one past its last '/' (0 when it has none).
qsizetype FolderPartLength(QStringView path);
