#include "TPlaylist.h"
#include "SkinIcons.h"
#include "TAddUrl.h"
#include "FileNames.h"
#include "ArchiveEntries.h"
#include "ClipboardFiles.h"
#include "EditTags.h"
#include "EngineTagReader.h"
#include "IniFile.h"
#include "LangConsts.h"
#include "PlaylistLang.h"
#include "PlaylistSettings.h"
#include "PlaylistTexts.h"
#include "PlaylistUiLang.h"
#include "ScreenMagnifier.h"
#include "ShowInFolder.h"
#include "TPlaylistSaver.h"
#include "TPlaylistView.h"
#include "TagEditorLogic.h"
#include "USingleInst.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QCursor>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// "Name|*.a;*.b|Other|*.c" (the program-wide filter texts) as a Qt dialog filter.
QString QtFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out.join(";;");
}

QString PlaylistFilter() {
    return LangText(SOrvessaPlaylist) + " (*.opl);;PLS (*.pls);;M3U (*.m3u)";
}

// Opening: any of the three formats at first sight, then each alone.
QString PlaylistOpenFilter() {
    return LangText(SAllPlaylists) + " (*.opl *.pls *.m3u);;" + PlaylistFilter();
}

// The tag texts of a file without the engine: length stays unknown until the engine's
// reader is installed.
std::optional<TTagReadResult> ReadTagTextsOnly(const QString& path) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    TTagItem tag;
    ExtractTagForFile(path, tag);
    TTagReadResult r;
    r.Artist = tag.fArtist;
    r.Title = tag.fTitle;
    r.Album = tag.fAlbum;
    r.Genre = tag.fGenre;
    r.Year = tag.fYear;
    r.Track = tag.fTrack;
    return r;
}

// The transport's view of a playlist window.
class TPlaylistPort : public TTransportPlaylist {
public:
    explicit TPlaylistPort(TPlaylist& list) : List(list) {}
    int Count() const override { return List.Count(); }
    int SelectedIndex() const override {
        if (List.Count() == 0) return -1;
        const int index = List.ItemIndex();
        return index >= 0 && List.Model()->IsSelected(index) ? index : -1;
    }
    void Select(int index) override {
        if (index < 0 || index >= List.Count()) return;
        List.Model()->ClearSelection();
        List.Model()->SetSelected(index, true);
        List.SetItemIndex(index);
        List.lbPlaylist->viewport()->update();
    }
    void Deselect(int index) override {
        if (index >= 0 && index < List.Count()) List.Model()->SetSelected(index, false);
    }
    int Plindex() const override { return List.Plindex(); }
    void SetPlindex(int index) override { List.SetPlindex(index); }
    pPlaylistItem Item(int index) override { return List.ReturnPlItem(index); }
    int RandomUnplayed() override { return List.GetRandomFromAvailableShuffles(); }
    void ReadTagsNow(pPlaylistItem entry, const QString& copy) override {
        if (List.MDisplayTag) List.MDisplayTag->SpecificRetrieveInfos(entry, copy);
    }
    void Repaint() override { List.lbPlaylist->viewport()->update(); }
    void ShowRepeat(bool on) override { List.chbRepeatPlayList->setChecked(on); }
    void ShowShuffle(bool on) override { List.chbRandPlayList->setChecked(on); }

private:
    TPlaylist& List;
};

// The path up to and including the first ".zip" of an archive member's path.
QString ArchivePathOf(const QString& member) {
    const int at = member.toLower().indexOf(".zip");
    return at < 0 ? member : member.left(at + 4);
}
} // namespace

