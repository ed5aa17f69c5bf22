/*
 * Keeps the playlist as a vector of rows, each owning a heap record and an id from a counter that
 * only rises. A Selected vector stays the same length and order as the rows. Every removal or move
 * must also shift PlaylistIndex, the current entry, and ListItemIndex. While a locked update has
 * InAction set, row and total signals are held back, and EndLockedUpdate resets the whole model
 * once. Files go through the playlist IO callbacks, and reorders run in a TShuffle job whose
 * Finished result applies the new order and ends the lock.
 */
#include "PlaylistModel.h"
#include "ArchiveEntries.h"
#include "EntryNames.h"
#include "FileNames.h"
#include "FolderScanner.h"
#include "PlaylistLang.h"
#include "SafeFile.h"
#include "ShuffleList.h"

#include <QFileInfo>
#include <algorithm>

TPlaylistModel::TPlaylistModel(QObject* parent) : QAbstractListModel(parent) {}

// The reorder job is told to exit first, because its snapshot holds pointers to the records these
// rows own. Then each record's release is announced, so holders drop their pointers before the
// unique_ptrs free them.
TPlaylistModel::~TPlaylistModel() {
    if (ShuffleJob) ShuffleJob->ExitThread();
    for (const TRow& r : Rows)
        emit EntryReleased(r.Entry.get());
}

int TPlaylistModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : Count();
}

QVariant TPlaylistModel::data(const QModelIndex& index, int role) const {
    const pPlaylistItem e = ReturnPlItem(index.row());
    if (!e || index.column() != 0) return {};
    switch (role) {
    case Qt::DisplayRole:
        // Both parts are trimmed, so " Abba " and "Waterloo " show as "Abba - Waterloo".
        return e->Artist().trimmed() + " - " + e->Title().trimmed();
    case EntryRole:
        // The record's address as an integer; the model keeps owning it.
        return QVariant::fromValue(quintptr(e));
    case SelectedRole:
        return IsSelected(index.row());
    case CurrentRole:
        return index.row() == PlaylistIndex;
    default:
        return {};
    }
}

pPlaylistItem TPlaylistModel::ReturnPlItem(int row) const {
    return row >= 0 && row < Count() ? Rows[size_t(row)].Entry.get() : nullptr;
}

std::vector<pPlaylistItem> TPlaylistModel::Items() const {
    std::vector<pPlaylistItem> items;
    items.reserve(Rows.size());
    for (const TRow& r : Rows)
        items.push_back(r.Entry.get());
    return items;
}

TEntryId TPlaylistModel::EntryId(int row) const {
    return row >= 0 && row < Count() ? Rows[size_t(row)].Id : 0;
}

int TPlaylistModel::RowOfId(TEntryId id) const {
    // Ids start at 1 (++LastId from 0), so 0 never matches a row and is answered at once.
    if (id == 0) return -1;
    const auto it =
        std::find_if(Rows.begin(), Rows.end(), [id](const TRow& r) { return r.Id == id; });
    return it == Rows.end() ? -1 : int(it - Rows.begin());
}

int TPlaylistModel::RowOfId(TEntryId id, int lastRow) const {
    // EntryId gives 0 for an out-of-range hint, which never equals a nonzero id, so a stale
    // lastRow falls back to the linear search.
    return id != 0 && EntryId(lastRow) == id ? lastRow : RowOfId(id);
}

void TPlaylistModel::rowsChanged(int first, int last) {
    // Gen rises even when no signal goes out. An empty range such as 0..-1 from SelectAll on an
    // empty list emits nothing.
    ++Gen;
    // Inside a locked update the whole model is reset at its end.
    if (!InAction && first <= last && first >= 0 && last < Count())
        emit dataChanged(index(first), index(last));
}

