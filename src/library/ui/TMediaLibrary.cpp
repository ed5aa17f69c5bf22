/*
 * Builds the media library window: a band panel (file tree, online services, saved playlists,
 * devices) beside tabs for the library list and a browser page. The list shows the store's
 * playlist model through TLibraryTableModel. Rows added by scans, drops, URLs or CD listings land
 * in that model, and locked-update signals or AddItemToListView schedule a background tag read
 * through the library's own TDisplayTag. Bulk actions first check SomethingInActionMedia; folder
 * and file adds go through runScan, which swaps the list for the progress box while the scan's
 * progress callback keeps events flowing. FormCloseQuery saves the list and settings, deferring a
 * close asked for mid-scan. Captions records every translated text so RetranslateTexts can apply
 * them again.
 */
#include "TMediaLibrary.h"
#include "BandPanel.h"
#include "TAddUrl.h"
#include "BrowserTab.h"
#include "AppPaths.h"
#include "DisplayTag.h"
#include "EngineTagReader.h"
#include "IniFile.h"
#include "LibraryColumns.h"
#include "LibraryLang.h"
#include "LibraryLayout.h"
#include "LibraryStore.h"
#include "Log.h"
#include "PlaylistLang.h"
#include "TPlaylistSaver.h"
#include "Transport.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// The configuration section holding every setting this window reads and writes.
const QString Section = QStringLiteral("MediaLib");
// The four bands' open states, in the order the bands are made.
const char* const BandKeys[] = {"LMPanel", "OsPanel", "PlPanel", "DvPanel"};

// A saved playlist's button: a click appends its entries, a drag carries its file to the list
// (or to the playlist window), where a drop appends them as well.
class TPlaylistBtn : public QPushButton {
public:
    TPlaylistBtn(const QString& text, const QString& path, QWidget* parent)
        : QPushButton(text, parent), Path(path) {}

protected:
    // Only a left press records the start point for the drag-distance test.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) PressedAt = e->position().toPoint();
        QPushButton::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if ((e->buttons() & Qt::LeftButton) &&
            (e->position().toPoint() - PressedAt).manhattanLength() >=
                QApplication::startDragDistance()) {
            // Releasing the button's down state first means the release after the drag does not
            // count as a click, which would append the playlist a second time.
            setDown(false);
            auto* drag = new QDrag(this);
            drag->setMimeData(PlaylistFileDragData(Path));
            drag->exec(Qt::CopyAction);
            return;
        }
        QPushButton::mouseMoveEvent(e);
    }

private:
    QString Path;
    QPoint PressedAt;
};
// AppDir is joined without a separator, so both paths rely on it ending in one.
QString MedialibFile() { return AppDir + "Medialib.opl"; }
QString PlaylistsFolder() { return AppDir + "Playlists/"; }
} // namespace

// ---- the list's model ----

TLibraryTableModel::TLibraryTableModel(TPlaylistModel* items, QObject* parent)
    : QAbstractTableModel(parent), Items(items) {
    // The store's rows are this model's rows: forward its changes.
    connect(items, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(items, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    // Both models have the same rows, so the store's first and last rows are passed through
    // unchanged.
    connect(items, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int a, int b) { beginInsertRows({}, a, b); });
    connect(items, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(items, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int a, int b) { beginRemoveRows({}, a, b); });
    connect(items, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(items, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex&, int a, int b, const QModelIndex&, int to) {
                // Moves are forwarded with the same source range and destination row.
                beginMoveRows({}, a, b, {}, to);
            });
    connect(items, &QAbstractItemModel::rowsMoved, this, [this] { endMoveRows(); });
    connect(items, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& a, const QModelIndex& b) {
                // The changed rows are reported across every library column, whatever columns the
                // store marked.
                emit dataChanged(index(a.row(), 0), index(b.row(), LibColumnCount - 1));
            });
    connect(items, &QAbstractItemModel::layoutChanged, this, [this] {
        // A layout change is turned into a full reset, which also clears the view's selection.
        beginResetModel();
        endResetModel();
    });
}

int TLibraryTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : Items->Count();
}

int TLibraryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : LibColumnCount;
}

