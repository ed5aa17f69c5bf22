#pragma once
// The playlist window: the list of entries the transport plays, its five button menus,
// drops, the counter, the search panel and the box shown while folders are added. The
// rows and their rules live in TPlaylistModel; this window shows them and wires the
// commands. Parameters of the command line and of a second start arrive here.

#include "CommonProc.h"
#include "DisplayTag.h"
#include "PlaylistModel.h"
#include "PlaylistSearch.h"
#include "PlaylistTexts.h"
#include "TSkinnedForm.h"
#include "TransportPorts.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <mutex>

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class TPlaylistView;
class TEditTags;
class TScreenMagnifier;

// What the playlist hands to the media library ("Add to Media Library").
struct TPlaylistLibraryLink {
    std::function<bool()> Busy; // the library is in a bulk change of its own
    std::function<void(const TPlaylistItem&)> Add;
};

class TPlaylist : public TSkinnedForm {
    Q_OBJECT
public:
    // transport: what plays the list's entries (none in a list of its own); library: where
    // "Add to Media Library" goes.
    explicit TPlaylist(const QStringList& commandLineParams, TTransportControl* transport = nullptr,
                       TPlaylistLibraryLink library = {});
    ~TPlaylist() override;

    // One file, folder, playlist or URL to add. A parameter that arrives during a bulk
    // change waits for its end, so none is lost and their order stays.
    void ProcessParam(const QString& param);
    bool FormCloseQuery() override;

    // ---- what the transport and other windows use ----
    // The transport's view of this list.
    TTransportPlaylist& TransportPort() const { return *Port; }
    TPlaylistModel* Model() const { return PlModel; }
    int Plindex() const { return PlModel->Plindex(); }
    void SetPlindex(int row) { PlModel->SetPlindex(row); }
    int Count() const { return PlModel->Count(); }
    int ItemIndex() const { return PlModel->ItemIndex(); }
    void SetItemIndex(int row) { PlModel->SetItemIndex(row); }
    pPlaylistItem ReturnPlItem(int row) const { return PlModel->ReturnPlItem(row); }
    int GetRandomFromAvailableShuffles() { return PlModel->GetRandomFromAvailableShuffles(); }
    // The extracted copy of an archive member (empty for nullptr).
    QString ExtractZipTempFile(pPlaylistItem entry) const;
    bool StartLockedUpdate() { return PlModel->StartLockedUpdate(); }
    void EndLockedUpdate(bool updateSearch) { PlModel->EndLockedUpdate(updateSearch); }
    bool SomethingInAction() const { return PlModel->SomethingInAction(); }
    // The engine's file reader for the background tag reader; until one is set the tag
    // texts are read from the file's tags alone (no length).
    void SetTagReader(TTagReaderFunc reader);

    // ---- adding ----
    void AddFile(const QString& filename, int32_t mySize = 0, int32_t myDate = 0,
                 bool isZip = false);
    void AddFileToPlaylist(const QString& filename) { PlModel->AddFileToPlaylist(filename); }
    // Adds a folder inside a locked update with the adding box shown; false when refused or
    // stopped.
    bool AddFolderLocked(const QString& path);
    // Files, folders and URLs dropped on the list (text/uri-list); false when refused.
    bool AddDroppedUrls(const QList<QUrl>& urls);
    // Asks a running folder scan to stop (the box's Stop button).
    void CancelAdding();
    // Reads the tags of every unread entry before something that needs them all, inside a
    // locked update with the adding box (its Stop ends the read early); the window keeps
    // answering meanwhile. False when refused, stopped or the window closed meanwhile.
    bool ReadUnreadTags();

    // ---- commands of the menus ----
    bool RemoveSelected() { return PlModel->RemoveSelected(); }
    bool ClearPlaylist() { return PlModel->ClearPlaylist(); }
    bool RemoveBadFiles() { return PlModel->RemoveBadFiles(); }
    bool StartReorder(int refType, int refSort = 0);
    void PlayItemIndex(); // double click: the item-index row becomes current and plays
    void CopyFile();      // the selected rows' files to the clipboard
    void GotoFileFolder();
    void TransferToMediaLibrary(bool all);
    bool OpenDaPlaylist(const QString& fileName);
    bool SaveDaPlaylist(const QString& fileName);
    // The name a "Save Playlist" choice is written to: a name ending in ".opl", ".pls" or
    // ".m3u" (any case) stays as typed; otherwise filter 1, 2 and 3 append ".opl", ".pls"
    // and ".m3u".
    static QString SavePlaylistName(const QString& chosen, int filterIndex);