TPlaylist::TPlaylist(const QStringList& commandLineParams, TTransportControl* transport,
                     TPlaylistLibraryLink library)
    : TSkinnedForm({"Playlist", "Playlist", {400, 170}, {400, 170}, {}, true, true, false}),
      Transport(transport), Library(std::move(library)),
      Port(std::make_unique<TPlaylistPort>(*this)) {
    PlModel = new TPlaylistModel(this);
    if (Transport) {
        connect(PlModel, &TPlaylistModel::EntryReleased, this,
                [this](const TPlaylistItem* e) { Transport->EntryReleased(e); });
        SetPauseKey([this] { Transport->PauseResume(); });
    }
    PlModel->SetMessageHook([this](const QString& text) { showMessage(DisplayFileName(text)); });
    PlModel->SetScanProgress([this](int filesFound, const QString& folder) {
        AddFilename->setText(AddFilename->fontMetrics().elidedText(
            DisplayFileName(folder), Qt::ElideMiddle, std::max(40, AddFilename->width())));
        AddFileCaption->setText(LangText(SAddingFiles) + " " + QString::number(filesFound));
        QApplication::processEvents();
        return !CancelRequested;
    });

    buildControls();
    buildMenus();
    buildSearchPanel();
    buildAddFileBox();

    *TagReaderFunc = ReadTagTextsOnly;
    MDisplayTag = new TDisplayTag(
        PlModel, AppDir,
        [lock = ReaderLock, func = TagReaderFunc](const QString& path) {
            TTagReaderFunc reader;
            {
                std::lock_guard<std::mutex> guard(*lock);
                reader = *func;
            }
            return reader ? reader(path) : std::nullopt;
        },
        [this] {
            return TListGeometry{lbPlaylist->TopRow(), lbPlaylist->VisibleRows()};
        },
        this);
    lbPlaylist->SetTagReader(MDisplayTag);
    connect(MDisplayTag, &TDisplayTag::RepaintRequested, lbPlaylist->viewport(),
            qOverload<>(&QWidget::update));
    connectModel();
    setAcceptDrops(true);

    loadSettings();
    if (Transport) Transport->ReverseIt(chbRevPlayList->isChecked());
    QDir().mkpath(TempFolder());

    const QString stored = AppDir + "Playlist.opl";
    if (QFileInfo::exists(stored) && PlModel->StartLockedUpdate()) {
        PlModel->OpenDaPlaylist(stored);
        PlModel->EndLockedUpdate(false);
    }
    // The stored current entry, when the list still has that row.
    PlModel->SetPlindex(PlModel->Count() > 0 ? PendingCurrentSong : -1);
    PlModel->ClearSelection();
    PlModel->SetItemIndex(PlModel->Plindex());
    PlModel->SetSelected(PlModel->Plindex(), true);
    lbPlaylist->EnsureVisible(PlModel->Plindex());

    // The counter is rewritten at most every 200 ms, and only after the list changed: an
    // idle list wakes nobody.
    TimerCounter = new QTimer(this);
    TimerCounter->setInterval(200);
    TimerCounter->setSingleShot(true);
    connect(TimerCounter, &QTimer::timeout, this, &TPlaylist::UpdateCounter);
    const auto counterDue = [this] {
        if (!Closed && !TimerCounter->isActive()) TimerCounter->start();
    };
    for (auto sig : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(PlModel, sig, this, counterDue);
    connect(PlModel, &QAbstractItemModel::rowsMoved, this, counterDue);
    connect(PlModel, &QAbstractItemModel::modelReset, this, counterDue);
    connect(PlModel, &QAbstractItemModel::layoutChanged, this, counterDue);
    UpdateCounter();

    SingleInstance().fOnProcessParam = [this](const QString& p) { ProcessParam(p); };
    for (const QString& p : commandLineParams)
        ProcessParam(p);

    RetranslateTexts();
}

TPlaylist::~TPlaylist() {
    if (SingleInstance().fOnProcessParam) SingleInstance().fOnProcessParam = nullptr;
    // The reader's thread ends before the rows it reads go away.
    lbPlaylist->SetTagReader(nullptr);
    delete MDisplayTag;
    MDisplayTag = nullptr;
    delete TagEditor.data();
    lbPlaylist->removeEventFilter(this);
    lbPlaylist->viewport()->removeEventFilter(this);
    SearchEngine = nullptr;
    delete lbPlaylist;
    lbPlaylist = nullptr;
    delete PlModel;
    PlModel = nullptr;
    CleanTempFolder();
}

// ---------------------------------------------------------------- controls

void TPlaylist::buildControls() {
    auto* layout = new QVBoxLayout(Content());
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    lbPlaylist = new TPlaylistView(PlModel, Content());
    layout->addWidget(lbPlaylist, 1);
    lbPlaylist->installEventFilter(this);
    lbPlaylist->viewport()->installEventFilter(this);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 18, 0);
    bottom->setSpacing(2);
    auto makeButton = [&](const char* name) {
        auto* b = new QToolButton(Content());
        b->setObjectName(name);
        b->setAutoRaise(true);
        bottom->addWidget(b);
        return b;
    };
    AddBtn = makeButton("AddBtn");
    RemBtn = makeButton("RemBtn");
    SelBtn = makeButton("SelBtn");
    ListBtn = makeButton("ListBtn");
    MiscBtn = makeButton("MiscBtn");
    bottom->addStretch(1);
    TotalSongLb = new QLabel(Content());
    TotalSongLb->setObjectName("TotalSongLb");
    TotalSongLb->setCursor(Qt::PointingHandCursor);
    TotalSongLb->installEventFilter(this);
    bottom->addWidget(TotalSongLb);
    layout->addLayout(bottom);

    connect(lbPlaylist, &TPlaylistView::RowActivated, this, [this] { PlayItemIndex(); });
    connect(lbPlaylist, &TPlaylistView::DeleteRequested, this, [this] { RemoveSelected(); });
    connect(lbPlaylist, &TPlaylistView::RowsDragged, this, [this] { SearchBoxChange(); });
    connect(lbPlaylist, &TPlaylistView::UrlsDropped, this,
            [this](const QList<QUrl>& urls) { AddDroppedUrls(urls); });
    connect(lbPlaylist, &TPlaylistView::RowMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(at); });
}