QVariant TLibraryTableModel::data(const QModelIndex& index, int role) const {
    const pPlaylistItem e = Items->ReturnPlItem(index.row());
    // A missing item, for example a row past the end, gives an empty value.
    if (!e) return {};
    if (role == Qt::DisplayRole) {
        // Painting column 0 of an untagged row reports it to RowShown, so visible rows get their
        // tags read on demand. This is skipped while the store's model is busy.
        if (index.column() == 0 && !e->fHaveTag && RowShown && !Items->SomethingInAction())
            RowShown(index.row());
        return LibColumnText(*e, index.row(), index.column());
    }
    // Columns marked right-aligned (LibColumnRightAligned) align right; every other column aligns
    // left, all vertically centred.
    if (role == Qt::TextAlignmentRole)
        return int((LibColumnRightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    return {};
}

QVariant TLibraryTableModel::headerData(int section, Qt::Orientation o, int role) const {
    // Only horizontal display text has a header. Rows have none, and the vertical header is hidden
    // anyway.
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return LibColumnCaption(section);
    return {};
}

// ---- the window ----

TMediaLibrary::TMediaLibrary()
    : TSkinnedForm(
          {"MediaLibrary", "Media Library", {800, 170}, {400, 170}, {}, true, true, false}),
      LibStore(new TLibraryStore(this)) {
    // The default size is 800 x 170. The first lambda works from heights (1080 screen, 170 window
    // gives 710), and the second from widths (1920 screen, 800 window gives 560).
    LoadPlacement(
        Section, {800, 170},
        [](QSize screen, QSize w) { return screen.height() / 2 + w.height(); },
        [](QSize screen, QSize w) { return screen.width() / 2 - w.width() / 2; });
    // Created up front so saving an internal playlist and listing saved ones both find the folder.
    QDir().mkpath(PlaylistsFolder());
    // Controls come first: the column layout needs the table's header, and the playlist buttons
    // need the playlists band.
    buildControls();
    applyColumnLayout();
    loadPlaylistButtons();

    // The library's own reader: its reads never touch the playlist or its total.
    MDisplayMediaTag = new TDisplayTag(
        LibStore->Model(), AppDir, ReadTagsThroughEngine,
        [this] {
            const int top = LvPlaylist->rowAt(0);
            // Rows are at least 1 pixel tall, so the division cannot be by zero. A 300-pixel
            // viewport with 30-pixel rows gives 10 visible rows.
            const int rowH = std::max(1, LvPlaylist->verticalHeader()->defaultSectionSize());
            return TListGeometry{top, LvPlaylist->viewport()->height() / rowH};
        },
        this);
    connect(MDisplayMediaTag, &TDisplayTag::RepaintRequested, LvPlaylist->viewport(),
            qOverload<>(&QWidget::update));
    TableModel->RowShown = [this](int row) {
        const int top = LvPlaylist->rowAt(0);
        // rowAt gives -1 when the viewport extends below the last row; then the model's final row
        // is taken as the last one visible.
        int last = LvPlaylist->rowAt(LvPlaylist->viewport()->height() - 1);
        if (last < 0) last = LibStore->Model()->Count() - 1;
        MDisplayMediaTag->RowDrawn(row, top, last);
    };

    // Rows that arrive unread (a folder add, a drop, a playlist file, a transfer) are read in
    // the background, all of them and not only those in view, while the list stays usable.
    ReadAllSoon = new QTimer(this);
    // A zero-interval single shot gathers several starts into one read on the next pass of the
    // event loop.
    ReadAllSoon->setSingleShot(true);
    ReadAllSoon->setInterval(0);
    connect(ReadAllSoon, &QTimer::timeout, this, [this] { readUnreadTags(); });
    connect(LibStore->Model(), &TPlaylistModel::LockedUpdateStarted, this,
            [this] { RowsBeforeUpdate = LibStore->Model()->Count(); });
    connect(LibStore->Model(), &TPlaylistModel::LockedUpdateEnded, this, [this] {
        // The read is scheduled only when the locked update left more rows than it started with,
        // so removals and reorders read nothing.
        if (LibStore->Model()->Count() > RowsBeforeUpdate) ReadAllSoon->start();
    });

    LibStore->Model()->SetMessageHook(
        [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); });
    LibStore->LoadAtStart(MedialibFile(), [](const QString& m) { LogDebug(m); });
    updateCounter();
    AddUrlAction = [this] {
        // The URL window is made on first use and reused afterwards.
        if (!AddUrlWnd)
            AddUrlWnd = new TAddUrl(this, [this](const QString& url) {
                // The add is refused while the library is busy or the locked update cannot start;
                // false tells the URL window it failed.
                if (SomethingInActionMedia() || !LibStore->Model()->StartLockedUpdate()) return false;
                LibStore->Model()->AddFile(url);
                // Ending the locked update emits LockedUpdateEnded, which schedules the tag read
                // for the new row.
                LibStore->Model()->EndLockedUpdate(false);
                return true;
            });
        AddUrlWnd->show();
        AddUrlWnd->raise();
    };
}

TMediaLibrary::~TMediaLibrary() {
    // The reader goes first and RowShown is emptied, so a late paint during teardown does not call
    // into it.
    delete MDisplayMediaTag;
    MDisplayMediaTag = nullptr;
    TableModel->RowShown = nullptr;
}

void TMediaLibrary::buildControls() {
    auto* root = new QHBoxLayout(Content());
    root->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, Content());
    root->addWidget(splitter);

    ScrollPanel = new TBandPanel(splitter);
    ScrollPanel->setObjectName("ScrollPanel");
    auto band = [this](const QString& name, const TLangConst& title) {
        auto* w = new QWidget;
        w->setObjectName(name);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(2, 2, 2, 2);
        // Each band records its panel index and text constant in Captions, so a language change
        // can rename it.
        Captions.push_back({ScrollPanel, ScrollPanel->addItem(w, LangText(title)), &title});
        return l;
    };
    QVBoxLayout* local = band("LocalMediaPanelBand", SLocalMedia);
    auto* fsModel = new QFileSystemModel(this);
    fsModel->setRootPath("/");
    fsModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Files);
    fsModel->setNameFilters({"*.zip"});
    // With disabling turned off, files that do not match "*.zip" are hidden instead of shown
    // greyed. Folders stay visible.
    fsModel->setNameFilterDisables(false);
    auto* tree = new QTreeView;
    tree->setObjectName("ShellTreeView");
    tree->setModel(fsModel);
    // Only the name column is kept; the other file system columns are hidden.
    for (int c = 1; c < fsModel->columnCount(); ++c) tree->hideColumn(c);
    tree->setHeaderHidden(true);
    tree->setIndentation(19);
    // Folders and ZIP files dragged onto the list are added like a drop from the desktop.
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragOnly);
    tree->setRootIndex(fsModel->index("/"));
    const QModelIndex home = fsModel->index(QDir::homePath());
    // Expands the home folder and each of its ancestors up to the root.
    for (QModelIndex i = home; i.isValid(); i = i.parent()) tree->expand(i);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(tree, &QTreeView::doubleClicked, this, [this, fsModel](const QModelIndex& i) {
        const QString path = fsModel->filePath(i);
        // A folder goes through the scan, and anything else (a ZIP file) goes through AddNames.
        // Both show the progress box.
        if (QFileInfo(path).isDir()) MLFolderAdd(path);
        else AddNames({path});
    });
    local->addWidget(tree);
    // Filled by the online services, devices and CD parts of the library.
    OnlineBand = band("OnlineServicesPanelband", SOnlineServices);
    // Each band ends in a stretch that addPanel and createPlaylistsButton keep last when
    // inserting.
    OnlineBand->addStretch();
    PlaylistsBand = band("PlaylistPanelBand", SPlaylistsBand);
    PlaylistsBand->addStretch();
    DevicesBandLayout = band("DevicesPanelBand", SDevicesBand);
    DevicesBandLayout->addStretch();

    Pages = new QTabWidget(splitter);
    auto* libPage = new QWidget;
    libPage->setObjectName("LibraryTabSheet");
    auto* pageLayout = new QVBoxLayout(libPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    LvPlaylist = new QTableView(libPage);
    LvPlaylist->setObjectName("LvPlaylist");
    TableModel = new TLibraryTableModel(LibStore->Model(), this);
    LvPlaylist->setModel(TableModel);
    LvPlaylist->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvPlaylist->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LvPlaylist->verticalHeader()->hide();
    // The 30-pixel rows are also what the reader's geometry callback divides by.
    LvPlaylist->verticalHeader()->setDefaultSectionSize(30);
    LvPlaylist->setShowGrid(false);
    LvPlaylist->setWordWrap(false);
    LvPlaylist->horizontalHeader()->setSectionsMovable(true);
    LvPlaylist->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LvPlaylist->horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int, int newVisual) {
                // Index stays first.
                QHeaderView* h = LvPlaylist->horizontalHeader();
                // A move that displaces column 0 from the front puts it back at visual position 0.
                if (h->visualIndex(0) != 0) h->moveSection(h->visualIndex(0), 0);
                (void)newVisual;
            });
    connect(LvPlaylist->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) {
                QMenu menu;
                QHeaderView* h = LvPlaylist->horizontalHeader();
                // The menu starts at column 1, so the index column can never be hidden. A column
                // shown again with a width under 10 pixels is widened to 70.
                for (int c = 1; c < LibColumnCount; ++c) {
                    QAction* a = menu.addAction(LibColumnCaption(c));
                    a->setCheckable(true);
                    a->setChecked(!h->isSectionHidden(c));
                    a->setData(c);
                }
                if (QAction* a = menu.exec(h->mapToGlobal(p))) {
                    const int c = a->data().toInt();
                    h->setSectionHidden(c, !a->isChecked());
                    if (a->isChecked() && h->sectionSize(c) < 10) h->resizeSection(c, 70);
                }
            });
    connect(LvPlaylist, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { PlayRow(i.row()); });
    // The model keeps its own selection flags; each view change copies the view's selection into
    // them.
    connect(LvPlaylist->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { syncSelectionToModel(); });
    pageLayout->addWidget(LvPlaylist);
    // The progress box shares the page layout with the list, and runScan shows one while hiding
    // the other.
    buildProgressBox(pageLayout);
    // A child of the viewport at (8, 8), shown only while the model has no rows.
    EmptyLabel = new QLabel(LangText(SListIsEmpty), LvPlaylist->viewport());
    EmptyLabel->move(8, 8);
    EmptyLabel->adjustSize();

    auto* bottom = new QHBoxLayout;
    auto button = [&](const QString& name, const TLangConst& text) {
        auto* b = new QToolButton(libPage);
        b->setObjectName(name);
        caption(b, text);
        b->setPopupMode(QToolButton::InstantPopup);
        bottom->addWidget(b);
        // Kept in creation order; placeBottomButtons hides them from the end when space runs
        // short.
        BottomButtons << b;
        return b;
    };
    QToolButton* add = button("BtnAdd", SLibAddBtn);
    auto* addMenu = new QMenu(add);
    QAction* addUrl = item(addMenu, SLibAddUrl, this, [this] {
        if (AddUrlAction && !SomethingInActionMedia()) AddUrlAction();
    });
    // Enabled each time the menu opens, according to whether an URL action is installed.
    connect(addMenu, &QMenu::aboutToShow, this, [this, addUrl] { addUrl->setEnabled(bool(AddUrlAction)); });
    item(addMenu, SLibAddFile, this, [this] {
        const QStringList files = QFileDialog::getOpenFileNames(this, LangText(SLibAddFile));
        if (!files.isEmpty()) AddNames(files);
    });
    item(addMenu, SLibAddDir, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(this, LangText(SLibAddDir));
        if (!dir.isEmpty()) MLFolderAdd(dir);
    });
    item(addMenu, SLibAddSelectedToPlaylist, this, [this] { AddSelectedToPlaylist(false); });
    item(addMenu, SLibAddAllToPlaylist, this, [this] { AddSelectedToPlaylist(true); });
    add->setMenu(addMenu);
    QToolButton* rem = button("BtnRem", SLibRemBtn);
    auto* remMenu = new QMenu(rem);
    item(remMenu, SLibRemoveSelected, this, [this] { ClearSelected(false); });
    item(remMenu, SLibRemoveAll, this, [this] { ClearSelected(true); });
    rem->setMenu(remMenu);
    QToolButton* sel = button("BtnSel", SLibSelBtn);
    auto* selMenu = new QMenu(sel);
    item(selMenu, SLibSelectAll, LvPlaylist, [this] { LvPlaylist->selectAll(); });
    item(selMenu, SLibSelectNone, LvPlaylist, [this] { LvPlaylist->clearSelection(); });
    // The inversion happens on the model's flags, then is pushed back into the view.
    item(selMenu, SLibInverse, this, [this] {
        LibStore->Model()->InvertSelection();
        syncSelectionFromModel();
    });
    sel->setMenu(selMenu);
    QToolButton* misc = button("BtnMisc", SLibMiscBtn);
    auto* miscMenu = new QMenu(misc);
    QAction* burn = item(miscMenu, SBurnLibrary, this, [this] {
        if (BurnAction) BurnAction();
    });
    // The burn item is enabled only while BurnAction is set, which the devices part does once a
    // recorder is found.
    connect(miscMenu, &QMenu::aboutToShow, this, [this, burn] { burn->setEnabled(bool(BurnAction)); });
    item(miscMenu, SSearchLibrary, this, [this] { ShowSearch(); });
    misc->setMenu(miscMenu);
    QToolButton* list = button("BtnList", SLibListBtn);
    auto* listMenu = new QMenu(list);
    // A new library is the same as removing every row.
    item(listMenu, SNewLibrary, this, [this] { ClearSelected(true); });
    item(listMenu, SOpenLibrary, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, LangText(SOpenLibrary), "MyPlaylist",
                                                       "Playlists (*.opl *.pls *.m3u *.m3u8)");
        if (!f.isEmpty()) OpenDaMediaLibrary(f);
    });
    item(listMenu, SSaveToInternalPlaylist, this, [this] {
        // Asks again after each failed save, showing the error in between. Cancelling the dialog
        // or a successful save ends the loop.
        for (;;) {
            bool ok = false;
            const QString name = QInputDialog::getText(this, LangText(SSaveMediaLibrary),
                                                       LangText(SInternalPlaylistName),
                                                       QLineEdit::Normal, {}, &ok);
            if (!ok) return;
            const QString error = SaveInternalPlaylist(name);
            if (error.isEmpty()) return;
            QMessageBox::warning(this, LangText(SSaveMediaLibrary), error);
        }
    });
    list->setMenu(listMenu);
    bottom->addStretch();
    Counter = new QLabel(libPage);
    Counter->setObjectName("CounterLabel");
    bottom->addWidget(Counter);
    pageLayout->addLayout(bottom);
    // Tab 0 is the library page and tab 1 the browser page; the checks on currentIndex() == 1 rely
    // on this order.
    Captions.push_back({Pages, Pages->addTab(libPage, LangText(SLibraryPage)), &SLibraryPage});
    auto* browser = new QWidget;
    browser->setObjectName("BrowserTabSheet");
    Captions.push_back({Pages, Pages->addTab(browser, LangText(SBrowserPage)), &SBrowserPage});
    Browser = new TBrowserTab(browser, OnlineBand, [this, browser] { Pages->setCurrentWidget(browser); });
    connect(Pages, &QTabWidget::currentChanged, this, [this, browser](int) {
        // The browser page is told it is shown only while the window is visible; showEvent covers
        // opening the window on that page.
        if (Pages->currentWidget() == browser && isVisible()) Browser->PageShown();
    });
    // Built after Pages exists, since its visibility follows the current tab.
    buildFullScreenButton();

    const TIniFile ini = ConfigIni();
    // A saved splitter width above 250 is capped at 250; the default is 160, with 640 for the
    // pages side.
    splitter->setSizes({std::min(250, ini.ReadInteger(Section, "Splitter", 160)), 640});
    for (int i = 0; i < int(std::size(BandKeys)); ++i)
        ScrollPanel->setExpanded(i, ini.ReadBool(Section, BandKeys[i], false));
    // A saved tab index outside 0..1 is clamped, so a bad value still opens a real tab.
    Pages->setCurrentIndex(std::clamp(ini.ReadInteger(Section, "TabIndex", 0), 0, 1));

    // The counter follows the rows and the selection, at most every 200 ms; an idle library
    // wakes nobody.
    CounterTimer = new QTimer(this);
    CounterTimer->setInterval(200);
    CounterTimer->setSingleShot(true);
    connect(CounterTimer, &QTimer::timeout, this, [this] { updateCounter(); });
    const auto counterDue = [this] {
        // At most one pending refresh: a running timer is not restarted, so bursts of changes
        // yield one update 200 ms after the first.
        if (!Closed && !CounterTimer->isActive()) CounterTimer->start();
    };
    connect(LvPlaylist->selectionModel(), &QItemSelectionModel::currentChanged, this, counterDue);
    connect(LvPlaylist->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            counterDue);
    connect(TableModel, &QAbstractItemModel::layoutChanged, this, counterDue);
    updateCounter();
    // The empty-list text follows the rows at once, not on the next tick.
    for (auto sig : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(TableModel, sig, this, [this] { updateCounter(); });
    connect(TableModel, &QAbstractItemModel::modelReset, this, [this] { updateCounter(); });
    // The window accepts drops; dragEnterEvent then decides for each drag.
    setAcceptDrops(true);
}

