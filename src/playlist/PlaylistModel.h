#pragma once
// A list's entries: one owned record per row, each with an id of its own, the current entry
// (Plindex), the list's item index and selection, the playing-time total, locked updates,
// adding and removing rows, block moves, reorder jobs and the playlist files. The window
// shows it; everything here runs on the thread that owns the model.

#include "CommonProc.h"
#include "PlaylistIO.h"

#include <QAbstractListModel>
#include <QPointer>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "ShuffleList.h"

// What the window does while a folder is scanned: show progress and let events run.
// Return false to stop the scan.
using TScanProgressFunc = std::function<bool(int filesFound, const QString& folder)>;

// Names one entry of one model for its whole life: rows move and records are replaced, an
// id stays with its entry and is never given again by that model. 0 names nothing.
using TEntryId = quint64;

class TPlaylistModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { EntryRole = Qt::UserRole + 1, SelectedRole, CurrentRole };

    explicit TPlaylistModel(QObject* parent = nullptr);
    ~TPlaylistModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // ---- rows ----
    int Count() const { return int(Rows.size()); }
    // The records in row order (the model keeps owning them).
    std::vector<pPlaylistItem> Items() const;
    // The row's record; nullptr outside the list.
    pPlaylistItem ReturnPlItem(int row) const;
    // The row's entry id (0 outside the list), and the row an id is in now (-1 when gone).
    TEntryId EntryId(int row) const;
    int RowOfId(TEntryId id) const;
    // The same, looking first in the row where the entry was last seen (rows rarely move).
    int RowOfId(TEntryId id, int lastRow) const;
    // Appends one row with a new record. Size and date of 0 are looked up on disk. False
    // (and no row) when anything fails.
    bool AddItemToListBox(const QString& artist, const QString& title, const QString& album,
                          const QString& genre, const QString& year, const QString& track,
                          const QString& filename, const QString& extension, int32_t length,
                          int32_t size, int32_t date, bool isZip, bool haveTag, bool shufflePlayed);
    bool AddItemToListBox(const TPlaylistItem& e);
    // The same, taking the entry's contents: no reference count rises and falls per text.
    bool AddItemToListBox(TPlaylistItem&& e);
    // Releases the row's record and deletes the row; rows outside the list are ignored.
    // Plindex is left alone: RemoveRow applies the current-index rule.
    void RemoveItemFromListBox(int row);
    void RemoveRow(int row);
    // The tag reader (or anyone) changed the entry of a row: redraw it.
    void EntryChanged(int row);
    // Rises with every change of rows or entries: caches compare it.
    quint64 Generation() const { return Gen; }

    // ---- current entry, item index, selection ----
    int Plindex() const { return PlaylistIndex; }
    void SetPlindex(int row);
    int ItemIndex() const { return ListItemIndex; }
    void SetItemIndex(int row);
    bool IsSelected(int row) const;
    void SetSelected(int row, bool selected);
    std::vector<int> SelectedRows() const;
    int SelectedCount() const;
    void SelectAll();
    void ClearSelection();
    void InvertSelection();

    // ---- playing time of the whole list, in seconds (never negative) ----
    int32_t PlaylistTotalSeconds() const { return TotalSeconds; }
    void AddToTotalSeconds(int32_t seconds);

    // ---- locked updates: bulk changes that refuse re-entry ----
    bool SomethingInAction() const { return InAction; }
    // False, and nothing started, while another locked update runs.
    bool StartLockedUpdate();
    void EndLockedUpdate(bool updateSearch);

    // ---- removing (each refused, returning false, while locked or when empty) ----
    bool RemoveSelected();
    bool ClearPlaylist();
    // Keeps rows whose file exists, URLs and archive members.
    bool RemoveBadFiles();

    // ---- moving rows ----
    // Moves the selected rows by d as a block; the block stops at the list's edges. The
    // current entry stays current.
    void MoveSelected(int d);
    // The last row in view: top + ceil((height - 1) / rowHeight) - 1, within -1 ... count-1.
    static int LastVisibleRow(int topRow, int listHeight, int rowHeight, int count);
    // Right-button dragging: press, move (rows under the pointer, top and last visible rows;
    // true when rows moved), release (true when the row menu should open instead).
    void DragStart(int rowUnderPointer);
    bool DragMoveTo(int rowUnderPointer, int topRow, int lastVisibleRow);
    bool DragEnd(bool rightButton);
    bool DragMoved() const { return Moved; }

    // ---- adding ----
    // One file, or an archive's members; no existence check (URLs come this way too).
    void AddFile(const QString& filename, int32_t mySize = 0, int32_t myDate = 0,
                 bool isZip = false);
    // Whatever a path names: a file, a link's target, a playlist's entries, a folder.
    void AddFileToPlaylist(const QString& filename);
    // Adds the playable files of a folder (and its sub-folders when recursive); playlist
    // files found there have their entries appended. False when stopped.
    bool AddFolder(const QString& path);
    void AddArchiveEntries(const QString& path);
    // "Add Subdirectories" and the progress shown while a folder is scanned.
    void SetAddSubFolders(bool on) { AddSubFolders = on; }
    bool AddSubFoldersChecked() const { return AddSubFolders; }
    void SetScanProgress(TScanProgressFunc progress) { ScanProgress = std::move(progress); }

    // A command-line parameter, a second instance's parameter: added inside a locked update;
    // refused (false) while another runs. The same for names dropped on the list.
    bool ProcessParam(const QString& param);
    bool AddDroppedFiles(const QStringList& names);

    // ---- other windows and the clipboard ----
    // The selected rows' file names from the last row to the first (Copy File).
    QStringList SelectedFileNames() const;
    // The rows a transfer to the media library hands over, in order: selected ones, or all.
    std::vector<pPlaylistItem> TransferRows(bool all) const;
    // Closing: removes every row from the last to the first; progress gets
    // (count - row) * 100 / (count + 1) whenever that changes.
    void FlushPlaylist(const TProgressFunc& progress = {});

    // ---- playlist files ----
    // The message box of the window, for format errors.
    void SetMessageHook(TShowMessageFunc show) { ShowMessage = std::move(show); }
    TPlaylistIOResult OpenDaPlaylist(const QString& fileName);
    TPlaylistIOResult SaveDaPlaylist(const QString& fileName, const TProgressFunc& progress = {});
    pPlaylistItem PlaylistIO_GetItem(int row) const { return ReturnPlItem(row); }
    void PlaylistIO_AddItem(const TPlaylistItem& e) { AddItemToListBox(e); }
    void PlaylistIO_AddRawFile(const QString& fileName) { AddFile(fileName, 0, 0, false); }

    // ---- ordering ----
    int GetRandomFromAvailableShuffles();
    // Starts a reorder job (rtShuffle, rtReverse, rtSort with a key): refused while locked or
    // with fewer than 2 rows. The job runs inside a locked update that its result ends.
    bool StartReorder(int refType, int refSort = 0);
    TShuffle* MShuffleThrd() const { return ShuffleJob; }
    // Puts row order[k] at row k, keeping the current entry current; clears the selection.
    void ApplyOrder(const std::vector<int>& order);