bool TPlaylistModel::AddItemToListBox(const QString& artist, const QString& title,
                                      const QString& album, const QString& genre,
                                      const QString& year, const QString& track,
                                      const QString& filename, const QString& extension,
                                      int32_t length, int32_t size, int32_t date, bool isZip,
                                      bool haveTag, bool shufflePlayed) {
    // The record is built here and moved into the rvalue overload, so the size and date lookup and
    // the id apply the same way.
    TPlaylistItem e;
    e.SetArtist(artist);
    e.SetTitle(title);
    e.SetAlbum(album);
    e.SetGenre(genre);
    e.SetYear(year);
    e.SetTrack(track);
    e.SetFilename(filename);
    e.SetExtension(extension);
    e.fSongLenght = length;
    e.fSize = size;
    e.fDate = date;
    e.fIsZip = isZip;
    e.fHaveTag = haveTag;
    e.fShufflePlayed = shufflePlayed;
    return AddItemToListBox(std::move(e));
}

bool TPlaylistModel::AddItemToListBox(const TPlaylistItem& entry) {
    // Copies the entry, then takes the single rvalue path.
    return AddItemToListBox(TPlaylistItem(entry));
}

bool TPlaylistModel::AddItemToListBox(TPlaylistItem&& entry) {
    // The outer try catches a failed make_unique, so no row is added and false is returned.
    try {
        auto owned = std::make_unique<TPlaylistItem>(std::move(entry));
        // e stays valid after owned is moved into Rows, because only the pointer moves and the
        // record stays on the heap.
        TPlaylistItem* e = owned.get();
        if (e->fSize == 0 || e->fDate == 0) {
            int32_t size, date;
            // Runs only when size or date is 0. A failed lookup keeps the values as given.
            if (LookUpFileStamp(e->Filename(), &size, &date)) {
                e->fSize = size;
                e->fDate = date;
            }
        }
        const int row = Count();
        if (!InAction) beginInsertRows({}, row, row);
        try {
            Rows.push_back({std::move(owned), ++LastId});
            Selected.push_back(0);
        } catch (...) {
            // Cut back to the old length so Rows and Selected stay equal in size. endInsertRows
            // still closes the beginInsertRows above.
            Rows.resize(size_t(row));
            if (!InAction) endInsertRows();
            return false;
        }
        if (!InAction) endInsertRows();
        // Only positive lengths count toward the total, matching the subtraction on removal.
        if (e->fSongLenght > 0) AddToTotalSeconds(e->fSongLenght);
        ++Gen;
        return true;
    } catch (...) {
        return false; // a row that cannot be made is simply not added
    }
}

void TPlaylistModel::RemoveItemFromListBox(int row) {
    if (row < 0 || row >= Count()) return;
    const pPlaylistItem e = Rows[size_t(row)].Entry.get();
    // Only what was added is taken away: a negative length never raised the total.
    if (e->fSongLenght > 0) {
        TotalSeconds = std::max(0, TotalSeconds - e->fSongLenght);
        if (!InAction) emit TotalSecondsChanged(TotalSeconds);
    }
    emit EntryReleased(e);
    // The record lives until its row is gone from the views.
    std::unique_ptr<TPlaylistItem> released = std::move(Rows[size_t(row)].Entry);
    // Inside a locked update no row signals are sent; the reset in EndLockedUpdate covers them.
    if (!InAction) beginRemoveRows({}, row, row);
    Rows.erase(Rows.begin() + row);
    Selected.erase(Selected.begin() + row);
    if (!InAction) endRemoveRows();
    ++Gen;
}

void TPlaylistModel::adjustIndexesForRemoval(int row) {
    // With PlaylistIndex 5: removing row 5 gives 4 (the row before it), removing row 2 gives 4,
    // and removing row 7 leaves 5. With PlaylistIndex 0, removing row 0 gives -1.
    if (PlaylistIndex >= row) setPlindexQuiet(std::max(PlaylistIndex - 1, -1));
    if (ListItemIndex == row) {
        ListItemIndex = -1;
        emit ItemIndexChanged(-1);
    } else if (ListItemIndex > row) {
        emit ItemIndexChanged(--ListItemIndex);
    }
}