void TMediaLibrary::applyColumnLayout() {
    const TIniFile ini = ConfigIni();
    std::optional<QString> order;
    // A missing key becomes nullopt, so the parser can tell "no saved order" apart from an empty
    // one.
    if (ini.ValueExists(Section, "OrderColumns"))
        order = ini.ReadString(Section, "OrderColumns", {});
    const TLibColumnLayout layout =
        ParseLibColumnLayout(order, [&ini](int i) -> std::optional<int> {
            const QString key = QString("ColWidth%1").arg(i);
            if (!ini.ValueExists(Section, key)) return std::nullopt;
            return ini.ReadInteger(Section, key, -1);
        });
    QHeaderView* h = LvPlaylist->horizontalHeader();
    const auto visual = layout.VisualOrder();
    // Each pass moves the column meant for position pos from wherever it is now to pos, leaving
    // positions 0..pos-1 as already placed.
    for (int pos = 0; pos < LibColumnCount; ++pos) h->moveSection(h->visualIndex(visual[pos]), pos);
    for (int c = 0; c < LibColumnCount; ++c) {
        // A width below 0 means the column is hidden; any other width is applied as saved.
        h->setSectionHidden(c, layout.Width[c] < 0);
        if (layout.Width[c] >= 0) h->resizeSection(c, layout.Width[c]);
    }
}

