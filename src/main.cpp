// The program's entry sequence and its exit.
#include "AddonLoader.h"
#include "FileNames.h"
#include "AddonRegistry.h"
#include "AppWindows.h"
#include "CommonProc.h"
#include "EngineTagReader.h"
#include "Equalizer.h"
#include "IniFile.h"
#include "LangConsts.h"
#include "SignalBridge.h"
#include "TDataModule1.h"
#include "TDebug.h"
#include "TMain.h"
#include "TMediaLibrary.h"
#include "TMiniMain.h"
#include "TOptions.h"
#include "TPlaylist.h"
#include "TSplashScreen.h"
#include "TVisualizer.h"
#include "Transport.h"
#include "USingleInst.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLockFile>
#include <QMessageBox>
#include <QScreen>

namespace {
// The "hm" switch shows the debug button; it is not a file to add.
bool isDebugSwitch(const QString& a) {
    return a == "-hm" || a == "--hm";
}

void centre(QWidget* w) {
    if (const QScreen* s = QGuiApplication::primaryScreen())
        w->move(s->geometry().center() - w->rect().center());
}

struct TLapTimer {
    QElapsedTimer start, lap;
    double Lap() {
        const double ms = double(lap.nsecsElapsed()) / 1e6;
        lap.restart();
        return ms;
    }
};

// A modal box needs a screen someone looks at: on the offscreen and minimal platforms
// (headless runs) the message goes to the log alone.
bool canShowDialogs() {
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

// Steps 5 to 10 of the start: the windows under the splash.
void createWindows(TAppWindows& w, TLapTimer& t, TSplashScreen*& splash,
                   const QStringList& params, bool debugSwitch) {
    w.Debug = std::make_unique<TDebug>();
    centre(w.Debug.get());
    LogLoadingTime("TDebug", t.Lap());

    InitCommon();
    LogLoadingTime("Filters & version", t.Lap());

    w.DataModule1 = std::make_unique<TDataModule1>();
    LogLoadingTime("TDataModule1", t.Lap());

    splash = new TSplashScreen;
    splash->show();
    LogLoadingTime("TSplashScreen", t.Lap());

    splash->UpdateInfos(LangText(SCreatePlayer), 10);
    w.Main = std::make_unique<TMain>(
        debugSwitch, *w.Transport,
        [](const QString& text) {
            if (canShowDialogs()) QMessageBox::critical(nullptr, LangText(SError), text);
        },
        w.DataModule1.get());
    LogLoadingTime("TMain", t.Lap());
    TMain* player = w.Main.get();
    w.MiniMain = std::make_unique<TMiniMain>(*player);
    LogLoadingTime("TMiniMain", t.Lap());

    splash->UpdateInfos(LangText(SCreatePlaylist), 20);
    // The media library comes later: the playlist reaches it through the owner.
    TPlaylistLibraryLink library;
    library.Busy = [&w] { return !w.MediaLibrary || w.MediaLibrary->SomethingInActionMedia(); };
    library.Add = [&w](const TPlaylistItem& e) {
        if (w.MediaLibrary) w.MediaLibrary->AddItemToListView(e);
    };
    w.Playlist = std::make_unique<TPlaylist>(params, w.Transport.get(), library);
    // Rows fill in their length and tags through the engine as they come into view.
    w.Playlist->SetTagReader(ReadTagsThroughEngine);
    LogLoadingTime("TPlaylist", t.Lap());

    splash->UpdateInfos(LangText(SCreateMediaLibrary), 35);
    w.MediaLibrary = std::make_unique<TMediaLibrary>();
    LogLoadingTime("TMediaLibrary", t.Lap());

    splash->UpdateInfos(LangText(SCreateEqualizer), 50);
    // The equalizer reaches the engine through its effect interface.
    w.Eq = std::make_unique<TEq>(*w.EqEffects);
    LogLoadingTime("TEq", t.Lap());

    splash->UpdateInfos(LangText(SCreateVisualizer), 60);
    w.Visualizer = std::make_unique<TVisualizer>();
    LogLoadingTime("TVisualizer", t.Lap());

    splash->UpdateInfos(LangText(SCreateOptions), 80);
    w.Options = std::make_unique<TOptions>();
    LogLoadingTime("TOptions", t.Lap());

    w.Wire();
    w.StartRemoteControls();
    splash->UpdateInfos(LangText(SFinalizingLaunch), 90);
    w.Main->SetMiniMode(ConfigIni().ReadBool("MiniGeneral", "MiniMode", false), true);
    // Saved places from another screen or scale may put windows off screen or over the
    // main window.
    w.KeepLayoutOnScreen();
    LogLoadingTime("Forms first-show paint", t.Lap());
}

void destroySplash(TLapTimer& t, TSplashScreen*& splash) {
    delete splash;
    splash = nullptr;
    LogLoadingTime("SplashForm cleanup", t.Lap());
    LogLoadingTime("Total", double(t.start.nsecsElapsed()) / 1e6);
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // A desktop logout or Ctrl+C closes the program the way its close button does. A signal
    // that comes while the windows are still being built is kept until they are.
    TSignalBridge signalBridge;
    bool started = false, closeRequested = false;
    std::unique_ptr<TAppWindows> windows;
    QObject::connect(&signalBridge, &TSignalBridge::TerminationRequested, [&](int sig) {
        LogDebug(QString("Signal %1: closing").arg(sig));
        if (started && windows && windows->Main)
            windows->Main->close();
        else
            closeRequested = true;
    });
    RegisterInstanceClass([] { return std::make_unique<TMySingleInst>(); });
    // The add-on modules load with the program's modules, before anything else runs.
    LoadAddons();

    QStringList params;
    bool debugSwitch = false;
    // Arguments as the bytes they are: a file name that is not UTF-8 must still open.
    for (int i = 1; i < argc; ++i) {
        const QString a = FileNameFromBytes(argv[i]);
        if (isDebugSwitch(a))
            debugSwitch = true;
        else
            params << a;
    }

    // 1. A running instance takes our parameters: end silently.
    if (!SingleInstance().CanStartApp(params)) return 0;
    // 2. The "Orvessa" mutex: a lock file held for the life of the process.
    QLockFile mutex(SingleInstance().LockPath());
    mutex.setStaleLockTime(0); // a dead owner's lock is taken over, never aged out
    if (SingleInstance().LockPath().isEmpty() || !mutex.tryLock(0)) return 0;

    // 3.
    TLapTimer t;
    t.start.start();
    t.lap.start();
    QApplication::setApplicationName("Orvessa");
    QApplication::setApplicationDisplayName("Orvessa");

    // 4. Required add-ons.
    const QString missing = RequiredAddonsMessage();
    if (!missing.isEmpty()) {
        const QString& text = missing;
        LogDebug(text.trimmed());
        QMessageBox box(QMessageBox::Critical, LangText(SError), text, QMessageBox::Ok);
        centre(&box);
        if (canShowDialogs()) box.exec();
        return 1;
    }

    windows = std::make_unique<TAppWindows>([&windows](const QString& text) {
        QMessageBox::information(windows ? windows->Main.get() : nullptr, QString(), text);
    });
    TSplashScreen* splash = nullptr;
    try {
        createWindows(*windows, t, splash, params, debugSwitch);
    } catch (...) {
        destroySplash(t, splash);
        throw;
    }
    destroySplash(t, splash);

    // The engine could not start: its message was shown; end without the shutdown sequence
    // (nothing is saved).
    if (windows->Main->EngineFailed) {
        windows.reset();
        UnloadAddons();
        FreeSingleInstance();
        return 0;
    }
    started = true;
    if (closeRequested)
        QMetaObject::invokeMethod(windows->Main.get(), &QWidget::close, Qt::QueuedConnection);

    const int code = app.exec();
    windows.reset();
    UnloadAddons();
    FreeSingleInstance();
    return code;
}