void TPlaylist::buildMenus() {
    auto item = [this](QMenu* menu, const char* name, bool checkable = false) {
        auto* a = menu->addAction(QString());
        a->setObjectName(name);
        a->setCheckable(checkable);
        return a;
    };
    auto menu = [this](const char* name) {
        auto* m = new QMenu(this);
        m->setObjectName(name);
        return m;
    };
    AddCtxt = menu("AddCtxt");
    btnAddUrl = item(AddCtxt, "btnAddUrl");
    btnAddFile = item(AddCtxt, "btnAddFile");
    btnAddDir = item(AddCtxt, "btnAddDir");
    AddCtxt->addSeparator();
    FolderCheckbox = item(AddCtxt, "FolderCheckbox", true);

    RemCtx = menu("RemCtx");
    btnRemove = item(RemCtx, "btnRemove");
    btnClearlist = item(RemCtx, "btnClearlist");
    RemoveBadFilesItem = item(RemCtx, "RemoveBadFiles");

    SelCtx = menu("SelCtx");
    SelectAllBtn = item(SelCtx, "SelectAllBtn");
    SelectZeroBtn = item(SelCtx, "SelectZeroBtn");
    InvSelectBtn = item(SelCtx, "InvSelectBtn");

    ListCtx = menu("ListCtx");
    NewPlaylist = item(ListCtx, "NewPlaylist");
    OpenPlMenu = item(ListCtx, "OpenPlMenu");
    SavePlMenu = item(ListCtx, "SavePlMenu");
    ListCtx->addSeparator();
    ShuffleListItem = item(ListCtx, "ShuffleList");
    ReverseListItem = item(ListCtx, "ReverseList");
    QMenu* sortMenu = ListCtx->addMenu(QString());
    sortMenu->setObjectName("SortMenu");
    static const char* const sortNames[] = {
        "SortByArtist",   "SortByTitle",     "SortByAlbum",  "SortByGenre", "SortByPath",
        "SortByFileName", "SortByExtension", "SortByLength", "SortBySize",  "SortByDate"};
    for (int tag = 1; tag <= 10; ++tag) {
        QAction* a = item(sortMenu, sortNames[tag - 1]);
        a->setData(tag);
        SortItems << a;
        connect(a, &QAction::triggered, this, [this, tag] { StartReorder(rtSort, tag); });
    }
    ListCtx->addSeparator();
    AddSelectedToMediaLibrary = item(ListCtx, "AddSelectedToMediaLibrary");
    AddAllToMediaLibrary = item(ListCtx, "AddAllToMediaLibrary");

    OptsCtx = menu("OptsCtx");
    chbRepeatPlayList = item(OptsCtx, "chbRepeatPlayList", true);
    chbRandPlayList = item(OptsCtx, "chbRandPlayList", true);
    chbRevPlayList = item(OptsCtx, "chbRevPlayList", true);
    OptsCtx->addSeparator();
    CounterChk = item(OptsCtx, "CounterChk", true);
    ShowFullPath1 = item(OptsCtx, "ShowFullPath1", true);
    ShowFilenames1 = item(OptsCtx, "ShowFilenames1", true);
    ShowArtistTitle1 = item(OptsCtx, "ShowArtistTitle1", true);
    chbSearchPlaylist = item(OptsCtx, "chbSearchPlaylist", true);
    OptsCtx->addSeparator();
    Magnifier = item(OptsCtx, "Magnifier", true);
    IDTagsShw = item(OptsCtx, "IDTagsShw");

    PopupMenu1 = menu("PopupMenu1");
    IDTagsShw2 = item(PopupMenu1, "IDTagsShw2");
    CopyFileItem = item(PopupMenu1, "CopyFile");
    GotoFileFolderItem = item(PopupMenu1, "GotoFileFolder");
    PopupMenu1->addSeparator();
    AddSelectedToLib = item(PopupMenu1, "AddSelectedToLib");
    AddAllToLib = item(PopupMenu1, "AddAllToLib");
    PopupMenu1->addSeparator();
    Erase = item(PopupMenu1, "Erase");
    ErasePl = item(PopupMenu1, "ErasePl");

    connect(AddBtn, &QToolButton::clicked, this, [this] { popupAbove(AddBtn, AddCtxt, 2); });
    connect(RemBtn, &QToolButton::clicked, this, [this] { popupAbove(RemBtn, RemCtx, -33); });
    connect(SelBtn, &QToolButton::clicked, this, [this] { popupAbove(SelBtn, SelCtx, -33); });
    connect(ListBtn, &QToolButton::clicked, this, [this] { popupAbove(ListBtn, ListCtx, -33); });
    connect(MiscBtn, &QToolButton::clicked, this, [this] { popupAbove(MiscBtn, OptsCtx, -36); });

    connect(btnAddUrl, &QAction::triggered, this, [this] { addUrlDialog(); });
    connect(btnAddFile, &QAction::triggered, this, [this] { addFileDialog(); });
    connect(btnAddDir, &QAction::triggered, this, [this] { addDirDialog(); });
    connect(FolderCheckbox, &QAction::toggled, this,
            [this](bool on) { PlModel->SetAddSubFolders(on); });
    connect(btnRemove, &QAction::triggered, this, [this] { RemoveSelected(); });
    connect(Erase, &QAction::triggered, this, [this] { RemoveSelected(); });
    for (QAction* a : {btnClearlist, NewPlaylist, ErasePl})
        connect(a, &QAction::triggered, this, [this] { ClearPlaylist(); });
    connect(RemoveBadFilesItem, &QAction::triggered, this, [this] { RemoveBadFiles(); });
    connect(SelectAllBtn, &QAction::triggered, this, [this] {
        PlModel->SelectAll();
        InvSelectBtn->setData(1);
    });
    connect(SelectZeroBtn, &QAction::triggered, this, [this] {
        PlModel->ClearSelection();
        InvSelectBtn->setData(0);
    });
    connect(InvSelectBtn, &QAction::triggered, this, [this] { PlModel->InvertSelection(); });
    connect(OpenPlMenu, &QAction::triggered, this, [this] { openPlaylistDialog(); });
    connect(SavePlMenu, &QAction::triggered, this, [this] { savePlaylistDialog(); });
    connect(ShuffleListItem, &QAction::triggered, this, [this] { StartReorder(rtShuffle); });
    connect(ReverseListItem, &QAction::triggered, this, [this] { StartReorder(rtReverse); });
    for (QAction* a : {AddSelectedToMediaLibrary, AddSelectedToLib})
        connect(a, &QAction::triggered, this, [this] { TransferToMediaLibrary(false); });
    for (QAction* a : {AddAllToMediaLibrary, AddAllToLib})
        connect(a, &QAction::triggered, this, [this] { TransferToMediaLibrary(true); });

    connect(chbRepeatPlayList, &QAction::triggered, this, [this] {
        if (!Transport) return;
        Transport->RepeatIt(!Transport->IsRepeating());
        chbRepeatPlayList->setChecked(Transport->IsRepeating());
    });
    connect(chbRandPlayList, &QAction::triggered, this, [this] {
        if (!Transport) return;
        Transport->ShuffleIt(!Transport->IsShuffling());
        chbRandPlayList->setChecked(Transport->IsShuffling());
    });
    // Reverse play is the transport's mode; this check mark is where the user sets it.
    connect(chbRevPlayList, &QAction::toggled, this, [this](bool on) {
        if (Transport) Transport->ReverseIt(on);
    });
    connect(CounterChk, &QAction::toggled, this, [this](bool on) {
        lbPlaylist->RowPainter().Counter = on;
        lbPlaylist->viewport()->update();
    });
    connect(ShowFullPath1, &QAction::triggered, this, [this] { SetDisplayFormat(dfFullPath); });
    connect(ShowFilenames1, &QAction::triggered, this, [this] { SetDisplayFormat(dfFileName); });
    connect(ShowArtistTitle1, &QAction::triggered, this,
            [this] { SetDisplayFormat(dfArtistTitle); });
    connect(chbSearchPlaylist, &QAction::triggered, this,
            [this] { ShowSearchBox(!SearchEngine->isVisibleTo(lbPlaylist)); });
    connectMagnifier();
    for (QAction* a : {IDTagsShw, IDTagsShw2})
        connect(a, &QAction::triggered, this, [this] { showTagEditor(); });
    connect(CopyFileItem, &QAction::triggered, this, [this] { CopyFile(); });
    connect(GotoFileFolderItem, &QAction::triggered, this, [this] { GotoFileFolder(); });
}