signals:
    // A record is about to be freed (its row removed, or the model going): whoever refers to
    // it (the transport's current entry) lets go now.
    void EntryReleased(const TPlaylistItem* entry);
    void LockedUpdateStarted();
    void LockedUpdateEnded(bool updateSearch);
    void PlindexChanged(int row);
    void ItemIndexChanged(int row);
    void SelectionChanged();
    void TotalSecondsChanged(int32_t seconds);
    void FolderScanStarted(const QString& path);
    void FolderScanFinished();
    void ReorderFinished(bool completed);

private:
    void rowsChanged(int first, int last);
    void setPlindexQuiet(int row);
    void moveRow(int from, int to);
    void adjustIndexesForRemoval(int row);
    void removeRowsWhere(const std::function<bool(int row)>& doomed);

    struct TRow {
        std::unique_ptr<TPlaylistItem> Entry;
        TEntryId Id = 0;
    };
    std::vector<TRow> Rows;
    TEntryId LastId = 0;
    std::vector<char> Selected;
    int PlaylistIndex = -1;
    int ListItemIndex = -1;
    int32_t TotalSeconds = 0;
    bool InAction = false;
    bool AddSubFolders = true;
    int DragAnchorIndex = -1;
    bool Moved = false;
    quint64 Gen = 0;
    TScanProgressFunc ScanProgress;
    TShowMessageFunc ShowMessage;
    QPointer<TShuffle> ShuffleJob;
    std::mt19937 Rng{std::random_device{}()};
};
