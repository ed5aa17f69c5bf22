/*
 * Interns repeated texts in one locked pool so equal strings share a single reference-counted
 * node, and stores each entry's name and title together in one malloc'd block sized at one or two
 * bytes per character. TSharedText finds or creates nodes through intern and frees them through
 * release. Copies of TPlaylistItem share the block through its count. setBlock always builds the
 * new block before dropping the old one, so the views passed in may point into the old block;
 * Filename joins the shared folder with the name read back from the block.
 */
#include "PlaylistItem.h"

#include <QHash>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// Not noexcept on purpose: then the table keeps each node's hash, and walking a bucket
// compares stored hashes instead of hashing every path it passes again.
struct TViewHash {
    // Hashes the characters with seed 0, so equal texts hash equally wherever they are stored.
    size_t operator()(QStringView v) const { return size_t(qHash(v, 0)); }
};

// Every shared text in the program. A node leaves when its last holder lets go; it is only
// ever found, and only ever dropped to no holders, under the lock, so a lookup never revives
// a node that is being freed.
struct TTextPool {
    // Guards Nodes and every drop of a node's count from one to zero.
    std::mutex Lock;
    // Each key views its own node's Text, so a key lives exactly as long as its node.
    std::unordered_map<QStringView, TSharedText::TNode*, TViewHash> Nodes;
};

TTextPool& pool() {
    // Never destroyed: entries held by static objects let go after main returns.
    static TTextPool* p = new TTextPool;
    return *p;
}

// A found node gains a holder; a new node starts with one. With owner set, the node takes that
// QString itself; otherwise a string is built from the view.
TSharedText::TNode* intern(QStringView text, const QString* owner) {
    TTextPool& p = pool();
    std::lock_guard<std::mutex> guard(p.Lock);
    auto it = p.Nodes.find(text);
    if (it != p.Nodes.end()) {
        it->second->Ref.fetch_add(1, std::memory_order_relaxed);
        return it->second;
    }
    auto* node = new TSharedText::TNode;
    node->Text = owner ? *owner : text.toString();
    // The key is made from the node's own text, not from text, which belongs to the caller.
    p.Nodes.emplace(QStringView(node->Text), node);
    return node;
}

} // namespace

TSharedText::TSharedText(QStringView text) {
    // Empty text takes no node, so every empty shared text compares equal and reports IsEmpty.
    if (!text.isEmpty()) N = intern(text, nullptr);
}

TSharedText::TSharedText(const QString& text) {
    if (!text.isEmpty()) N = intern(text, &text);
}

void TSharedText::release() noexcept {
    // Above one holder the count drops without the lock; the last holder takes it.
    int n = N->Ref.load(std::memory_order_relaxed);
    // compare_exchange_weak reloads n when it fails, so the loop retries until it succeeds or sees
    // one holder left, which goes to the locked path.
    while (n > 1) {
        if (N->Ref.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
            N = nullptr;
            return;
        }
    }
    TTextPool& p = pool();
    std::lock_guard<std::mutex> guard(p.Lock);
    // If a lookup gained a holder before the lock was taken, this only counts down and the node
    // stays in the pool.
    if (N->Ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        p.Nodes.erase(QStringView(N->Text));
        delete N;
    }
    N = nullptr;
}

const QString& TSharedText::empty() {
    static const QString none;
    return none;
}

qsizetype FolderPartLength(QStringView path) {
    return path.lastIndexOf(u'/') + 1;
}

TPlaylistItem::TPlaylistItem(const TPlaylistItem& o) noexcept
    : fSongLenght(o.fSongLenght), fSize(o.fSize), fDate(o.fDate), fIsZip(o.fIsZip),
      fHaveTag(o.fHaveTag), fShufflePlayed(o.fShufflePlayed), ArtistText(o.ArtistText),
      AlbumText(o.AlbumText), GenreText(o.GenreText), YearText(o.YearText),
      TrackText(o.TrackText), ExtensionText(o.ExtensionText), FolderText(o.FolderText),
      Block(o.Block) {
    // Copies share the block, so only its count rises.
    if (Block) Block->Ref.fetch_add(1, std::memory_order_relaxed);
}

