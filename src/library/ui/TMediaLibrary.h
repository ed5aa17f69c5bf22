#pragma once
// The media library window: the band panel (local media, online services, saved playlists,
// devices, one band per CD drive), the Library page with the thirteen-column list, the
// counter and the bottom buttons, and the Browser page.

#include "CommonProc.h"
#include "Lang.h"
#include "TSkinnedForm.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QRect>
#include <functional>
#include <vector>

class QTableView;
class TBandPanel;
class QToolButton;
class QTabWidget;
class QLabel;
class QTimer;
class QVBoxLayout;
class QLineEdit;
class QMenu;
class QAction;
class TLibraryStore;
class TPlaylistModel;
class TDisplayTag;
class TTransport;
class TFormSearchML;

// What the library asks of the playlist ("Add ... To Playlist").
struct TLibraryPlaylistLink {
    std::function<bool()> StartLockedUpdate; // false while the playlist is busy
    std::function<void(const TPlaylistItem&)> Add;
    std::function<void()> EndLockedUpdate;
};

// The list's columns over the store; texts are made when a cell is drawn.
class TLibraryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TLibraryTableModel(TPlaylistModel* items, QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // Drawing an unread row wakes the library's tag reader.
    std::function<void(int row)> RowShown;

private:
    TPlaylistModel* Items;
};

class TMediaLibrary : public TSkinnedForm {
    Q_OBJECT
public:
    TMediaLibrary();
    ~TMediaLibrary() override;
    // The CD burner is writing or erasing a disc: the program may not close.
    bool IsBurning() const { return BurnerBusy && BurnerBusy(); }
    // Installed by the burner: it writes or erases a disc.
    std::function<bool()> BurnerBusy;
    // "&Stop" also runs this (the burner's cancel).
    std::function<void()> StopHook;
    // The progress box for other long jobs (a burn), the list hidden meanwhile.
    void ShowProgressBox(const QString& caption);
    void SetProgressText(const QString& caption);
    void SetProgressPercent(int percent); // -1: busy without a figure
    void HideProgressBox();
    bool FormCloseQuery() override;

    // The peers: the transport plays a row; the playlist receives rows.
    void SetTransport(TTransport* transport);
    void SetPlaylistLink(TLibraryPlaylistLink link) { PlaylistLink = std::move(link); }

    bool SomethingInActionMedia() const;
    // A row handed over by the playlist; refused silently during a bulk change.
    void AddItemToListView(const TPlaylistItem& e);
    TLibraryStore* Store() const { return LibStore; }
    QTableView* List() const { return LvPlaylist; }

    // The window's operations (menus, buttons, tests).
    bool MLFolderAdd(const QString& path);
    // Dropped or chosen names (folders, files, playlists) inside one locked update.
    bool AddNames(const QStringList& names);
    // Rows added unread are being read in the background (or about to be).
    bool ReadingTags() const;
    // A folder scan is running (its progress box shows); Stop ends it at the next file.
    bool IsScanning() const { return Scanning; }
    void StopScan() { CancelRequested = true; }
    bool OpenDaMediaLibrary(const QString& fileName);
    void ClearSelected(bool allItems);
    void AddSelectedToPlaylist(bool allItems);
    // Plays a row without touching the playlist.
    void PlayRow(int row);
    // Search: selects and shows the next match; -1 when none.
    int FindListViewItem(const QString& chaine, int searchType);
    void ShowSearch();
    // Saves the library under a name in Playlists/; the reason when refused.
    QString SaveInternalPlaylist(const QString& name);
    QStringList PlaylistButtonNames() const;
    QString CounterText() const;

    // Places for the bands other parts fill: online services, devices, CD drives.
    QVBoxLayout* OnlineServicesBand() const { return OnlineBand; }
    // The Browser page and the online-service buttons.
    class TBrowserTab* BrowserPage() const { return Browser; }
    QVBoxLayout* DevicesBand() const { return DevicesBandLayout; }
    QVBoxLayout* AddCdDriveBand(const QString& title);
    // "Add Url" and "Burn Library to Disk" run what their parts install here; the menu items
    // stay disabled until then.
    std::function<void()> AddUrlAction;
    std::function<void()> BurnAction;

    // Full screen (the monitor's work area), offered while the browser page is shown.
    void MakeFullScreen(bool on);
    bool IsFullScreen() const { return FullScreen; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void RetranslateTexts() override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A caption shown in the language of the moment: an item of the band panel or a page
    // (Index >= 0), else a button's or a menu item's text.
    struct TCaption {
        QPointer<QObject> Target;
        int Index = -1;
        const TLangConst* Text = nullptr;
    };
    void caption(QObject* target, const TLangConst& text);
    QAction* item(QMenu* menu, const TLangConst& text, QObject* context,
                  std::function<void()> run);
    void applyCaption(const TCaption& c);
    void buildFullScreenButton();
    void buildControls();
    void applyColumnLayout();
    void saveColumnLayout();
    void syncSelectionToModel();
    void syncSelectionFromModel();
    void createPlaylistsButton(const QString& path);
    void loadPlaylistButtons();
    void sizePlaylistsBand();
    void updateCounter();
    void placeBottomButtons();
    void buildProgressBox(QVBoxLayout* pageLayout);
    void readUnreadTags();
    // Runs a folder scan with the progress box shown and the list hidden.
    bool runScan(const std::function<bool()>& scan);

    TLibraryStore* LibStore;
    TLibraryTableModel* TableModel = nullptr;
    TDisplayTag* MDisplayMediaTag = nullptr;
    QTableView* LvPlaylist = nullptr;
    TBandPanel* ScrollPanel = nullptr;
    QTabWidget* Pages = nullptr;
    QToolButton* LibMax = nullptr;
    bool FullScreen = false;
    QRect OriScreenSize;
    QLabel* Counter = nullptr;
    QLabel* EmptyLabel = nullptr;
    std::vector<TCaption> Captions;
    QTimer* CounterTimer = nullptr;
    QVBoxLayout* OnlineBand = nullptr;
    QVBoxLayout* PlaylistsBand = nullptr;
    int PlaylistButtons = 0;
    QVBoxLayout* DevicesBandLayout = nullptr;
    QPointer<TFormSearchML> SearchMlWnd;
    class TBrowserTab* Browser = nullptr;
    QPointer<class TAddUrl> AddUrlWnd; // made on first use, goes with the window
    TTransport* Transport = nullptr;
    TLibraryPlaylistLink PlaylistLink;
    QList<QWidget*> BottomButtons;
    QWidget* ProgressBox = nullptr;
    QLabel* ProgressCaption = nullptr;
    QLabel* ProgressFileName = nullptr;
    class QProgressBar* ProgressBar = nullptr;
    bool Closed = false;
    QTimer* ReadAllSoon = nullptr;
    int RowsBeforeUpdate = 0;
    bool ReadAllAgain = false;
    bool Scanning = false;
    bool CancelRequested = false;
    // Closing was asked for while a scan ran: the close happens when the scan has stopped.
    bool CloseAfterScan = false;
};

// What a saved playlist's button carries in a drag: its file, as a desktop drag would.
class QMimeData;
QMimeData* PlaylistFileDragData(const QString& path);

// The library search window.
class TFormSearchML : public QWidget {
    Q_OBJECT
public:
    explicit TFormSearchML(TMediaLibrary* library);
    QLineEdit* SearchText = nullptr;
    void SetSearchType(int type);
    int SearchType() const;
    void Search();

private:
    TMediaLibrary* Library;
    QList<class QRadioButton*> Buttons;
};
