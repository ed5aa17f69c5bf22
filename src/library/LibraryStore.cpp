/*
 * Keeps the media library in a TPlaylistModel and handles loading and saving its file, adding
 * folders, names and playlists, clearing, searching and listing saved playlists. Every bulk add
 * runs between StartLockedUpdate and EndLockedUpdate and does nothing if the lock cannot be taken.
 * Entries read from playlist files reach the model through takeEntry. A search builds one
 * TRowMatcher and tests each row with it.
 */
#include "LibraryStore.h"
#include "FileNames.h"
#include "Formatting.h"
#include "LibraryColumns.h"
#include "PlaylistLang.h"
#include "SafeFile.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <cstdio>

// The returned callback moves each item read from a file into the model.
TAddItemFunc TLibraryStore::takeEntry() {
    return [this](TPlaylistItem& e) { Items->AddItemToListBox(std::move(e)); };
}

TLibraryStore::TLibraryStore(QObject* parent) : QObject(parent), Items(new TPlaylistModel(this)) {
    // Folder adds are always recursive in the library.
    Items->SetAddSubFolders(true);
}

int TLibraryStore::LoadAtStart(const QString& fileName, const TLogFunc& log) {
    if (!QFileInfo::exists(fileName)) return 0;
    TPlaylistIOResult r;
    // If the lock cannot be taken, nothing is read and r keeps its default status, so the file is
    // not moved aside.
    if (Items->StartLockedUpdate()) {
        r = ReadPlaylistFile(
            fileName, takeEntry(),
            [this](const QString& f) { Items->AddFile(f, 0, 0, false); }, SErrorLoadingMediaLib);
        Items->EndLockedUpdate(false);
    }
    // An unreadable file is renamed to ".bad", so the damaged data is kept and is not read again
    // at the next start. Any older ".bad" is removed first because QFile::rename does not
    // overwrite an existing file.
    if (r.Status == TPlaylistIOStatus::WrongFormat || r.Status == TPlaylistIOStatus::Truncated ||
        r.Status == TPlaylistIOStatus::CannotOpen) {
        const QString bad = fileName + ".bad";
        QFile::remove(bad);
        const bool moved = QFile::rename(fileName, bad);
        if (log)
            log(moved ? QStringLiteral("Medialib: %1 could not be read (%2); moved to %3")
                            .arg(fileName, r.Message, bad)
                      : QStringLiteral("Medialib: %1 could not be read (%2) nor moved aside")
                            .arg(fileName, r.Message));
    }
    // On a truncated file this counts whatever items were read before the failure.
    return Items->Count();
}

TPlaylistIOResult TLibraryStore::OpenDaMediaLibrary(const QString& fileName) {
    // While locked, this reports CannotOpen without touching the file.
    if (!Items->StartLockedUpdate()) return {TPlaylistIOStatus::CannotOpen, {}, 0};
    const TPlaylistIOResult r = ReadPlaylistFile(
        fileName, takeEntry(),
        [this](const QString& f) { Items->AddFile(f, 0, 0, false); }, SErrorLoadingMediaLib);
    Items->EndLockedUpdate(false);
    return r;
}

TPlaylistIOResult TLibraryStore::SaveDaMediaLibrary(const QString& fileName,
                                                    const TProgressFunc& progress) {
    TPlaylistIOHooks hooks;
    hooks.Progress = progress;
    return WritePlaylistFile(
        fileName, Items->Count(), [this](int row) { return Items->ReturnPlItem(row); },
        sErrorSavingMediaLib, hooks);
}

bool TLibraryStore::MLFolderAdd(const QString& path) {
    if (!Items->StartLockedUpdate()) return false;
    // The folder add's own result, whether it ran to completion, is passed to the caller.
    const bool complete = Items->AddFolder(path);
    Items->EndLockedUpdate(false);
    return complete;
}