TPlaylistItem::TPlaylistItem(TPlaylistItem&& o) noexcept
    : fSongLenght(o.fSongLenght), fSize(o.fSize), fDate(o.fDate), fIsZip(o.fIsZip),
      fHaveTag(o.fHaveTag), fShufflePlayed(o.fShufflePlayed),
      ArtistText(std::move(o.ArtistText)), AlbumText(std::move(o.AlbumText)),
      GenreText(std::move(o.GenreText)), YearText(std::move(o.YearText)),
      TrackText(std::move(o.TrackText)), ExtensionText(std::move(o.ExtensionText)),
      FolderText(std::move(o.FolderText)), Block(o.Block) {
    // The moved-from entry keeps no block; its shared texts are left empty by their own moves.
    o.Block = nullptr;
}

TPlaylistItem& TPlaylistItem::operator=(const TPlaylistItem& o) noexcept {
    if (this != &o) {
        // The copy takes its own reference to o's block first; the move then hands the old block
        // to the copy, which drops it when it goes.
        TPlaylistItem copy(o);
        *this = std::move(copy);
    }
    return *this;
}

TPlaylistItem& TPlaylistItem::operator=(TPlaylistItem&& o) noexcept {
    if (this == &o) return *this;
    ArtistText = std::move(o.ArtistText);
    AlbumText = std::move(o.AlbumText);
    GenreText = std::move(o.GenreText);
    YearText = std::move(o.YearText);
    TrackText = std::move(o.TrackText);
    ExtensionText = std::move(o.ExtensionText);
    FolderText = std::move(o.FolderText);
    // The old block goes to o, whose destructor or next assignment drops it.
    std::swap(Block, o.Block);
    fSongLenght = o.fSongLenght;
    fSize = o.fSize;
    fDate = o.fDate;
    fIsZip = o.fIsZip;
    fHaveTag = o.fHaveTag;
    fShufflePlayed = o.fShufflePlayed;
    return *this;
}

TPlaylistItem::~TPlaylistItem() {
    dropBlock();
}

void TPlaylistItem::dropBlock() noexcept {
    // The block was placement-constructed in malloc'd memory, so it is destroyed by hand and
    // freed, not deleted.
    if (Block && Block->Ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Block->~TBlock();
        std::free(Block);
    }
    Block = nullptr;
}

namespace {

bool fitsLatin1(QAnyStringView v) {
    // Latin-1 and UTF-8 views count as fitting; setBlock has already turned UTF-8 into UTF-16. The
    // OR of all units is below 0x100 exactly when each unit is: "é" (0xE9) fits, "€" (0x20AC) does
    // not.
    if (ViewKind(v) != TViewKind::Utf16) return true;
    const char16_t* s = Utf16Of(v).utf16();
    char16_t any = 0;
    for (qsizetype i = 0, n = v.size(); i < n; ++i)
        any |= s[i];
    return any < 0x100;
}

// A view's characters into the block, narrowed or widened as it needs.
void copyInto(void* out, QAnyStringView v, bool wide) {
    const qsizetype n = v.size();
    if (n == 0) return;
    if (ViewKind(v) == TViewKind::Utf16) {
        const char16_t* s = Utf16Of(v).utf16();
        if (wide) {
            std::memcpy(out, s, size_t(n) * 2);
        } else {
            auto* d = static_cast<unsigned char*>(out);
            // Keeps only the low byte, so wide must be false only when fitsLatin1 holds for the
            // view.
            for (qsizetype i = 0; i < n; ++i)
                d[i] = static_cast<unsigned char>(s[i]);
        }
    } else {
        const auto* s = reinterpret_cast<const unsigned char*>(Latin1Of(v).data());
        if (wide) {
            auto* d = static_cast<char16_t*>(out);
            for (qsizetype i = 0; i < n; ++i)
                d[i] = s[i];
        } else {
            std::memcpy(out, s, size_t(n));
        }
    }
}

} // namespace

