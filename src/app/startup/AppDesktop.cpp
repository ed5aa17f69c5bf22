// The program on the desktop: the notification-area icon with its menu and balloons, and the
// position on the launcher. Part of TAppWindows' wiring.
#include "AppWindows.h"
#include "CommonRecords.h"
#include "LangConsts.h"
#include "LauncherEntry.h"
#include "MainWidgets.h"
#include "PlaybackTexts.h"
#include "TMain.h"
#include "TMediaLibrary.h"
#include "TMiniMain.h"
#include "TPlaylist.h"
#include "Transport.h"
#include "TrayIcon.h"
#include "USingleInst.h"
#include "Equalizer.h"
#include "TVisualizer.h"
#include "Lang.h"

#include <QSystemTrayIcon>

ORV_LANG(STrayHint, "Orvessa player");
ORV_LANG(STrayPrevious, "Previous");
ORV_LANG(STrayPlayPause, "Play/Pause");
ORV_LANG(STrayNext, "Next");
ORV_LANG(STrayResetLayout, "Reset window layout");
ORV_LANG(STrayQuit, "Quit");

QString TitleBalloonText(const QString& artist, const QString& title) {
    return LangText(SArtist) + ": " + artist + " - " + LangText(STitle) + ": " + title;
}

void TAppWindows::WireDesktop() {
    TMain* main = Main.get();
    TTransport* transport = Transport.get();
    if (!main) return;

    Tray = std::make_unique<TTrayIcon>(LangText(STrayHint), [main] {
        QWidget* front = ApplicationMainWindow() ? ApplicationMainWindow() : main;
        front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
        front->show();
        front->raise();
        front->activateWindow();
    });
    TTrayIcon* tray = Tray.get();
    tray->AddAction("TrayPrevious", LangText(STrayPrevious), [main] { main->PlayPrev(); });
    // As the taskbar's play button: start when nothing plays, else pause (or resume).
    tray->AddAction("TrayPlayPause", LangText(STrayPlayPause),
                    [transport] { transport->PlayPauseItem(); });
    tray->AddAction("TrayNext", LangText(STrayNext), [main] { main->PlayNext(); });
    tray->AddSeparator();
    tray->AddAction("TrayResetLayout", LangText(STrayResetLayout), [this] { ResetLayout(); });
    // The main window's close query decides (it refuses while a disc is written).
    tray->AddAction("TrayQuit", LangText(STrayQuit), [main] { main->close(); });
    tray->WatchWindows({main, MiniMain.get(), Playlist.get(), MediaLibrary.get(), Eq.get(),
                        Visualizer.get()});

    // The title balloon, when the options allow notifications.
    auto balloon = [tray](const TPlaylistItem* entry) {
        if (!entry || !tray->Notifications()) return;
        const QString text = TitleBalloonText(entry->Artist(), entry->Title());
        if (!ShowDesktopNotification(LangText(SApplicationName), text, 10000) && tray->Available())
            tray->Icon()->showMessage(LangText(SApplicationName), text,
                                      QSystemTrayIcon::Information, 10000);
    };
    QObject::connect(transport, &TTransport::Started, tray, balloon);
    QObject::connect(transport, &TTransport::TitleChanged, tray, balloon);

    // The launcher shows the progress bar's position while something plays.
    Launcher = std::make_unique<TLauncherEntry>();
    TLauncherEntry* launcher = Launcher.get();
    TSeekBar* bar = main->ProgressBar1;
    auto progress = [launcher, bar, transport] {
        const int64_t span = bar->Maximum64() - bar->Minimum64();
        launcher->SetProgress(span > 0 ? double(bar->Position64() - bar->Minimum64()) / double(span) : 0,
                              transport->IsActive() && bar->isEnabled());
    };
    QObject::connect(bar, &QProgressBar::valueChanged, tray, progress);
    QObject::connect(transport, &TTransport::PositionRange, tray, progress);
    QObject::connect(transport, &TTransport::Stopped, tray, progress);
}