void TPlaylist::buildSearchPanel() {
    SearchEngine = new QFrame(lbPlaylist);
    SearchEngine->setObjectName("SearchEngine");
    SearchEngine->setFrameShape(QFrame::StyledPanel);
    SearchEngine->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(SearchEngine);
    row->setContentsMargins(3, 2, 3, 2);
    row->setSpacing(2);
    SearchBox = new QLineEdit(SearchEngine);
    SearchBox->setObjectName("SearchBox");
    SearchBox->setMaxLength(128);
    SearchBox->setFixedWidth(130);
    SearchCounter = new QLabel("0/0", SearchEngine);
    SearchCounter->setObjectName("SearchCounter");
    SearchCounter->setMinimumWidth(44);
    SearchCounter->setAlignment(Qt::AlignCenter);
    auto makeButton = [this, row](const char* name, const QString& icon) {
        auto* b = new QToolButton(SearchEngine);
        b->setObjectName(name);
        SkinIcons::Set(b, icon, QSize(16, 16));
        b->setAutoRaise(true);
        row->addWidget(b);
        return b;
    };
    row->addWidget(SearchBox);
    row->addWidget(SearchCounter);
    btnSearchPrevious = makeButton("btnSearchPrevious", "SearchPrevious");
    btnSearchNext = makeButton("btnSearchNext", "SearchNext");
    SearchPlaylistClose = makeButton("SearchPlaylistClose", "Hide");
    btnSearchPrevious->setEnabled(false);
    btnSearchNext->setEnabled(false);
    SearchEngine->adjustSize();
    SearchEngine->hide();

    connect(SearchBox, &QLineEdit::textChanged, this, [this] { SearchBoxChange(); });
    connect(SearchBox, &QLineEdit::returnPressed, this, [this] { SearchNext(); });
    SearchBox->installEventFilter(this); // Esc closes the panel
    connect(btnSearchNext, &QToolButton::clicked, this, [this] { SearchNext(); });
    connect(btnSearchPrevious, &QToolButton::clicked, this, [this] { SearchPrevious(); });
    connect(SearchPlaylistClose, &QToolButton::clicked, this, [this] { ShowSearchBox(false); });
}

void TPlaylist::buildAddFileBox() {
    AddFileBox = new QFrame(Content());
    AddFileBox->setObjectName("AddFileBox");
    AddFileBox->setFrameShape(QFrame::StyledPanel);
    AddFileBox->setAutoFillBackground(true);
    auto* box = new QVBoxLayout(AddFileBox);
    AddFileCaption = new QLabel(AddFileBox);
    AddFileCaption->setObjectName("AddFileCaption");
    AddFilename = new QLabel(AddFileBox);
    AddFilename->setObjectName("AddFilename");
    AddFilename->setMinimumWidth(220);
    CancelAddFile = new QPushButton(AddFileBox);
    CancelAddFile->setObjectName("CancelAddFile");
    box->addWidget(AddFileCaption);
    box->addWidget(AddFilename);
    box->addWidget(CancelAddFile, 0, Qt::AlignHCenter);
    AddFileBox->resize(260, 90);
    AddFileBox->hide();
    connect(CancelAddFile, &QPushButton::clicked, this, [this] { CancelAdding(); });
}