void TPlaylistModel::RemoveRow(int row) {
    if (row < 0 || row >= Count()) return;
    // Indexes are shifted only after the row is gone, so the rowsChanged calls made by
    // setPlindexQuiet check against the new count.
    RemoveItemFromListBox(row);
    adjustIndexesForRemoval(row);
}

void TPlaylistModel::EntryChanged(int row) {
    rowsChanged(row, row);
}

void TPlaylistModel::setPlindexQuiet(int row) {
    // Takes the row unchecked; SetPlindex maps out-of-range rows to -1. Both the old and new rows
    // are redrawn so CurrentRole updates, and an old value of -1 is ignored by rowsChanged.
    if (row == PlaylistIndex) return;
    const int old = PlaylistIndex;
    PlaylistIndex = row;
    rowsChanged(old, old);
    rowsChanged(row, row);
    emit PlindexChanged(row);
}

void TPlaylistModel::SetPlindex(int row) {
    setPlindexQuiet(row >= 0 && row < Count() ? row : -1);
}

void TPlaylistModel::SetItemIndex(int row) {
    row = row >= 0 && row < Count() ? row : -1;
    if (row == ListItemIndex) return;
    // No rowsChanged: data() has no role that shows the item index.
    ListItemIndex = row;
    emit ItemIndexChanged(row);
}

bool TPlaylistModel::IsSelected(int row) const {
    return row >= 0 && row < Count() && Selected[size_t(row)];
}

void TPlaylistModel::SetSelected(int row, bool selected) {
    // An unchanged selection sends no signal.
    if (row < 0 || row >= Count() || bool(Selected[size_t(row)]) == selected) return;
    Selected[size_t(row)] = selected;
    rowsChanged(row, row);
    emit SelectionChanged();
}

std::vector<int> TPlaylistModel::SelectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < Count(); ++i)
        if (Selected[size_t(i)]) rows.push_back(i);
    return rows;
}

int TPlaylistModel::SelectedCount() const {
    // Selected only ever holds 0 or 1 here, so counting 1s counts the selected rows.
    return int(std::count(Selected.begin(), Selected.end(), 1));
}

void TPlaylistModel::SelectAll() {
    std::fill(Selected.begin(), Selected.end(), 1);
    rowsChanged(0, Count() - 1);
    emit SelectionChanged();
}

void TPlaylistModel::ClearSelection() {
    std::fill(Selected.begin(), Selected.end(), 0);
    rowsChanged(0, Count() - 1);
    emit SelectionChanged();
}

void TPlaylistModel::InvertSelection() {
    for (char& s : Selected)
        s = !s;
    rowsChanged(0, Count() - 1);
    emit SelectionChanged();
}

void TPlaylistModel::AddToTotalSeconds(int32_t seconds) {
    // Summed in 64 bits and clamped. INT32_MAX - 10 plus 100 gives INT32_MAX, and -50 on a total
    // of 20 gives 0.
    const int64_t total = int64_t(TotalSeconds) + seconds;
    TotalSeconds = int32_t(std::clamp<int64_t>(total, 0, INT32_MAX));
    // A bulk change reports its total once, at its end.
    if (!InAction) emit TotalSecondsChanged(TotalSeconds);
}

bool TPlaylistModel::StartLockedUpdate() {
    if (InAction) return false;
    // Paired with endResetModel in EndLockedUpdate; a second call is refused above without a
    // second begin.
    beginResetModel();
    InAction = true;
    emit LockedUpdateStarted();
    return true;
}

void TPlaylistModel::EndLockedUpdate(bool updateSearch) {
    if (!InAction) return;
    // Cleared before endResetModel, so receivers of the reset already see SomethingInAction false.
    // The total held back during the lock is sent once below.
    InAction = false;
    ++Gen;
    endResetModel();
    emit TotalSecondsChanged(TotalSeconds);
    emit LockedUpdateEnded(updateSearch);
}

