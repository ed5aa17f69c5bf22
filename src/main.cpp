// The program's entry sequence and its exit.
#include "AddonLoader.h"
#include "AddonRegistry.h"
#include "AppWindows.h"
#include "CommonProc.h"
#include "EngineEqEffects.h"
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

// Steps 5 to 10 of the start: the windows under the splash.
void createWindows(TLapTimer& t, TSplashScreen*& splash, const QStringList& params,
                   bool debugSwitch) {
    Debug = new TDebug;
    centre(Debug);
    LogLoadingTime("TDebug", t.Lap());

    InitCommon();
    LogLoadingTime("Filters & version", t.Lap());

    DataModule1 = new TDataModule1;
    LogLoadingTime("TDataModule1", t.Lap());

    splash = new TSplashScreen;
    splash->show();
    LogLoadingTime("TSplashScreen", t.Lap());

    splash->UpdateInfos(LangText(SCreatePlayer), 10);
    Main = new TMain(debugSwitch);
    const double mainMs = t.Lap();
    LogLoadingTime("TMain", mainMs - Main->MiniMainCreationMs());
    LogLoadingTime("TMiniMain", Main->MiniMainCreationMs());

    splash->UpdateInfos(LangText(SCreatePlaylist), 20);
    Playlist = new TPlaylist(params);
    // Rows fill in their length and tags through the engine as they come into view.
    Playlist->SetTagReader(ReadTagsThroughEngine);
    LogLoadingTime("TPlaylist", t.Lap());

    splash->UpdateInfos(LangText(SCreateMediaLibrary), 35);
    MediaLibrary = new TMediaLibrary;
    LogLoadingTime("TMediaLibrary", t.Lap());

    splash->UpdateInfos(LangText(SCreateEqualizer), 50);
    // The equalizer reaches the engine through its effect interface.
    static TEngineEqEffects engineEffects;
    Eq = new TEq(engineEffects);
    LogLoadingTime("TEq", t.Lap());

    splash->UpdateInfos(LangText(SCreateVisualizer), 60);
    Visualizer = new TVisualizer;
    LogLoadingTime("TVisualizer", t.Lap());

    splash->UpdateInfos(LangText(SCreateOptions), 80);
    Options = new TOptions;
    LogLoadingTime("TOptions", t.Lap());

    splash->UpdateInfos(LangText(SFinalizingLaunch), 90);
    Main->SetMiniMode(ConfigIni().ReadBool("MiniGeneral", "MiniMode", false), true);
    LogLoadingTime("Forms first-show paint", t.Lap());
}

void destroySplash(TLapTimer& t, TSplashScreen*& splash) {
    delete splash;
    splash = nullptr;
    LogLoadingTime("SplashForm cleanup", t.Lap());
    LogLoadingTime("Total", double(t.start.nsecsElapsed()) / 1e6);
}

void destroyWindows() {
    for (QWidget* w : std::initializer_list<QWidget*>{Options, Visualizer, Eq, MediaLibrary,
                                                      Playlist, MiniMain, Main, Debug})
        delete w;
    Options = nullptr;
    Visualizer = nullptr;
    Eq = nullptr;
    MediaLibrary = nullptr;
    Playlist = nullptr;
    MiniMain = nullptr;
    Main = nullptr;
    Debug = nullptr;
    delete DataModule1;
    DataModule1 = nullptr;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // A desktop logout or Ctrl+C closes the program the way its close button does. A signal
    // that comes while the windows are still being built is kept until they are.
    TSignalBridge signalBridge;
    bool started = false, closeRequested = false;
    QObject::connect(&signalBridge, &TSignalBridge::TerminationRequested, [&](int sig) {
        LogDebug(QString("Signal %1: closing").arg(sig));
        if (started && Main)
            Main->close();
        else
            closeRequested = true;
    });
    RegisterInstanceClass([] { return std::make_unique<TMySingleInst>(); });
    // The add-on modules load with the program's modules, before anything else runs.
    LoadAddons();

    QStringList params;
    bool debugSwitch = false;
    for (const QString& a : app.arguments().mid(1)) {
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
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != "offscreen") box.exec();
        return 1;
    }

    TSplashScreen* splash = nullptr;
    try {
        createWindows(t, splash, params, debugSwitch);
    } catch (...) {
        destroySplash(t, splash);
        throw;
    }
    destroySplash(t, splash);

    // The engine could not start: its message was shown; end without the shutdown sequence
    // (nothing is saved).
    if (Main->EngineFailed) {
        destroyWindows();
        UnloadAddons();
        FreeSingleInstance();
        return 0;
    }
    started = true;
    if (closeRequested) QMetaObject::invokeMethod(Main, &QWidget::close, Qt::QueuedConnection);

    const int code = app.exec();
    destroyWindows();
    UnloadAddons();
    FreeSingleInstance();
    return code;
}
