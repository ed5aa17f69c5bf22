#pragma once
// The player's main window in a test: a private data folder, the add-on modules, the engine on
// the chosen device, and everything taken down again in the right order.
#include "AddonLoader.h"
#include "AppWindows.h"
#include "CommonProc.h"
#include "Equalizer.h"
#include "IniFile.h"
#include "TMain.h"
#include "TMiniMain.h"

#include <QApplication>
#include <functional>

// The widget application, made once per test program.
inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "orvessa_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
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
        Main = new TMain(false);
    }
    ~TMainWindowHarness() {
        if (Main) Main->StopItem();
        delete Eq;
        Eq = nullptr;
        delete MiniMain;
        MiniMain = nullptr;
        delete Main;
        Main = nullptr;
        UnloadAddons();
        qunsetenv("ORVESSA_HOME");
    }
    bool EngineStarted() const { return Main && !Main->EngineFailed; }
};
