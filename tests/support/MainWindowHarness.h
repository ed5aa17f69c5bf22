#pragma once
// The player's main window in a test: a private data folder, the add-on modules, the engine on
// the chosen device, the transport it shows, and the codes and messages they give. Members go
// in reverse order of declaration, which is the order the program needs.
#include "AddonLoader.h"
#include "AppWindows.h"
#include "CommonProc.h"
#include "EngineEqEffects.h"
#include "Equalizer.h"
#include "IniFile.h"
#include "MediaControlNotifier.h"
#include "TMain.h"
#include "Transport.h"

#include <QApplication>
#include <QStringList>
#include <functional>
#include <memory>

// The widget application, made once per test program.
inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "orvessa_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// A tagged playlist entry for a fixture file ("Artist" - "Title").
inline TPlaylistItem TestEntry(const QString& file, int seconds) {
    TPlaylistItem e;
    e.SetFilename(file);
    e.SetExtension(LowerExt(file));
    e.SetArtist("Artist");
    e.SetTitle("Title");
    e.fSongLenght = seconds;
    e.fHaveTag = true;
    return e;
}

class TMainWindowHarness {
public:
    // device: 0 the null device, 1 the sound server's default sink. configure writes further
    // settings before the window reads them.
    TMainWindowHarness(const QString& home, int device,
                       const std::function<void(TIniFile&)>& configure = {}) {
        EnsureApplication();
        qputenv("ORVESSA_HOME", home.toUtf8());
        InitCommon();
        LoadAddons();
        TIniFile ini = ConfigIni();
        ini.WriteInteger("Playback", "SelectedOutput", device);
        if (configure) configure(ini);
        Transport = std::make_unique<TTransport>([this](const QString& t) { Messages << t; });
        Main = std::make_unique<TMain>(false, *Transport,
                                       [this](const QString& t) { Messages << t; });
        // What reaches the desktop's media controls, through the window as in the program.
        QObject::connect(&TMediaControlNotifier::instance(), &TMediaControlNotifier::Sent,
                         &Listener, [this](const QString& code) { Codes << code; });
    }
    ~TMainWindowHarness() {
        if (Main) Main->StopItem();
        Eq.reset();
        Main.reset();
        UnloadAddons();
        qunsetenv("ORVESSA_HOME");
    }
    bool EngineStarted() const { return Main && !Main->EngineFailed; }

    // The equalizer window on the transport's channel, wired as the program wires it.
    TEq& AttachEq() {
        TTransport* transport = Transport.get();
        EqEffects =
            std::make_unique<TEngineEqEffects>([transport] { return transport->Channel(); });
        Eq = std::make_unique<TEq>(*EqEffects);
        ConnectEqualizer(*Transport, *Eq);
        return *Eq;
    }

    QStringList Codes;    // media-control codes, oldest first
    QStringList Messages; // message boxes the program would have shown
    QObject Listener;
    std::unique_ptr<TTransport> Transport;
    std::unique_ptr<TEngineEqEffects> EqEffects;
    std::unique_ptr<TMain> Main;
    std::unique_ptr<TEq> Eq;
};