void TPlaylist::connectModel() {
    connect(PlModel, &TPlaylistModel::LockedUpdateStarted, this,
            [this] { lbPlaylist->setUpdatesEnabled(false); });
    connect(PlModel, &TPlaylistModel::LockedUpdateEnded, this, [this](bool updateSearch) {
        lbPlaylist->setUpdatesEnabled(true);
        if (updateSearch) SearchBoxChange();
        UpdateCounter();
        lbPlaylist->viewport()->update();
        if (!PendingParams.isEmpty())
            QTimer::singleShot(0, this, [this] { processPendingParams(); });
    });
    connect(PlModel, &TPlaylistModel::TotalSecondsChanged, this, [this] { UpdateCounter(); });
    connect(PlModel, &TPlaylistModel::ItemIndexChanged, this, [this] { UpdateCounter(); });
    connect(PlModel, &TPlaylistModel::FolderScanStarted, this, [this](const QString& path) {
        CancelRequested = false;
        AddFileCaption->setText(LangText(SAddingFiles));
        AddFilename->setText(AddFilename->fontMetrics().elidedText(
            DisplayFileName(QDir::toNativeSeparators(path)), Qt::ElideMiddle, std::max(40, AddFilename->width())));
        placeAddFileBox();
        AddFileBox->show();
        AddFileBox->raise();
        QApplication::processEvents();
    });
    connect(PlModel, &TPlaylistModel::FolderScanFinished, this, [this] { AddFileBox->hide(); });
}

// The lens is made the first time it is asked for.
void TPlaylist::connectMagnifier() {
    connect(Magnifier, &QAction::toggled, this, [this](bool on) {
        if (!magnifier_) {
            if (!on) return;
            magnifier_ = new TScreenMagnifier(this);
            connect(magnifier_, &TScreenMagnifier::Unavailable, this, [this] {
                Magnifier->setChecked(false);
                QToolTip::showText(QCursor::pos(), LangText(SMagnifierUnavailable));
            });
        }
        magnifier_->SetActive(on);
    });
}

void TPlaylist::RetranslateTexts() {
    const std::pair<QToolButton*, const TLangConst*> buttons[] = {{AddBtn, &SPlaylistAddBtn},
                                                                  {RemBtn, &SPlaylistRemBtn},
                                                                  {SelBtn, &SPlaylistSelBtn},
                                                                  {ListBtn, &SPlaylistListBtn},
                                                                  {MiscBtn, &SPlaylistMiscBtn}};
    for (const auto& [b, text] : buttons)
        b->setText(LangText(*text));
    const std::pair<QAction*, const TLangConst*> items[] = {
        {btnAddUrl, &SAddUrl},
        {btnAddFile, &SAddFile},
        {btnAddDir, &SAddDir},
        {FolderCheckbox, &SAddSubdirectories},
        {btnRemove, &SRemoveSelected},
        {btnClearlist, &SRemoveAll},
        {RemoveBadFilesItem, &SRemoveBadFiles},
        {SelectAllBtn, &SSelectAll},
        {SelectZeroBtn, &SSelectNone},
        {InvSelectBtn, &SInvertSelection},
        {NewPlaylist, &SNewPlaylist},
        {OpenPlMenu, &SOpenPlaylist},
        {SavePlMenu, &SSavePlaylist},
        {ShuffleListItem, &SShuffleList},
        {ReverseListItem, &SReverseList},
        {AddSelectedToMediaLibrary, &SAddSelectedToMediaLibrary},
        {AddAllToMediaLibrary, &SAddAllToMediaLibrary},
        {chbRepeatPlayList, &SRepeatPlay},
        {chbRandPlayList, &SRandomPlay},
        {chbRevPlayList, &SReversedPlay},
        {CounterChk, &SShowHideCounter},
        {ShowFullPath1, &SShowFullPaths},
        {ShowFilenames1, &SShowFilenames},
        {ShowArtistTitle1, &SShowArtistTitle},
        {chbSearchPlaylist, &SSearchPlaylist},
        {Magnifier, &SScreenMagnifier},
        {IDTagsShw, &SFileIDTags},
        {IDTagsShw2, &SFileIDTags},
        {CopyFileItem, &SCopyFile},
        {GotoFileFolderItem, &SGotoFolder},
        {AddSelectedToLib, &SAddSelectedToMediaLibrary},
        {AddAllToLib, &SAddAllToMediaLibrary},
        {Erase, &SEraseSelected},
        {ErasePl, &SEraseAll}};
    for (const auto& [a, text] : items)
        a->setText(LangText(*text));
    static const TLangConst* const sortTexts[] = {
        &SSortByArtist,   &SSortByTitle,     &SSortByAlbum,  &SSortByGenre, &SSortByPath,
        &SSortByFileName, &SSortByExtension, &SSortByLength, &SSortBySize,  &SSortByDate};
    for (int i = 0; i < SortItems.size(); ++i)
        SortItems[i]->setText(LangText(*sortTexts[i]));
    if (auto* sortMenu = findChild<QMenu*>("SortMenu")) sortMenu->setTitle(LangText(SSortBy));
    CancelAddFile->setText(LangText(SStopAdding));
    UpdateCounter();
}

// ---------------------------------------------------------------- settings

void TPlaylist::loadSettings() {
    LoadPlacement(
        "Playlist", {400, 170},
        [](QSize screen, QSize w) { return screen.height() / 2 - w.height() + 170; },
        [](QSize screen, QSize w) { return screen.width() / 2 - w.width(); });
    QSize screen(1024, 768);
    if (const QScreen* s = QGuiApplication::primaryScreen()) screen = s->geometry().size();
    TPlaylistSettings s;
    s.Load(ConfigIni(), screen.width(), screen.height());
    FolderCheckbox->setChecked(s.AddSubFolder);
    PlModel->SetAddSubFolders(s.AddSubFolder);
    chbRepeatPlayList->setChecked(s.Repeat);
    chbRandPlayList->setChecked(s.Random);
    chbRevPlayList->setChecked(s.Reverse);
    CounterChk->setChecked(s.Counter);
    lbPlaylist->RowPainter().Counter = s.Counter;
    // Held as the current entry until the stored list is loaded.
    PlModel->SetPlindex(-1);
    SetDisplayFormat(s.Format);
    SetTotalTimeSongs(s.TotalTimeSongs);
    ShowSearchBox(s.ShowSearchEngine);
    // SetPlindex only keeps rows that exist: the stored one is applied after loading.
    PendingCurrentSong = s.CurrentSong;
}