void TMediaLibrary::saveColumnLayout() {
    TIniFile ini = ConfigIni();
    QHeaderView* h = LvPlaylist->horizontalHeader();
    TLibColumnLayout layout;
    for (int c = 0; c < LibColumnCount; ++c) {
        layout.Position[c] = h->visualIndex(c);
        // A hidden column is stored as width -1, the same mark applyColumnLayout reads as hidden.
        layout.Width[c] = h->isSectionHidden(c) ? -1 : h->sectionSize(c);
        ini.WriteInteger(Section, QString("ColWidth%1").arg(c), layout.Width[c]);
    }
    ini.WriteString(Section, "OrderColumns", FormatLibColumnOrder(layout));
}

void TMediaLibrary::SetTransport(TTransport* transport) {
    // The previous transport's connection is removed, so repeated calls do not stack handlers.
    if (Transport) disconnect(LibStore->Model(), &TPlaylistModel::EntryReleased, this, nullptr);
    Transport = transport;
    if (!Transport) return;
    // The pause key is created only once, and the lambda reads Transport at run time, so later
    // transports reuse it.
    if (!findChild<QShortcut*>("PauseKey"))
        SetPauseKey([this] {
            if (Transport) Transport->PauseResume();
        });
    // A freed library record may be what plays: the transport lets go of it first.
    connect(LibStore->Model(), &TPlaylistModel::EntryReleased, this,
            [this](const TPlaylistItem* e) {
                // Forwarded only while a transport is set.
                if (Transport) Transport->EntryReleased(e);
            });
}

