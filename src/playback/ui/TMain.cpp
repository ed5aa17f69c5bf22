#include "TMain.h"
#include "AppWindows.h"
#include "CommonProc.h"
#include "IniFile.h"
#include "LangConsts.h"
#include "MediaControlNotifier.h"
#include "PlaybackLang.h"
#include "TDebug.h"
#include "Equalizer.h"
#include "TMediaLibrary.h"
#include "TMiniMain.h"
#include "TOptions.h"
#include "TPlaylist.h"
#include "TVisualizer.h"
#include "USingleInst.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>
#include <QVBoxLayout>

static QToolButton* makeButton(QWidget* parent, const char* name, const QString& text,
                               const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

TMain::TMain(bool showDebugButton)
    : TSkinnedForm({"Main",
                    LangText(SApplicationName),
                    {400, 170},
                    {400, 170},
                    {480, 560},
                    false,
                    true,
                    false}) {
    // Title-bar buttons.
    auto* top = static_cast<QHBoxLayout*>(TopPanel()->layout());
    btnMiniMode = makeButton(TopPanel(), "btnMiniMode", "\u25AD", LangText(SMiniMode));
    spbtn_minmize = makeButton(TopPanel(), "spbtn_minmize", "_", LangText(SMinimize));
    spbtn_close = makeButton(TopPanel(), "spbtn_close", "\u00D7", LangText(SQuit));
    top->addWidget(btnMiniMode);
    top->addWidget(spbtn_minmize);
    top->addWidget(spbtn_close);
    connect(btnMiniMode, &QToolButton::clicked, this,
            [this] { SetMiniMode(!IsMiniMode(), false); });
    connect(spbtn_minmize, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(spbtn_close, &QToolButton::clicked, this, &QWidget::close);

    auto* layout = new QVBoxLayout(Content());
    layout->setContentsMargins(6, 4, 6, 4);
    lblInfos = new QLabel(Content());
    lblInfos->setObjectName("lblInfos");
    layout->addWidget(lblInfos, 1);
    auto* row = new QHBoxLayout;
    EqShowBtn = makeButton(Content(), "EqShowBtn", "EQ", LangText(SShowEqualizer));
    PlShowBtn = makeButton(Content(), "PlShowBtn", "PL", LangText(SShowPlaylist));
    VisShowBtn = makeButton(Content(), "VisShowBtn", "VIS", LangText(SShowVisualizer));
    LibShowBtn = makeButton(Content(), "LibShowBtn", "LIB", LangText(SShowMediaLibrary));
    btnOptions = makeButton(Content(), "btnOptions", "OPT", LangText(SShowOptions));
    btnDebug = makeButton(Content(), "btnDebug", "DBG", LangText(SShowDebug));
    btnDebug->setVisible(showDebugButton);
    for (QToolButton* b : {EqShowBtn, PlShowBtn, VisShowBtn, LibShowBtn, btnOptions, btnDebug})
        row->addWidget(b);
    row->addStretch();
    layout->addLayout(row);
    // The show buttons do nothing in mini mode.
    connect(EqShowBtn, &QToolButton::clicked, this, [this] { toggleWindow(::Eq); });
    connect(PlShowBtn, &QToolButton::clicked, this, [this] { toggleWindow(::Playlist); });
    connect(VisShowBtn, &QToolButton::clicked, this, [this] { toggleWindow(::Visualizer); });
    connect(LibShowBtn, &QToolButton::clicked, this, [this] { toggleWindow(::MediaLibrary); });
    connect(btnOptions, &QToolButton::clicked, this, [this] { toggleWindow(::Options); });
    connect(btnDebug, &QToolButton::clicked, this, [this] { toggleWindow(::Debug); });

    const TIniFile ini = ConfigIni();
    Settings.Load(ini, ScreenSize(), size());
    move(Settings.Left, Settings.Top);

    SingleInstance().fOnProcessActions = [this](const QString& a) { ProcessAction(a); };
    SingleInstance().CreateParams(this);

    QElapsedTimer timer;
    timer.start();
    ::MiniMain = new TMiniMain;
    miniCreationMs_ = double(timer.nsecsElapsed()) / 1e6;
}

TMain::~TMain() = default;

void TMain::toggleWindow(QWidget* w) {
    if (!w || IsMiniMode()) return;
    w->setVisible(!w->isVisible());
    if (w->isVisible()) w->raise();
}

void TMain::ProcessAction(const QString& action) {
    LogDebug("Action received: " + action);
}

void TMain::SetMiniMode(bool value, bool startup) {
    TIniFile ini = ConfigIni();
    if (value && !startup)
        WriteWindowVisibility(ini,
                              {::Eq && ::Eq->isVisible(), ::Playlist && ::Playlist->isVisible(),
                               ::Visualizer && ::Visualizer->isVisible(),
                               ::MediaLibrary && ::MediaLibrary->isVisible()});
    Settings.IsMiniMode = value;
    const TWindowVisibility v =
        value ? TWindowVisibility{false, false, false, false} : ReadWindowVisibility(ini);
    SetApplicationMainWindow(value ? static_cast<QWidget*>(::MiniMain) : this);
    if (!value && ::MiniMain) ::MiniMain->hide();
    setVisible(!value);
    if (::Eq) ::Eq->setVisible(v.Eq);
    if (::Playlist) ::Playlist->setVisible(v.Playlist);
    if (::Visualizer) ::Visualizer->setVisible(v.Visualizer);
    if (::MediaLibrary) ::MediaLibrary->setVisible(v.MediaLibrary);
    if (value && ::MiniMain) ::MiniMain->show();
}

bool TMain::FormCloseQuery() {
    if (::MediaLibrary && ::MediaLibrary->IsBurning()) {
        CloseRefusedWhileBurning = true;
        QMessageBox::information(this, LangText(SApplicationName),
                                 LangText(SCantCloseWhileBurning));
        return false;
    }
    LogDebug("Shutdown: saving the main window's settings");
    Settings.Top = y();
    Settings.Left = x();
    TIniFile ini = ConfigIni();
    SaveMainSettings(ini, Settings, isVisible(),
                     {::Eq && ::Eq->isVisible(), ::Playlist && ::Playlist->isVisible(),
                      ::Visualizer && ::Visualizer->isVisible(),
                      ::MediaLibrary && ::MediaLibrary->isVisible()});

    for (QWidget* w : std::initializer_list<QWidget*>{
             this, ::MiniMain, ::Eq, ::Playlist, ::Visualizer, ::MediaLibrary, ::Options, ::Debug})
        if (w) w->hide();
    // Each window saves its own state in its close query.
    for (QWidget* w : std::initializer_list<QWidget*>{::MiniMain, ::Eq, ::Visualizer, ::Options,
                                                      ::Playlist, ::MediaLibrary})
        if (w) w->close();
    LogDebug("Shutdown: windows closed");
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

// The transport comes with the engine; until then these only report what they were asked.
void TMain::PlayItem() { LogDebug("PlayItem"); }
void TMain::PauseItem() { LogDebug("PauseItem"); }
void TMain::UnpauseItem() { LogDebug("UnpauseItem"); }
void TMain::StopItem() { LogDebug("StopItem"); }
void TMain::PlayNext() { LogDebug("PlayNext"); }
void TMain::PlayPrev() { LogDebug("PlayPrev"); }
void TMain::RenderMyItem(pPlaylistItem Item) {
    if (Item)
        LogDebug("RenderMyItem " + Item->fFilename);
}
void TMain::RepeatIt(bool value) { Settings.Repeat = value; }
void TMain::ShuffleIt(bool value) { Settings.Random = value; }
void TMain::SetMuted(bool value) { Settings.Mute = value; }
void TMain::SendInteger(const QString& myValue) { TMediaControlNotifier::instance().Send(myValue); }