void TPlaylist::saveSettings(int currentSong) {
    TPlaylistSettings s;
    s.Width = width();
    s.Height = height();
    s.Top = y();
    s.Left = x();
    s.AddSubFolder = FolderCheckbox->isChecked();
    s.Repeat = chbRepeatPlayList->isChecked();
    s.Random = chbRandPlayList->isChecked();
    s.Reverse = chbRevPlayList->isChecked();
    s.Counter = CounterChk->isChecked();
    s.CurrentSong = currentSong;
    s.Format = DisplayFormatValue;
    s.ShowSearchEngine = SearchShown;
    s.TotalTimeSongs = TotalTimeSongsValue;
    TIniFile ini = ConfigIni();
    s.Save(ini);
    SavePlacement("Playlist");
}

// ---------------------------------------------------------------- parameters and adding

void TPlaylist::ProcessParam(const QString& param) {
    LogDebug("Playlist: parameter " + param);
    ReceivedParams << param;
    if (Closed) return;
    if (PlModel->SomethingInAction() || !PendingParams.isEmpty()) {
        PendingParams << param;
        return;
    }
    PlModel->ProcessParam(param);
}

void TPlaylist::processPendingParams() {
    while (!PendingParams.isEmpty() && !Closed && !PlModel->SomethingInAction())
        PlModel->ProcessParam(PendingParams.takeFirst());
}

void TPlaylist::AddFile(const QString& filename, int32_t mySize, int32_t myDate, bool isZip) {
    PlModel->AddFile(filename, mySize, myDate, isZip);
}

bool TPlaylist::AddFolderLocked(const QString& path) {
    if (Closed || !PlModel->StartLockedUpdate()) return false;
    const bool complete = PlModel->AddFolder(path);
    PlModel->EndLockedUpdate(true);
    return complete;
}

bool TPlaylist::AddDroppedUrls(const QList<QUrl>& urls) {
    if (Closed || !PlModel->StartLockedUpdate()) return false;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            PlModel->AddFileToPlaylist(LocalFileFromUrl(url));
        else if (IsUrl(url.toString()))
            PlModel->AddFile(url.toString());
    }
    PlModel->EndLockedUpdate(true);
    return true;
}

QString TPlaylist::ExtractZipTempFile(pPlaylistItem entry) const {
    return entry ? ::ExtractZipTempFile(*entry) : QString();
}

void TPlaylist::SetTagReader(TTagReaderFunc reader) {
    std::lock_guard<std::mutex> guard(*ReaderLock);
    *TagReaderFunc = std::move(reader);
}

void TPlaylist::addFileDialog() {
    const QStringList files = QFileDialog::getOpenFileNames(this, LangText(SOpenAudioFiles),
                                                            QString(), QtFilter(FilterPlayable));
    if (files.isEmpty() || Closed || !PlModel->StartLockedUpdate()) return;
    for (const QString& f : files)
        PlModel->AddFile(f, 0, 0, false);
    PlModel->EndLockedUpdate(true);
}

void TPlaylist::addDirDialog() {
    const QString dir =
        QFileDialog::getExistingDirectory(this, LangText(SChooseMusicFolder), QDir::homePath());
    if (!dir.isEmpty()) AddFolderLocked(dir);
}

void TPlaylist::addUrlDialog() {
    if (!AddUrlWnd)
        AddUrlWnd = new TAddUrl(this, [this](const QString& url) {
            if (Closed || !PlModel->StartLockedUpdate()) return false;
            PlModel->AddFile(url);
            PlModel->EndLockedUpdate(true);
            return true;
        });
    AddUrlWnd->show();
    AddUrlWnd->raise();
    AddUrlWnd->activateWindow();
}

// ---------------------------------------------------------------- playlist files

bool TPlaylist::OpenDaPlaylist(const QString& fileName) {
    if (Closed || !PlModel->StartLockedUpdate()) return false;
    const bool ok = PlModel->OpenDaPlaylist(fileName).Ok();
    PlModel->EndLockedUpdate(true);
    return ok;
}

bool TPlaylist::SaveDaPlaylist(const QString& fileName) {
    // PLS and M3U store each entry's length and names: read what is unread first. A stop
    // still saves, with the names guessed from the files for what was not read.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if ((ext == "pls" || ext == "m3u") && !Closed && MDisplayTag &&
        MDisplayTag->UnreadCount() > 0) {
        ReadUnreadTags();
        if (Closed) return false;
    }
    return PlModel->SaveDaPlaylist(fileName).Ok();
}

QString TPlaylist::SavePlaylistName(const QString& chosen, int filterIndex) {
    static const char* const exts[] = {".opl", ".pls", ".m3u"};
    // A name typed with a playlist extension says the format: it beats the filter's.
    const QString fileName = chosen.mid(chosen.lastIndexOf('/') + 1);
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot > 0) {
        const QString typed = fileName.mid(dot).toLower();
        for (const char* ext : exts)
            if (typed == QLatin1String(ext)) return chosen;
    }
    return filterIndex >= 1 && filterIndex <= 3 ? chosen + exts[filterIndex - 1] : chosen;
}