    // ---- the face ----
    void SetDisplayFormat(int format);
    int DisplayFormat() const { return DisplayFormatValue; }
    void UpdateDisplayChecked();
    void SetTotalTimeSongs(int mode);
    int TotalTimeSongs() const { return TotalTimeSongsValue; }
    void UpdateCounter();
    void ShowSearchBox(bool value);
    bool SearchBoxShown() const { return SearchShown; }
    void SearchBoxChange();
    void SearchNext();
    void SearchPrevious();
    const TPlaylistSearch& Search() const { return PlSearch; }

    TPlaylistView* lbPlaylist;
    TDisplayTag* MDisplayTag = nullptr;

    QToolButton *AddBtn, *RemBtn, *SelBtn, *ListBtn, *MiscBtn;
    QMenu *AddCtxt, *RemCtx, *SelCtx, *ListCtx, *OptsCtx, *PopupMenu1;
    QAction *btnAddUrl, *btnAddFile, *btnAddDir, *FolderCheckbox;
    QAction *btnRemove, *btnClearlist, *RemoveBadFilesItem;
    QAction *SelectAllBtn, *SelectZeroBtn, *InvSelectBtn;
    QAction *NewPlaylist, *OpenPlMenu, *SavePlMenu, *ShuffleListItem, *ReverseListItem;
    QAction *AddAllToMediaLibrary, *AddSelectedToMediaLibrary;
    QAction *chbRepeatPlayList, *chbRandPlayList, *chbRevPlayList;
    QAction *CounterChk, *ShowFullPath1, *ShowFilenames1, *ShowArtistTitle1, *chbSearchPlaylist;
    QAction* Magnifier; // the lens; also Ctrl+Alt+M
    QAction *IDTagsShw, *IDTagsShw2, *CopyFileItem, *GotoFileFolderItem, *AddSelectedToLib,
        *AddAllToLib, *Erase, *ErasePl;
    QList<QAction*> SortItems; // tags 1 ... 10

    QLabel* TotalSongLb;
    QFrame* SearchEngine;
    QLineEdit* SearchBox;
    QLabel* SearchCounter;
    QToolButton *btnSearchPrevious, *btnSearchNext, *SearchPlaylistClose;
    QFrame* AddFileBox;
    QLabel* AddFileCaption;
    QLabel* AddFilename;
    QPushButton* CancelAddFile;
    QTimer* TimerCounter;

    // Shows load and save errors; unset: a message box.
    TShowMessageFunc OnShowMessage;

    // Parameters handed to ProcessParam so far, in order.
    QStringList ReceivedParams;

protected:
    void RetranslateTexts() override;
    void resizeEvent(QResizeEvent* event) override;
    // Files may be dropped anywhere on the window, not only on the list.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildSearchPanel();
    void buildAddFileBox();
    void connectModel();
    void loadSettings();
    void saveSettings(int currentSong);
    void applySearchView(const struct TSearchView& view);
    void placeSearchPanel();
    void placeAddFileBox();
    void popupAbove(QToolButton* button, QMenu* menu, int offset);
    void processPendingParams();
    void addFileDialog();
    void addDirDialog();
    void addUrlDialog();
    QPointer<class TAddUrl> AddUrlWnd; // made on first use, goes with the window
    void openPlaylistDialog();
    void savePlaylistDialog();
    void showTagEditor();
    void placeTagEditor();
    void showMessage(const QString& text);
    void connectMagnifier();

    TPlaylistModel* PlModel;
    TTransportControl* Transport;
    TPlaylistLibraryLink Library;
    std::unique_ptr<TTransportPlaylist> Port;
    TPlaylistSearch PlSearch;
    int DisplayFormatValue = dfArtistTitle;
    int TotalTimeSongsValue = cmPosition;
    bool SearchShown = false;
    bool CancelRequested = false;
    bool Closed = false;
    int PendingCurrentSong = -1;
    QStringList PendingParams;
    QPointer<TEditTags> TagEditor;
    TScreenMagnifier* magnifier_ = nullptr;
    // The reader function is swapped on the UI thread and called on the reader's thread.
    std::shared_ptr<std::mutex> ReaderLock = std::make_shared<std::mutex>();
    std::shared_ptr<TTagReaderFunc> TagReaderFunc = std::make_shared<TTagReaderFunc>();
};