bool TMediaLibrary::SomethingInActionMedia() const {
    // A closed window counts as busy, so every action that checks this is refused after closing.
    return Closed || LibStore->Model()->SomethingInAction();
}

void TMediaLibrary::AddItemToListView(const TPlaylistItem& e) {
    if (Closed) return;
    // A background read is scheduled only when the model reports the row added and it has no tags
    // yet.
    if (LibStore->Model()->AddItemToListBox(e) && !e.fHaveTag) ReadAllSoon->start();
}

bool TMediaLibrary::ReadingTags() const {
    // True while a read is scheduled but not started, as well as while one runs.
    return ReadAllSoon->isActive() || MDisplayMediaTag->ReadingAll();
}

void TMediaLibrary::readUnreadTags() {
    if (Closed) return;
    // One read at a time: rows added meanwhile are taken up when it ends.
    if (MDisplayMediaTag->ReadingAll()) {
        ReadAllAgain = true;
        return;
    }
    ReadAllAgain = false;
    if (MDisplayMediaTag->UnreadCount() == 0) return;
    // The read restarts only when it ran to completion and rows arrived meanwhile; a stopped read
    // does not restart.
    MDisplayMediaTag->ReadAllUnread({}, [this](bool completed) {
        if (completed && ReadAllAgain && !Closed) ReadAllSoon->start();
    });
}

void TMediaLibrary::buildProgressBox(QVBoxLayout* pageLayout) {
    ProgressBox = new QWidget(LvPlaylist->parentWidget());
    ProgressBox->setObjectName("ProgressBox");
    auto* l = new QVBoxLayout(ProgressBox);
    ProgressCaption = new QLabel(ProgressBox);
    ProgressFileName = new QLabel(ProgressBox);
    ProgressFileName->setObjectName("filename");
    ProgressFileName->setMinimumWidth(40);
    auto* stop = new QPushButton(LangText(SStopLibraryScan), ProgressBox);
    stop->setObjectName("CancelFile");
    connect(stop, &QPushButton::clicked, this, [this] {
        // Stops a scan and then gives the installed hook (the burner's cancel) its turn.
        StopScan();
        if (StopHook) StopHook();
    });
    ProgressBar = new QProgressBar(ProgressBox);
    ProgressBar->setObjectName("ProgressBar");
    // Range 0..0 shows a busy indicator instead of a percentage.
    ProgressBar->setRange(0, 0);
    l->addStretch();
    l->addWidget(ProgressCaption, 0, Qt::AlignHCenter);
    l->addWidget(ProgressFileName);
    l->addWidget(ProgressBar);
    l->addWidget(stop, 0, Qt::AlignHCenter);
    l->addStretch();
    ProgressBox->hide();
    // Stretch factor 1 lets the box fill the space the hidden list leaves.
    pageLayout->addWidget(ProgressBox, 1);

    // The scan reports each folder; the window stays live (Stop, moving, closing) meanwhile.
    // Other bulk changes are refused while the store's locked update runs.
    LibStore->Model()->SetScanProgress([this](int filesFound, const QString& folder) {
        ProgressCaption->setText(LangText(SAddingFiles) + " " + QString::number(filesFound));
        // The folder is shortened in the middle to the label's width, never below 40 pixels.
        ProgressFileName->setText(ProgressFileName->fontMetrics().elidedText(
            folder, Qt::ElideMiddle, std::max(40, ProgressFileName->width())));
        // Handles pending events so Stop, moving and closing work mid-scan. Returning false tells
        // the scan to end once CancelRequested is set.
        QApplication::processEvents();
        return !CancelRequested;
    });
}

bool TMediaLibrary::runScan(const std::function<bool()>& scan) {
    // Refused when the library is busy, or when a scan is already running and this call comes from
    // inside its event processing.
    if (SomethingInActionMedia() || Scanning) return false;
    Scanning = true;
    CancelRequested = false;
    ProgressCaption->setText(LangText(SAddingFiles));
    ProgressFileName->clear();
    LvPlaylist->hide();
    ProgressBox->show();
    // The scan runs on this call stack; the list comes back and the counter refreshes only after
    // it returns.
    const bool ok = scan();
    ProgressBox->hide();
    LvPlaylist->show();
    Scanning = false;
    updateCounter();
    // A close asked for mid-scan is carried out here, after the scan has unwound.
    if (CloseAfterScan) {
        CloseAfterScan = false;
        close();
    }
    return ok;
}

void TMediaLibrary::ShowProgressBox(const QString& caption) {
    ProgressCaption->setText(caption);
    ProgressFileName->clear();
    // Starts in the busy state until the caller sets a percentage.
    SetProgressPercent(-1);
    LvPlaylist->hide();
    ProgressBox->show();
}