void TPlaylist::openPlaylistDialog() {
    const QString f = QFileDialog::getOpenFileName(this, LangText(SOpenPlaylist),
                                                   AppDir + "MyPlaylist", PlaylistOpenFilter());
    if (!f.isEmpty()) OpenDaPlaylist(f);
}

void TPlaylist::savePlaylistDialog() {
    QFileDialog dlg(this, LangText(SSavePlaylist), AppDir + "MyPlaylist", PlaylistFilter());
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    const int index = int(dlg.nameFilters().indexOf(dlg.selectedNameFilter())) + 1;
    SaveDaPlaylist(SavePlaylistName(dlg.selectedFiles().first(), index));
}

// ---------------------------------------------------------------- commands

bool TPlaylist::StartReorder(int refType, int refSort) {
    if (Closed || PlModel->SomethingInAction()) return false;
    // Entries never shown would sort by their file name's guess.
    if (refType == rtSort && TDisplayTag::SortNeedsTags(refSort) && MDisplayTag &&
        MDisplayTag->UnreadCount() > 0 && PlModel->Count() > 1 && !ReadUnreadTags())
        return false;
    return PlModel->StartReorder(refType, refSort);
}

void TPlaylist::CancelAdding() {
    CancelRequested = true;
    if (MDisplayTag) MDisplayTag->StopReadAll();
}

bool TPlaylist::ReadUnreadTags() {
    if (Closed || !MDisplayTag || MDisplayTag->ReadingAll() || !PlModel->StartLockedUpdate())
        return false;
    CancelRequested = false;
    AddFileCaption->setText(LangText(SReadingTags));
    AddFilename->setText(QString());
    placeAddFileBox();
    AddFileBox->show();
    AddFileBox->raise();
    QEventLoop loop;
    bool completed = false;
    const bool started = MDisplayTag->ReadAllUnread(
        [this](int done, int total) {
            AddFilename->setText(QString("%1 / %2").arg(done).arg(total));
        },
        [&loop, &completed](bool ok) {
            completed = ok;
            loop.quit();
        });
    if (started) loop.exec();
    // A window closed meanwhile owns the locked update from then on.
    if (Closed) return false;
    AddFileBox->hide();
    PlModel->EndLockedUpdate(false);
    return started && completed;
}

void TPlaylist::PlayItemIndex() {
    if (PlModel->ItemIndex() < 0) return;
    PlModel->SetPlindex(PlModel->ItemIndex());
    if (Transport) Transport->PlayEntry(PlModel->ReturnPlItem(PlModel->Plindex()));
}

void TPlaylist::CopyFile() {
    if (PlModel->Count() == 0 || PlModel->ItemIndex() < 0) return;
    const QStringList files = PlModel->SelectedFileNames();
    if (!files.isEmpty()) CopyFilesToClipboard(files);
}

void TPlaylist::GotoFileFolder() {
    const pPlaylistItem e = PlModel->ReturnPlItem(PlModel->ItemIndex());
    if (!e || IsUrl(e->Filename())) return;
    // An archive member shows its archive.
    const QFileInfo file(e->fIsZip ? ArchivePathOf(e->Filename()) : e->Filename());
    ShowInFolder(file.absoluteFilePath(), this);
}

void TPlaylist::TransferToMediaLibrary(bool all) {
    if (Closed || PlModel->SomethingInAction() || PlModel->Count() == 0 || !Library.Add ||
        (Library.Busy && Library.Busy()))
        return;
    if (!PlModel->StartLockedUpdate()) return;
    AddFileCaption->setText(LangText(STransferItemsToMediaLib));
    AddFilename->setText("---");
    CancelAddFile->hide();
    placeAddFileBox();
    AddFileBox->show();
    AddFileBox->raise();
    for (const pPlaylistItem e : PlModel->TransferRows(all))
        Library.Add(*e);
    AddFileBox->hide();
    CancelAddFile->show();
    PlModel->EndLockedUpdate(false);
}

void TPlaylist::showTagEditor() {
    if (!TagEditor) {
        TEditTagsHost host;
        host.SelectedIndex = [this] { return PlModel->ItemIndex(); };
        host.RowCount = [this] { return PlModel->Count(); };
        host.ReturnPlItem = [this](int row) { return PlModel->ReturnPlItem(row); };
        host.ExtractZipTempFile = [this](pPlaylistItem e) { return ExtractZipTempFile(e); };
        host.ReadModuleTags = ReadModuleTagsThroughEngine;
        // The row shows what was just saved, without waiting for the entry to be played.
        host.TagsChanged = [this](pPlaylistItem e) {
            if (MDisplayTag) MDisplayTag->SpecificRetrieveInfos(e);
            lbPlaylist->viewport()->update();
        };
        // Whoever catches this window's messages catches the editor's too.
        if (OnShowMessage) host.ShowMessage = OnShowMessage;
        TagEditor = new TEditTags(std::move(host), this);
    }
    if (!TagEditor->isVisible()) placeTagEditor();
    TagEditor->DetectExtension();
    TagEditor->show();
    TagEditor->raise();
}

void TPlaylist::placeTagEditor() {
    // It opens over this window, where the user's eyes are, and whole on the monitor.
    if (!TagEditor->testAttribute(Qt::WA_Resized)) TagEditor->adjustSize();
    QRect r(QPoint(), TagEditor->size());
    r.moveCenter(frameGeometry().center());
    TagEditor->move(r.topLeft());
    KeepFormOnMonitor(TagEditor);
}