bool TLibraryStore::AddNames(const QStringList& names) {
    if (!Items->StartLockedUpdate()) return false;
    for (const QString& name : names) {
        // By the name's bytes: a name that is not UTF-8 is still found.
        if (PathKindOf(name) == TPathKind::Directory) {
            Items->AddFolder(name);
            continue;
        }
        // This check comes after the directory test, so folders are added even without an
        // extension.
        if (LowerExt(name).size() < 2) continue;
        const QString fileName = IsSymLinkName(name) ? CanonicalFileName(name) : name;
        if (fileName.isEmpty()) continue; // a dangling link
        if (IsAudioFile(fileName) || IsVideoFile(fileName) || IsArchiveFile(fileName))
            Items->AddFile(fileName, 0, 0, false);
        else if (IsPlaylistFile(fileName))
            ReadPlaylistFile(
                fileName, takeEntry(),
                [this](const QString& f) { Items->AddFile(f, 0, 0, false); },
                SErrorLoadingMediaLib);
    }
    Items->EndLockedUpdate(false);
    return true;
}

bool TLibraryStore::ClearSelected(bool allItems) {
    // While the model reports an action in progress nothing is removed and false is returned.
    if (Items->SomethingInAction()) return false;
    return allItems ? Items->ClearPlaylist() : Items->RemoveSelected();
}

void TLibraryStore::Flush(const TProgressFunc& progress) {
    Items->FlushPlaylist(progress);
}

// ---- search ----

QString LibSearchText(const TPlaylistItem& e, int searchType) {
    switch (searchType) {
    case 1: return e.Album();
    case 2: return e.Artist();
    case 3: return e.Title();
    case 4: {
        const int32_t s = std::max<int32_t>(0, e.fSongLenght);
        return QString::asprintf("[%2.2d:%2.2d]", s / 60, s % 60);
    }
    case 5: return e.Track();
    case 6: return e.Genre();
    case 7: return LibBaseName(e.Filename());
    case 8: return e.Filename();
    case 9: return e.Extension();
    case 10: return FormatSize(int64_t(uint32_t(e.fSize)));
    case 11: return LibDateText(e.fDate);
    case 12: return e.Year();
    default: return {};
    }
}

namespace {
char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// One search press: the needle is folded once for every row. Library texts are mostly ASCII,
// and an ASCII needle is matched with a plain folding loop (four to five times faster than
// Qt's general case-insensitive search); a row whose candidate place holds anything else
// goes to Qt's search, whose Unicode folding may still match there (a Kelvin sign is a "k").
class TRowMatcher {
public:
    // AsciiNeedle stays true only when every character is below 0x80, and Folded is set only then.
    TRowMatcher(const QString& chaine, int searchType) : Needle(chaine), Type(searchType) {
        for (const QChar c : chaine) AsciiNeedle = AsciiNeedle && c.unicode() < 0x80;
        if (AsciiNeedle) Folded = chaine.toLower();
    }
    bool Matches(const TPlaylistItem& e) const {
        const QString& text = textOf(e);
        return AsciiNeedle ? containsAscii(text) : text.contains(Needle, Qt::CaseInsensitive);
    }

private:
    // Titles and paths are not kept as strings: they are put together in one buffer kept
    // from row to row rather than in a new string each.
    const QString& textOf(const TPlaylistItem& e) const {
        // Title (3) and path (8) are assembled into Text, reusing its capacity; every other type
        // builds a new string through LibSearchText for each row.
        if (Type != 3 && Type != 8) return Text = LibSearchText(e, Type);
        Text.resize(0);
        // The path text is the folder followed by the file name.
        if (Type == 8) Text.append(e.Folder());
        const QAnyStringView v = Type == 3 ? e.TitleView() : e.NameView();
        if (ViewKind(v) == TViewKind::Latin1)
            Text.append(Latin1Of(v));
        else if (ViewKind(v) == TViewKind::Utf16)
            Text.append(Utf16Of(v));
        return Text;
    }