void TMediaLibrary::SetProgressText(const QString& caption) {
    ProgressCaption->setText(caption);
}

void TMediaLibrary::SetProgressPercent(int percent) {
    if (percent < 0) ProgressBar->setRange(0, 0);
    else {
        ProgressBar->setRange(0, 100);
        // Out-of-range values are clamped; for example 120 shows 100.
        ProgressBar->setValue(std::clamp(percent, 0, 100));
    }
}

void TMediaLibrary::HideProgressBox() {
    ProgressBox->hide();
    // Resets to the busy state so the next ShowProgressBox starts clean.
    SetProgressPercent(-1);
    LvPlaylist->show();
}

bool TMediaLibrary::MLFolderAdd(const QString& path) {
    // Capturing by reference works because runScan calls the lambda before returning.
    return runScan([&] { return LibStore->MLFolderAdd(path); });
}

bool TMediaLibrary::AddNames(const QStringList& names) {
    return runScan([&] { return LibStore->AddNames(names); });
}

void TMediaLibrary::showEvent(QShowEvent* event) {
    TSkinnedForm::showEvent(event);
    placeBottomButtons();
    if (Pages->currentIndex() == 1) Browser->PageShown();
}

void TMediaLibrary::resizeEvent(QResizeEvent* event) {
    TSkinnedForm::resizeEvent(event);
    placeBottomButtons();
}

void TMediaLibrary::placeBottomButtons() {
    if (BottomButtons.isEmpty()) return;
    QWidget* first = BottomButtons.front();
    TBottomRowGeometry g;
    g.WindowWidth = width();
    g.CounterWidth = Counter->sizeHint().width();
    // 16 pixels are kept for the size grip. The first `shown` buttons stay visible and the rest
    // are hidden.
    g.GripWidth = 16;
    g.ButtonsLeft = first->parentWidget()->mapTo(this, QPoint(0, 0)).x();
    g.ButtonWidth = first->sizeHint().width();
    const int shown = VisibleBottomButtons(g, int(BottomButtons.size()));
    for (int k = 0; k < BottomButtons.size(); ++k) BottomButtons[k]->setVisible(k < shown);
}

bool TMediaLibrary::OpenDaMediaLibrary(const QString& fileName) {
    if (SomethingInActionMedia()) return false;
    // Refused while busy; otherwise the store's result decides the return value.
    return LibStore->OpenDaMediaLibrary(fileName).Ok();
}

void TMediaLibrary::ClearSelected(bool allItems) {
    if (SomethingInActionMedia()) return;
    // The view's selection is copied first, so the store removes exactly what the user selected.
    syncSelectionToModel();
    LibStore->ClearSelected(allItems);
    LvPlaylist->clearSelection();
}

void TMediaLibrary::AddSelectedToPlaylist(bool allItems) {
    // Both the playlist's link functions and the library must be available. If the library's own
    // locked update cannot start, the playlist's is released again.
    if (SomethingInActionMedia() || !PlaylistLink.Add || !PlaylistLink.StartLockedUpdate) return;
    TPlaylistModel* m = LibStore->Model();
    if (!PlaylistLink.StartLockedUpdate()) return;
    if (!m->StartLockedUpdate()) {
        PlaylistLink.EndLockedUpdate();
        return;
    }
    syncSelectionToModel();
    for (int row = 0; row < m->Count(); ++row)
        if (allItems || m->IsSelected(row)) PlaylistLink.Add(*m->ReturnPlItem(row));
    PlaylistLink.EndLockedUpdate();
    m->EndLockedUpdate(false);
}

void TMediaLibrary::PlayRow(int row) {
    const pPlaylistItem e = LibStore->Model()->ReturnPlItem(row);
    // Nothing happens for a missing row or when no transport is set.
    if (!e || !Transport) return;
    // Completed by the library's reader, so the playlist's reader and total stay out of it.
    if (!e->fHaveTag && MDisplayMediaTag) MDisplayMediaTag->SpecificRetrieveInfos(e);
    Transport->RenderMyItem(e);
    Transport->PlayItem();
}

void TMediaLibrary::syncSelectionToModel() {
    TPlaylistModel* m = LibStore->Model();
    // The model's flags are cleared and rebuilt from the view's selected rows.
    m->ClearSelection();
    for (const QModelIndex& i : LvPlaylist->selectionModel()->selectedRows())
        m->SetSelected(i.row(), true);
}

void TMediaLibrary::syncSelectionFromModel() {
    QItemSelection sel;
    for (int row : LibStore->Model()->SelectedRows())
        sel.select(TableModel->index(row, 0), TableModel->index(row, LibColumnCount - 1));
    // Signals are blocked so this change does not call syncSelectionToModel back. The blocked
    // signals are also why the viewport is repainted by hand.
    const QSignalBlocker block(LvPlaylist->selectionModel());
    LvPlaylist->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    LvPlaylist->viewport()->update();
}

int TMediaLibrary::FindListViewItem(const QString& chaine, int searchType) {
    syncSelectionToModel();
    // The search runs on the model and returns -1 when nothing matches, leaving the view
    // untouched.
    const int row = ::FindListViewItem(*LibStore->Model(), chaine, searchType);
    if (row < 0) return -1;
    syncSelectionFromModel();
    // Sets the current row without altering the selection, then scrolls to it. The counter is
    // refreshed directly because selection signals were blocked.
    LvPlaylist->selectionModel()->setCurrentIndex(TableModel->index(row, 0),
                                                  QItemSelectionModel::NoUpdate);
    LvPlaylist->scrollTo(TableModel->index(row, 0));
    updateCounter();
    return row;
}

void TMediaLibrary::ShowSearch() {
    // The window is made once; each opening clears the text and focuses it.
    if (!SearchMlWnd) SearchMlWnd = new TFormSearchML(this);
    SearchMlWnd->SearchText->clear();
    SearchMlWnd->show();
    SearchMlWnd->raise();
    SearchMlWnd->SearchText->setFocus();
}