void TPlaylistModel::removeRowsWhere(const std::function<bool(int row)>& doomed) {
    // One pass over the rows (erasing them one by one moves the tail each time: minutes for
    // 100,000 rows). The indexes end where removing the rows one by one from the last would
    // leave them: the current entry moves up by the rows removed at or above it (onto the row
    // before it when it goes itself), the item index is lost with its row.
    size_t kept = 0;
    int removedUpToPlindex = 0, removedBeforeItem = 0;
    bool itemRemoved = false;
    const int count = Count();
    for (int row = 0; row < count; ++row) {
        if (!doomed(row)) {
            if (kept != size_t(row)) {
                // Kept rows move forward over the gaps; a doomed row's Entry was reset before any
                // later row lands on its slot.
                Rows[kept] = std::move(Rows[size_t(row)]);
                Selected[kept] = Selected[size_t(row)];
            }
            ++kept;
            continue;
        }
        const pPlaylistItem e = Rows[size_t(row)].Entry.get();
        if (e->fSongLenght > 0) TotalSeconds = std::max(0, TotalSeconds - e->fSongLenght);
        emit EntryReleased(e);
        Rows[size_t(row)].Entry.reset();
        // Example with PlaylistIndex 4 and rows 1 and 4 removed: the count is 2, so PlaylistIndex
        // becomes 2, where the old row 3 now sits. With ListItemIndex 4 in the same case,
        // itemRemoved makes it -1.
        if (row <= PlaylistIndex) ++removedUpToPlindex;
        if (row < ListItemIndex) ++removedBeforeItem;
        if (row == ListItemIndex) itemRemoved = true;
    }
    // Nothing removed: no Gen change and no signals.
    if (kept == size_t(count)) return;
    Rows.resize(kept);
    Selected.resize(kept);
    ++Gen;
    // Indexes are set after the resize, so rowsChanged checks them against the new count.
    if (removedUpToPlindex > 0) setPlindexQuiet(std::max(PlaylistIndex - removedUpToPlindex, -1));
    if (itemRemoved) {
        ListItemIndex = -1;
        emit ItemIndexChanged(-1);
    } else if (removedBeforeItem > 0) {
        ListItemIndex -= removedBeforeItem;
        emit ItemIndexChanged(ListItemIndex);
    }
    if (!InAction) emit TotalSecondsChanged(TotalSeconds);
}

bool TPlaylistModel::RemoveSelected() {
    if (InAction || Rows.empty() || !StartLockedUpdate()) return false;
    // Rows that survive keep their selection, moved along with them.
    removeRowsWhere([this](int row) { return Selected[size_t(row)] != 0; });
    EndLockedUpdate(true);
    emit SelectionChanged();
    return true;
}

bool TPlaylistModel::ClearPlaylist() {
    if (InAction || Rows.empty() || !StartLockedUpdate()) return false;
    // Removing from the end erases the last element each time, so nothing shifts.
    // RemoveItemFromListBox leaves PlaylistIndex alone, so both indexes are reset below.
    for (int row = Count() - 1; row >= 0; --row)
        RemoveItemFromListBox(row);
    setPlindexQuiet(-1);
    SetItemIndex(-1);
    EndLockedUpdate(true);
    emit SelectionChanged();
    return true;
}

bool TPlaylistModel::RemoveBadFiles() {
    if (InAction || Rows.empty() || !StartLockedUpdate()) return false;
    removeRowsWhere([this](int row) {
        const TPlaylistItem& e = *Rows[size_t(row)].Entry;
        // Archive members, http and https URLs, and files that exist are kept; everything else
        // goes.
        const bool keep = e.fIsZip || StartsWithText(e.Filename(), "http://") ||
                          StartsWithText(e.Filename(), "https://") || PlainFileExists(e.Filename());
        return !keep;
    });
    EndLockedUpdate(true);
    return true;
}