    bool containsAscii(const QString& text) const {
        const qsizetype hn = text.size(), nn = Folded.size();
        const char16_t* h = reinterpret_cast<const char16_t*>(text.constData());
        const char16_t* n = reinterpret_cast<const char16_t*>(Folded.constData());
        // Plain scan: every start place in the row is compared with the whole needle.
        for (qsizetype i = 0; i + nn <= hn; ++i) {
            qsizetype k = 0;
            for (; k < nn; ++k) {
                // Only characters actually compared are tested. The first non-ASCII one hands the
                // whole row to Qt's search, so a match there follows Unicode folding.
                if (h[i + k] >= 0x80) return text.contains(Needle, Qt::CaseInsensitive);
                // Only the row text is folded here; the needle was lowered once in the
                // constructor.
                if (LowerAscii(h[i + k]) != n[k]) break;
            }
            if (k == nn) return true;
        }
        return false;
    }

    QString Needle, Folded;
    // Mutable so the const textOf can reuse one buffer from row to row.
    mutable QString Text;
    bool AsciiNeedle = true;
    int Type;
};
} // namespace

bool SearchIsMatchingMLItem(const TPlaylistModel& model, const QString& chaine, int searchType,
                            int row) {
    const pPlaylistItem e = model.ReturnPlItem(row);
    if (!e || chaine.isEmpty()) return false;
    // This builds a new matcher for each call; FindListViewItem builds one for all rows.
    return TRowMatcher(chaine, searchType).Matches(*e);
}

int FindListViewItem(TPlaylistModel& model, const QString& chaine, int searchType) {
    if (chaine.isEmpty() || searchType < 1 || searchType > 12) return -1;
    const std::vector<int> selected = model.SelectedRows();
    // The search starts after the first selected row and wraps around. With 10 rows and row 4
    // selected it tests rows 5 to 9, then 0 to 4, so the selected row itself comes last.
    const int start = selected.empty() ? 0 : selected.front() + 1;
    const int count = model.Count();
    const TRowMatcher matcher(chaine, searchType);
    // The item pointer is used without a null check here, unlike in SearchIsMatchingMLItem.
    const auto matches = [&](int row) { return matcher.Matches(*model.ReturnPlItem(row)); };
    int found = -1;
    for (int row = start; row < count && found < 0; ++row)
        if (matches(row)) found = row;
    for (int row = 0; found < 0 && start > 0 && row < std::min(start, count); ++row)
        if (matches(row)) found = row;
    // The selection is replaced by the found row alone, which also becomes the current item.
    if (found >= 0) {
        model.ClearSelection();
        model.SetSelected(found, true);
        model.SetItemIndex(found);
    }
    return found;
}

// ---- saved playlists ----

TPlaylistNameCheck CheckPlaylistName(const QString& name) {
    if (name.isEmpty()) return TPlaylistNameCheck::Empty;
    if (name == "." || name == ".." || name.trimmed().isEmpty())
        return TPlaylistNameCheck::Invalid;
    for (const QChar c : name)
        if (c == '/' || c == '\\' || c.category() == QChar::Other_Control)
            return TPlaylistNameCheck::Invalid;
    // The file name is the name plus ".opl"; most file systems take 255 bytes.
    if ((name + ".opl").toUtf8().size() > 255) return TPlaylistNameCheck::Invalid;
    return TPlaylistNameCheck::Ok;
}

QString SavedPlaylistShownName(const QString& path) {
    QString name = QFileInfo(path).fileName();
    // The suffix is removed in any letter case, matching the case-insensitive filter in
    // SavedPlaylistFiles.
    if (name.endsWith(".opl", Qt::CaseInsensitive)) name.chop(4);
    return name;
}

QStringList SavedPlaylistFiles(const QString& folder) {
    const QFileInfoList files =
        QDir(folder).entryInfoList({"*.opl"}, QDir::Files | QDir::Hidden, QDir::NoSort);
    QStringList paths;
    for (const QFileInfo& f : files)
        if (f.suffix().compare("opl", Qt::CaseInsensitive) == 0) paths << f.absoluteFilePath();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode puts "List 2" before "List 10".
    collator.setNumericMode(true);
    // The shown name is recomputed at every comparison.
    std::sort(paths.begin(), paths.end(), [&](const QString& a, const QString& b) {
        return collator.compare(SavedPlaylistShownName(a), SavedPlaylistShownName(b)) < 0;
    });
    return paths;
}