QString TMediaLibrary::SaveInternalPlaylist(const QString& name) {
    // Returns an empty string on success, or the message to show.
    switch (CheckPlaylistName(name)) {
    case TPlaylistNameCheck::Empty: return LangText(SEnterName);
    case TPlaylistNameCheck::Invalid: return LangText(SBadPlaylistName);
    case TPlaylistNameCheck::Ok: break;
    }
    // For the name "Road" this is AppDir + "Playlists/Road.opl".
    const QString path = PlaylistsFolder() + name + ".opl";
    const bool existed = QFileInfo::exists(path);
    const TPlaylistIOResult r = LibStore->SaveDaMediaLibrary(path);
    if (!r.Ok()) return r.Message.isEmpty() ? LangText(sErrorSavingMediaLib) : r.Message;
    // A button is added only for a new file, so overwriting a saved playlist leaves the band
    // unchanged.
    if (!existed) createPlaylistsButton(path);
    return {};
}

void TMediaLibrary::createPlaylistsButton(const QString& path) {
    auto* row = new QWidget;
    row->setObjectName("PlaylistBtn");
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    auto* open = new TPlaylistBtn(SavedPlaylistShownName(path), path, row);
    open->setObjectName("PlaylistName");
    open->setProperty("MyPath", path);
    auto* del = new QToolButton(row);
    del->setObjectName("btnDelete");
    caption(del, SLibDelete);
    l->addWidget(open, 1);
    l->addWidget(del);
    connect(open, &QPushButton::clicked, this, [this, path] { OpenDaMediaLibrary(path); });
    connect(del, &QToolButton::clicked, this, [this, row, path] {
        // The file is removed first, then the row is hidden at once and deleted later.
        QFile::remove(path);
        row->hide();
        row->deleteLater(); // not inside its own click
        --PlaylistButtons;
        sizePlaylistsBand();
    });
    // Sorted by name among the others; the stretch stays last.
    int at = 0;
    const QString shown = SavedPlaylistShownName(path);
    // Stops before the final stretch. With "alpha" and "delta" already present, "Beta" goes in at
    // index 1, since the comparison ignores case.
    for (; at < PlaylistsBand->count() - 1; ++at) {
        QWidget* w = PlaylistsBand->itemAt(at)->widget();
        auto* b = w ? w->findChild<QPushButton*>("PlaylistName") : nullptr;
        if (b && QString::compare(b->text(), shown, Qt::CaseInsensitive) > 0) break;
    }
    PlaylistsBand->insertWidget(at, row);
    // PlaylistButtons is the count the band's fixed height comes from.
    ++PlaylistButtons;
    sizePlaylistsBand();
}

void TMediaLibrary::sizePlaylistsBand() {
    PlaylistsBand->parentWidget()->setFixedHeight(ButtonBandHeight(PlaylistButtons));
}

void TMediaLibrary::loadPlaylistButtons() {
    // Sized first, so an empty folder still gives the band its zero-button height.
    sizePlaylistsBand();
    for (const QString& path : SavedPlaylistFiles(PlaylistsFolder())) createPlaylistsButton(path);
}

QStringList TMediaLibrary::PlaylistButtonNames() const {
    QStringList names;
    // Names in band order; the stretch has no widget and is skipped.
    for (int i = 0; i < PlaylistsBand->count(); ++i)
        if (QWidget* w = PlaylistsBand->itemAt(i)->widget())
            if (auto* b = w->findChild<QPushButton*>("PlaylistName")) names << b->text();
    return names;
}

QVBoxLayout* TMediaLibrary::AddCdDriveBand(const QString& title) {
    auto* w = new QWidget;
    w->setObjectName("CdDriveBand");
    w->setFixedHeight(CdDriveBandHeight);
    auto* l = new QVBoxLayout(w);
    // setOpens(false) keeps the band closed, so a click on its caption only reports the click.
    ScrollPanel->setOpens(ScrollPanel->addItem(w, title), false);
    return l;
}

QString TMediaLibrary::CounterText() const {
    const TPlaylistModel* m = LibStore->Model();
    const QString of = " " + LangText(SOf) + " ";
    // An empty list shows "00000", SOf's text, then "00000".
    if (m->Count() == 0) return "00000" + of + "00000";
    const QModelIndex cur = LvPlaylist->selectionModel()->currentIndex();
    const bool selected = cur.isValid() && LvPlaylist->selectionModel()->isRowSelected(cur.row());
    // The position counts only when the current row is also selected. Row 3 current and selected
    // in 120 rows shows "00004", SOf's text, then "00120"; otherwise the first number is 00000.
    const int n = selected ? cur.row() + 1 : 0;
    return QString("%1").arg(n, 5, 10, QChar('0')) + of +
           QString("%1").arg(m->Count(), 5, 10, QChar('0'));
}

void TMediaLibrary::caption(QObject* target, const TLangConst& text) {
    // Index -1 marks targets that are not a band panel item or a tab.
    Captions.push_back({target, -1, &text});
    applyCaption(Captions.back());
}

QAction* TMediaLibrary::item(QMenu* menu, const TLangConst& text, QObject* context,
                             std::function<void()> run) {
    QAction* a = menu->addAction(LangText(text), context, std::move(run));
    Captions.push_back({a, -1, &text});
    return a;
}

void TMediaLibrary::applyCaption(const TCaption& c) {
    const QString text = LangText(*c.Text);
    // A target already destroyed leaves data() null, so every cast fails and nothing is set.
    if (auto* box = qobject_cast<TBandPanel*>(c.Target.data()))
        box->setItemText(c.Index, text);
    else if (auto* tabs = qobject_cast<QTabWidget*>(c.Target.data()))
        tabs->setTabText(c.Index, text);
    else if (auto* a = qobject_cast<QAction*>(c.Target.data()))
        a->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(c.Target.data()))
        b->setText(text);
}