void TPlaylistModel::moveRow(int from, int to) {
    // A list-box move: the row leaves its place and is inserted at the target; the rows
    // in between shift by one, their selection with them.
    auto rotate = [from, to](auto& v) {
        // With rows [A,B,C,D,E], moving 1 to 3 gives [A,C,D,B,E] and moving 3 to 1 gives
        // [A,D,B,C,E].
        if (from < to)
            std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
        else
            std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
    };
    rotate(Rows);
    rotate(Selected);
}

void TPlaylistModel::MoveSelected(int d) {
    if (d == 0 || Rows.empty()) return;
    const int count = Count();
    const pPlaylistItem current = ReturnPlItem(PlaylistIndex);
    int first = count, last = -1;
    auto moveOne = [&](int s) {
        const int t = s + d;
        // A false return breaks the loop below, so once a row would pass the edge no later
        // selected row moves. With rows 2 and 3 selected and d = -1 they go to 1 and 2; with rows
        // 0 and 3 selected nothing moves.
        if (t < 0 || t >= count) return false; // the block stops at the list's edge
        moveRow(s, t);
        Selected[size_t(t)] = 1;
        // Rotation only shifts rows between s and t, so first..last spans every row touched.
        first = std::min({first, s, t});
        last = std::max({last, s, t});
        return true;
    };
    if (d < 0) {
        // Upward moves go top-down and downward moves go bottom-up, so each row is moved before
        // the selected rows it passes.
        for (int s = 0; s < count; ++s)
            if (Selected[size_t(s)] && !moveOne(s)) break;
    } else {
        for (int s = count - 1; s >= 0; --s)
            if (Selected[size_t(s)] && !moveOne(s)) break;
    }
    if (last < 0) return;
    // Found again by its record: a move of several rows at once shifts the ones between.
    if (current)
        for (int row = first; row <= last; ++row)
            if (Rows[size_t(row)].Entry.get() == current) {
                setPlindexQuiet(row);
                break;
            }
    rowsChanged(first, last);
    emit SelectionChanged();
}

int TPlaylistModel::LastVisibleRow(int topRow, int listHeight, int rowHeight, int count) {
    if (rowHeight <= 0) return -1;
    // Example: height 100 and row height 20 give (99 + 19) / 20 = 5 rows, so with top 10 the last
    // is 14. A height of 0 gives topRow - 1, clamped.
    const int inView = (std::max(listHeight - 1, 0) + rowHeight - 1) / rowHeight;
    return std::clamp(topRow + inView - 1, -1, count - 1);
}

void TPlaylistModel::DragStart(int rowUnderPointer) {
    if (InAction) return;
    DragAnchorIndex = rowUnderPointer >= 0 && rowUnderPointer < Count() ? rowUnderPointer : -1;
}

bool TPlaylistModel::DragMoveTo(int r, int topRow, int lastVisibleRow) {
    if (InAction) return false;
    // A row past the end counts as no row.
    if (r >= Count()) r = -1;
    // At the top or bottom row in view the block goes one row further, so that dragging
    // there scrolls the list along.
    if (r >= 0 && r == topRow && topRow > 0)
        --r;
    else if (r >= 0 && r == lastVisibleRow && lastVisibleRow < Count() - 1)
        ++r;
    if (r == DragAnchorIndex || r < 0 || DragAnchorIndex < 0) return false;
    // Example: anchor 5 and pointer at row 7 (neither top nor last in view) move the selection by
    // 2, and the anchor becomes 7, so the next move is relative to it.
    MoveSelected(r - DragAnchorIndex);
    DragAnchorIndex = r;
    Moved = true;
    return true;
}

bool TPlaylistModel::DragEnd(bool rightButton) {
    const bool openMenu = rightButton && !Moved;
    // Reset on release so the next press starts unmoved.
    Moved = false;
    return openMenu;
}