void TPlaylistItem::setBlock(QAnyStringView name, QAnyStringView title) {
    // UTF-8 views (from literals) are rare: made UTF-16 first.
    QString nameCopy, titleCopy;
    // copyInto reads only Latin-1 or UTF-16, so UTF-8 is converted first; the local copies keep
    // the new views alive until the block is filled.
    if (ViewKind(name) == TViewKind::Utf8) name = nameCopy = name.toString();
    if (ViewKind(title) == TViewKind::Utf8) title = titleCopy = title.toString();
    TBlock* b = nullptr;
    if (!name.isEmpty() || !title.isEmpty()) {
        // One wide character in either text makes both wide: name "a" with title "€" takes 2
        // characters times 2 bytes after the header.
        const bool wide = !fitsLatin1(name) || !fitsLatin1(title);
        const size_t unit = wide ? 2 : 1;
        const size_t chars = size_t(name.size()) + size_t(title.size());
        // The characters follow the header directly, which is where Chars() points; when both
        // texts are empty no block is made and the entry holds none.
        void* mem = std::malloc(sizeof(TBlock) + chars * unit);
        if (!mem) throw std::bad_alloc();
        b = new (mem) TBlock;
        b->NameLen = uint32_t(name.size());
        b->TitleLen = uint32_t(title.size());
        b->Wide = wide;
        copyInto(b->Chars(), name, wide);
        // The title starts NameLen characters after the name, in the block's own unit size.
        copyInto(static_cast<char*>(b->Chars()) + size_t(name.size()) * unit, title, wide);
    }
    dropBlock();
    Block = b;
}

// The views point into the block, so they stay valid only while some entry still holds it.
QAnyStringView TPlaylistItem::NameView() const {
    if (!Block) return {};
    if (Block->Wide)
        return QStringView(static_cast<const char16_t*>(Block->Chars()), qsizetype(Block->NameLen));
    return QLatin1StringView(static_cast<const char*>(Block->Chars()), qsizetype(Block->NameLen));
}

QAnyStringView TPlaylistItem::TitleView() const {
    if (!Block) return {};
    const qsizetype n = Block->TitleLen;
    if (Block->Wide)
        return QStringView(static_cast<const char16_t*>(Block->Chars()) + Block->NameLen, n);
    return QLatin1StringView(static_cast<const char*>(Block->Chars()) + Block->NameLen, n);
}

QString TPlaylistItem::Filename() const {
    const QAnyStringView name = NameView();
    if (FolderText.IsEmpty()) return name.toString();
    if (name.isEmpty()) return FolderText.Text();
    const QString& folder = FolderText.Text();
    // The string is sized exactly and filled in two parts: the folder's UTF-16 copied as is, then
    // the name widened: "/music/" and "a.mp3" give "/music/a.mp3".
    QString path(folder.size() + name.size(), Qt::Uninitialized);
    std::memcpy(path.data(), folder.constData(), size_t(folder.size()) * 2);
    copyInto(path.data() + folder.size(), name, true);
    return path;
}

void TPlaylistItem::SetTitle(QAnyStringView title) {
    // The new block is built before the old one goes, so views into it are safe here.
    setBlock(NameView(), title);
}

void TPlaylistItem::SetFilename(QStringView path) {
    // "/m/a.mp3" splits into folder "/m/" and name "a.mp3"; a path with no '/' keeps an empty
    // folder and the whole path as its name.
    const qsizetype cut = FolderPartLength(path);
    SetFilename(TSharedText(path.left(cut)), path.mid(cut));
}

void TPlaylistItem::SetFilename(TSharedText folder, QAnyStringView name) {
    // Keeps the current title; its view points into the old block, which lives until setBlock has
    // built the new one.
    SetFilenameAndTitle(std::move(folder), name, TitleView());
}

void TPlaylistItem::SetFilenameAndTitle(TSharedText folder, QAnyStringView name,
                                        QAnyStringView title) {
    // The old folder goes last: name may be a view into it.
    setBlock(name, title);
    FolderText = std::move(folder);
}