void TPlaylist::showMessage(const QString& text) {
    if (OnShowMessage)
        OnShowMessage(text);
    else
        QMessageBox::warning(this, windowTitle(), text);
}

// ---------------------------------------------------------------- face

void TPlaylist::SetDisplayFormat(int format) {
    DisplayFormatValue = format;
    lbPlaylist->RowPainter().DisplayFormat = format;
    UpdateDisplayChecked();
    lbPlaylist->viewport()->update();
}

void TPlaylist::UpdateDisplayChecked() {
    ShowFullPath1->setChecked(DisplayFormatValue == dfFullPath);
    ShowFilenames1->setChecked(DisplayFormatValue == dfFileName);
    ShowArtistTitle1->setChecked(DisplayFormatValue == dfArtistTitle);
}

void TPlaylist::SetTotalTimeSongs(int mode) {
    TotalTimeSongsValue = mode == cmTotalTime ? cmTotalTime : cmPosition;
    UpdateCounter();
}

void TPlaylist::UpdateCounter() {
    TotalSongLb->setText(CounterText(TotalTimeSongsValue, PlModel->ItemIndex(), PlModel->Count(),
                                     PlModel->PlaylistTotalSeconds()));
}

void TPlaylist::ShowSearchBox(bool value) {
    SearchShown = value;
    SearchEngine->setVisible(value);
    chbSearchPlaylist->setChecked(value);
    placeSearchPanel();
    if (isVisible() && value) {
        SearchBox->setFocus();
        PlSearch.BuildSearchResults(SearchBox->text(), *PlModel);
        applySearchView(PlSearch.ShowSearchResult(*PlModel, false));
    }
}

void TPlaylist::SearchBoxChange() {
    if (!SearchShown) return;
    applySearchView(PlSearch.SearchBoxChange(SearchBox->text(), *PlModel));
}

void TPlaylist::SearchNext() {
    applySearchView(PlSearch.Next(*PlModel));
}

void TPlaylist::SearchPrevious() {
    applySearchView(PlSearch.Previous(*PlModel));
}

void TPlaylist::applySearchView(const TSearchView& view) {
    if (view.TopRow >= 0) lbPlaylist->SetTopRow(view.TopRow);
    btnSearchPrevious->setEnabled(view.ButtonsEnabled);
    btnSearchNext->setEnabled(view.ButtonsEnabled);
    SearchCounter->setText(view.CounterText);
    lbPlaylist->viewport()->update();
}

void TPlaylist::placeSearchPanel() {
    if (!SearchEngine) return;
    SearchEngine->adjustSize();
    const QRect area = lbPlaylist->viewport()->geometry();
    SearchEngine->move(area.right() - SearchEngine->width() + 1,
                       area.bottom() - SearchEngine->height() + 1);
    SearchEngine->raise();
}

void TPlaylist::placeAddFileBox() {
    const QRect list = lbPlaylist->geometry();
    AddFileBox->adjustSize();
    AddFileBox->move(list.center() - QPoint(AddFileBox->width() / 2, AddFileBox->height() / 2));
}

void TPlaylist::popupAbove(QToolButton* button, QMenu* menu, int offset) {
    // The size with the skin's style applied, not the bare default.
    menu->ensurePolished();
    menu->adjustSize();
    const QSize size = menu->sizeHint();
    const int left = button->mapTo(this, QPoint(0, 0)).x();
    const int top = height() - size.height() + offset;
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    QScreen* screen = button->screen() ? button->screen() : QGuiApplication::primaryScreen();
    const QPoint at = PlaceMenuOnScreen(mapToGlobal(QPoint(left, top)), size, anchor,
                                        screen ? screen->availableGeometry() : QRect());
    menu->popup(at);
}

void TPlaylist::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && !Closed && !PlModel->SomethingInAction())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TPlaylist::dropEvent(QDropEvent* event) {
    if (event->mimeData()->hasUrls() && AddDroppedUrls(event->mimeData()->urls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TPlaylist::resizeEvent(QResizeEvent* event) {
    TSkinnedForm::resizeEvent(event);
    placeAddFileBox();
}

bool TPlaylist::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == lbPlaylist || (lbPlaylist && watched == lbPlaylist->viewport())) &&
        event->type() == QEvent::Resize)
        placeSearchPanel();
    if (watched == SearchBox && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        ShowSearchBox(false);
        lbPlaylist->setFocus();
        return true;
    }
    if (watched == TotalSongLb && event->type() == QEvent::MouseButtonRelease) {
        SetTotalTimeSongs(TotalTimeSongsValue == cmPosition ? cmTotalTime : cmPosition);
        return true;
    }
    return TSkinnedForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- closing

bool TPlaylist::FormCloseQuery() {
    // A second close (the window closed again at shutdown) must not save the emptied list.
    if (Closed) return true;
    Closed = true;
    CancelAdding();
    PlModel->StartLockedUpdate();
    if (TShuffle* job = PlModel->MShuffleThrd()) job->ExitThread();
    TimerCounter->stop();
    if (TagEditor) TagEditor->hide();

    TPlaylistSaver* saver = ShowPlaylistSaver();
    saver->SetLabel(LangText(SSavingPlaylist));
    PlModel->SaveDaPlaylist(AppDir + "Playlist.opl",
                            [saver](int percent) { saver->SetProgress(percent); });

    const int current = PlModel->Plindex();
    saver->SetLabel(LangText(SFlushingPlaylist));
    PlModel->FlushPlaylist([saver](int percent) {
        saver->SetProgress(percent);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });

    saveSettings(current);
    LogDebug("Closed Playlist");
    return true;
}