void TPlaylistModel::AddFile(const QString& filename, int32_t mySize, int32_t myDate, bool isZip) {
    if (IsArchiveFile(filename)) {
        AddArchiveEntries(filename);
    } else {
        QString artist, title;
        ArtistTitleFromPath(filename, &artist, &title);
        AddItemToListBox(artist, title, {}, {}, {}, {}, filename, LowerExt(filename), 0, mySize,
                         myDate, isZip, false, false);
    }
    // After this runs ListItemIndex is set, so later files of the same batch, archive members
    // included, leave the indexes alone.
    if (ListItemIndex == -1 && !Rows.empty()) {
        // The first rows of an empty selection become current and selected.
        setPlindexQuiet(Count() - 1);
        SetItemIndex(Count() - 1);
        SetSelected(Count() - 1, true);
    }
}

void TPlaylistModel::AddArchiveEntries(const QString& path) {
    std::vector<TArchiveMember> members;
    if (!ListArchiveMembers(path, &members)) return;
    for (const TArchiveMember& m : members)
        if (IsAcceptedArchiveMember(m.Name))
            AddFile(path + "/" + m.Name, int32_t(uint32_t(uint64_t(m.Size) & 0xFFFFFFFFu)), m.Date,
                    true);
}

void TPlaylistModel::AddFileToPlaylist(const QString& filename) {
    const TPathKind kind = PathKindOf(filename);
    if (kind == TPathKind::Regular) {
        // Links stand where shell shortcuts did: the target is what gets added.
        QString name = IsSymLinkName(filename) ? CanonicalFileName(filename) : filename;
        // The extension is taken from the given name, not from the link target.
        if (name.isEmpty() || LowerExt(filename).isEmpty())
            return; // a dangling link, or a file without extension
        if (IsAudioFile(name) || IsVideoFile(name) || IsArchiveFile(name))
            AddFile(name, 0, 0, false);
        else if (IsPlaylistFile(name))
            OpenDaPlaylist(name);
    } else if (kind == TPathKind::Directory) {
        // Paths that are neither regular files nor folders are ignored.
        AddFolder(filename);
    }
}

bool TPlaylistModel::AddFolder(const QString& path) {
    emit FolderScanStarted(path);
    // Playlists found during the scan have their entries appended. FolderScanFinished is emitted
    // whether or not the scan completed.
    const bool complete = ScanFolder(
        path, AddSubFolders,
        [this](const TFoundFile& f) {
            const QString name = f.Folder + f.Name;
            if (IsAudioFile(f.Name) || IsVideoFile(f.Name) || IsArchiveFile(f.Name))
                AddFile(name, int32_t(uint32_t(uint64_t(f.Size) & 0xFFFFFFFFu)),
                        PackDateTime(QDateTime::fromSecsSinceEpoch(f.ModifiedSecs)), false);
            else if (IsPlaylistFile(f.Name))
                OpenDaPlaylist(name);
        },
        ScanProgress);
    emit FolderScanFinished();
    return complete;
}

bool TPlaylistModel::ProcessParam(const QString& param) {
    return AddDroppedFiles({param});
}

bool TPlaylistModel::AddDroppedFiles(const QStringList& names) {
    // All names go into one locked update, so views see one reset and one total signal.
    if (!StartLockedUpdate()) return false;
    for (const QString& name : names)
        AddFileToPlaylist(name);
    EndLockedUpdate(true);
    return true;
}

QStringList TPlaylistModel::SelectedFileNames() const {
    QStringList names;
    // Walks from the last row to the first, so names come out in reverse row order.
    for (int row = Count() - 1; row >= 0; --row)
        if (Selected[size_t(row)]) names << Rows[size_t(row)].Entry->Filename();
    return names;
}

std::vector<pPlaylistItem> TPlaylistModel::TransferRows(bool all) const {
    std::vector<pPlaylistItem> rows;
    for (int row = 0; row < Count(); ++row)
        if (all || Selected[size_t(row)]) rows.push_back(Rows[size_t(row)].Entry.get());
    return rows;
}