void TMediaLibrary::RetranslateTexts() {
    // Buttons of deleted saved playlists have gone from under their entries.
    std::erase_if(Captions, [](const TCaption& c) { return c.Target.isNull(); });
    for (const TCaption& c : Captions)
        applyCaption(c);
    // The header texts come from the model, so it is told every column caption changed.
    if (TableModel) emit TableModel->headerDataChanged(Qt::Horizontal, 0, LibColumnCount - 1);
    if (EmptyLabel) {
        EmptyLabel->setText(LangText(SListIsEmpty));
        EmptyLabel->adjustSize();
    }
    if (Counter) updateCounter();
}

void TMediaLibrary::updateCounter() {
    Counter->setText(CounterText());
    // The empty-list text is shown exactly when the model has no rows.
    EmptyLabel->setVisible(LibStore->Model()->Count() == 0);
}

void TMediaLibrary::dragEnterEvent(QDragEnterEvent* event) {
    // Only URL drags are accepted, and only while the library is idle.
    if (event->mimeData()->hasUrls() && !SomethingInActionMedia()) event->acceptProposedAction();
}

void TMediaLibrary::dropEvent(QDropEvent* event) {
    QStringList names;
    // Non-local URLs are dropped. The drop is accepted only when the add actually ran.
    for (const QUrl& u : event->mimeData()->urls())
        if (u.isLocalFile()) names << u.toLocalFile();
    if (!names.isEmpty() && AddNames(names)) event->acceptProposedAction();
}

bool TMediaLibrary::FormCloseQuery() {
    if (Closed) return true;
    // Returning false keeps the window open until runScan calls close() after the scan.
    if (Scanning) {
        // The scan is further down this call stack: stop it and close once it has returned,
        // so the list is saved whole and nothing is freed under the scan.
        StopScan();
        CloseAfterScan = true;
        return false;
    }
    // Set first, so SomethingInActionMedia refuses any action started from event processing during
    // the saves below.
    Closed = true;
    CounterTimer->stop();
    ReadAllSoon->stop();
    // Timers and the background tag read are stopped before the list is saved.
    MDisplayMediaTag->StopReadAll();
    delete SearchMlWnd;
    Browser->SaveOnlineServices();
    TPlaylistSaver* saver = ShowPlaylistSaver();
    saver->SetLabel(LangText(SSavingMediaLib));
    const TPlaylistIOResult r = LibStore->SaveDaMediaLibrary(
        MedialibFile(), [saver](int percent) { saver->SetProgress(percent); });
    // A failed save is only logged; closing goes ahead.
    if (!r.Ok()) LogDebug("Medialib: " + r.Message);
    saver->SetLabel(LangText(SFlushingMediaLib));
    LibStore->Flush([saver](int percent) {
        saver->SetProgress(percent);
        // Flushing handles pending events without user input, so the progress shows but nothing
        // new can start.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    HidePlaylistSaver();
    saveColumnLayout();
    SavePlacement(Section);
    TIniFile ini = ConfigIni();
    ini.WriteInteger(Section, "TabIndex", Pages->currentIndex());
    for (int i = 0; i < int(std::size(BandKeys)); ++i)
        ini.WriteBool(Section, BandKeys[i], ScrollPanel->isExpanded(i));
    LogDebug("Closed MediaLibrary");
    return true;
}

QMimeData* PlaylistFileDragData(const QString& path) {
    auto* data = new QMimeData;
    // The playlist file travels as one local file URL, which the library and playlist drops read
    // as a file name.
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

// ---- search window ----

TFormSearchML::TFormSearchML(TMediaLibrary* library)
    : QWidget(library, Qt::Tool | Qt::WindowStaysOnTopHint), Library(library) {
    setObjectName("SearchEngine");
    setWindowTitle("Find");
    auto* l = new QVBoxLayout(this);
    SearchText = new QLineEdit(this);
    SearchText->setObjectName("SearchText");
    // The search text is limited to 128 characters.
    SearchText->setMaxLength(128);
    l->addWidget(SearchText);
    const char* captions[] = {"Album",  "Artist",    "Title",    "Lenght",
                              "Track",  "Genre",     "Filename", "File Path",
                              "File Ext", "File Size", "File Date", "Year"};
    auto* grid = new QGridLayout;
    // Radio button i stands for search type i + 1, laid out three per row over four rows.
    for (int i = 0; i < 12; ++i) {
        auto* b = new QRadioButton(captions[i], this);
        b->setObjectName(QString("rBtn%1").arg(i + 1));
        grid->addWidget(b, i / 3, i % 3);
        Buttons << b;
    }
    // Type 1 is checked at the start.
    Buttons[0]->setChecked(true);
    l->addLayout(grid);
    auto* row = new QHBoxLayout;
    auto* search = new QPushButton("Search", this);
    search->setObjectName("BtnSearch");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("BtnCancel");
    row->addStretch();
    row->addWidget(search);
    row->addWidget(cancel);
    l->addLayout(row);
    connect(search, &QPushButton::clicked, this, &TFormSearchML::Search);
    connect(SearchText, &QLineEdit::returnPressed, this, &TFormSearchML::Search);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

void TFormSearchML::SetSearchType(int type) {
    // Types outside 1..12 are ignored, leaving the current choice.
    if (type >= 1 && type <= 12) Buttons[type - 1]->setChecked(true);
}

int TFormSearchML::SearchType() const {
    for (int i = 0; i < Buttons.size(); ++i)
        if (Buttons[i]->isChecked()) return i + 1;
    // 13 comes back only when no radio button is checked.
    return 13;
}

void TFormSearchML::Search() {
    // The text is lowercased with the current locale. An empty search does nothing.
    const QString t = QLocale().toLower(SearchText->text());
    if (t.isEmpty()) return;
    Library->FindListViewItem(t, SearchType());
}
