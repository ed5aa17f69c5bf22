#pragma once
// The library's store: a list model of its own (the playlist's model, second instance, whose
// playing-time total nobody shows), Medialib.opl read at start and written at close, folder
// adds, search and the transport's current entry.

#include "PlaylistModel.h"

#include <QObject>
#include <functional>

using TLogFunc = std::function<void(const QString&)>;

class TLibraryStore : public QObject {
    Q_OBJECT
public:
    explicit TLibraryStore(QObject* parent = nullptr);
    TPlaylistModel* Model() const { return Items; }

    // The start-up load of Medialib.opl. A file that exists but cannot be read (bad header,
    // cut short) is moved aside to <file>.bad so that the save at close cannot overwrite it
    // with what little was read; log says so. Returns the number of entries loaded.
    int LoadAtStart(const QString& fileName, const TLogFunc& log);
    // Appends a playlist file's entries (Open Library, saved-playlist clicks, playlists met
    // in a folder add); refused while a bulk change runs.
    TPlaylistIOResult OpenDaMediaLibrary(const QString& fileName);
    TPlaylistIOResult SaveDaMediaLibrary(const QString& fileName,
                                         const TProgressFunc& progress = {});
    // Adds a folder and all its sub-folders inside a locked update; false when refused or
    // stopped.
    bool MLFolderAdd(const QString& path);
    // Dropped or chosen names: folders, files, playlists, inside one locked update.
    bool AddNames(const QStringList& names);

    // Removing rows: every removal tells EntryReleased first, so the transport lets go of
    // a library record it plays. Refused (false) during a bulk change.
    bool ClearSelected(bool allItems);
    // Closing: the last row first; progress as the playlist's flush.
    void Flush(const TProgressFunc& progress = {});

private:
    // What the playlist reader hands over becomes a row without a copy.
    TAddItemFunc takeEntry();
    TPlaylistModel* Items;
};

// ---- search ----
// The text a search type (1 ... 12) looks in; empty for other types.
QString LibSearchText(const TPlaylistItem& e, int searchType);
// Does the row's text contain chaine (already lower-cased)?
bool SearchIsMatchingMLItem(const TPlaylistModel& model, const QString& chaine, int searchType,
                            int row);
// The next matching row after the selected one, wrapping round once; -1 when none.
// On a match the selection becomes that row alone.
int FindListViewItem(TPlaylistModel& model, const QString& chaine, int searchType);

// ---- saved playlists ----
// Empty when name may be used as a saved playlist's file name, else the reason.
enum class TPlaylistNameCheck { Ok, Empty, Invalid };
TPlaylistNameCheck CheckPlaylistName(const QString& name);
// The name a saved playlist's button shows: its file name less ".opl" (dots kept).
QString SavedPlaylistShownName(const QString& path);
// The .opl files of a folder, sorted by shown name (case-insensitive).
QStringList SavedPlaylistFiles(const QString& folder);