void TPlaylistModel::FlushPlaylist(const TProgressFunc& progress) {
    // Joins a locked update that is already running. Otherwise it opens its own model reset
    // without the locked-update signals.
    const bool locked = InAction;
    if (!locked) {
        beginResetModel();
        InAction = true;
    }
    const int count = Count();
    int last = -1;
    for (int row = count - 1; row >= 0; --row) {
        RemoveItemFromListBox(row);
        // With count 4, rows 3 to 0 give 20, 40, 60 and 80, so the +1 keeps it below 100.
        const int percent = int(int64_t(count - row) * 100 / (int64_t(count) + 1));
        if (progress && percent != last) progress(last = percent);
    }
    setPlindexQuiet(-1);
    SetItemIndex(-1);
    if (!locked) {
        InAction = false;
        endResetModel();
    }
}

TPlaylistIOResult TPlaylistModel::OpenDaPlaylist(const QString& fileName) {
    TPlaylistIOHooks hooks;
    hooks.ShowMessage = ShowMessage;
    return ReadPlaylistFile(
        fileName, [this](TPlaylistItem& e) { AddItemToListBox(std::move(e)); },
        [this](const QString& f) { PlaylistIO_AddRawFile(f); }, SErrorLoadingPlaylist, hooks);
}

TPlaylistIOResult TPlaylistModel::SaveDaPlaylist(const QString& fileName,
                                                 const TProgressFunc& progress) {
    TPlaylistIOHooks hooks;
    hooks.ShowMessage = ShowMessage;
    hooks.Progress = progress;
    return WritePlaylistFile(
        fileName, Count(), [this](int row) { return PlaylistIO_GetItem(row); },
        sErrorSavingPlaylist, hooks);
}

int TPlaylistModel::GetRandomFromAvailableShuffles() {
    return ::GetRandomFromAvailableShuffles(Items(), Rng);
}

bool TPlaylistModel::StartReorder(int refType, int refSort) {
    // The locked update started here stays open until the job reports completed. The snapshot is
    // in row order, so the job's order indexes name rows as they were at the start.
    if (InAction || Count() < 2 || !StartLockedUpdate()) return false;
    std::vector<const TPlaylistItem*> snapshot;
    snapshot.reserve(Rows.size());
    for (const TRow& r : Rows)
        snapshot.push_back(r.Entry.get());
    // Parented to the model; ShuffleJob is a QPointer and is also cleared in Finished.
    auto* job = new TShuffle(refType, refSort, snapshot, this);
    ShuffleJob = job;
    connect(job, &TShuffle::Finished, this, [this](const std::vector<int>& order, bool completed) {
        ShuffleJob = nullptr;
        if (completed) {
            ApplyOrder(order);
            EndLockedUpdate(true);
        }
        // A stopped job leaves the rows as they were; the closing window that
        // stopped it owns the locked update from then on.
        emit ReorderFinished(completed);
    });
    job->Start();
    return true;
}

void TPlaylistModel::ApplyOrder(const std::vector<int>& order) {
    // Example: order {2,0,1} on [A,B,C] gives [C,A,B], and a current entry at row 0 (A) moves to
    // row 1. Ids travel with their rows.
    if (order.size() != Rows.size()) return;
    // Checked whole before anything moves: a bad order leaves every row where it was.
    std::vector<char> seen(Rows.size(), 0);
    for (const int from : order) {
        if (from < 0 || from >= Count() || seen[size_t(from)]) return; // not a permutation
        seen[size_t(from)] = 1;
    }
    std::vector<TRow> reordered(Rows.size());
    int current = -1;
    for (size_t k = 0; k < order.size(); ++k) {
        const int from = order[k];
        reordered[k] = std::move(Rows[size_t(from)]);
        if (from == PlaylistIndex) current = int(k);
    }
    Rows.swap(reordered);
    std::fill(Selected.begin(), Selected.end(), 0);
    // The item index follows the current entry only when there is one; otherwise it is left as it
    // was.
    if (PlaylistIndex >= 0) {
        setPlindexQuiet(current);
        SetItemIndex(current);
    }
    rowsChanged(0, Count() - 1);
    emit SelectionChanged();
}
