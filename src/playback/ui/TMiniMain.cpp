#include "TMiniMain.h"
#include "CommonProc.h"
#include "IniFile.h"
#include "LangConsts.h"
#include "MainSettings.h"
#include "PlaybackLang.h"
#include "WindowPlacement.h"

#include <QHBoxLayout>
#include <QToolButton>

TMiniMain::TMiniMain(std::function<void()> switchMode, std::function<void()> quit)
    : TSkinnedForm({"MiniMain",
                    LangText(SApplicationName),
                    {292, 69},
                    {292, 69},
                    {292, 69},
                    false,
                    false,
                    false,
                    "MiniMode",
                    {"*.SkinSection", "lbl_songTime.Caption"}}) {
    auto* row = new QHBoxLayout(Content());
    row->setContentsMargins(4, 2, 4, 2);
    btnMiniMode = new QToolButton(Content());
    btnMiniMode->setObjectName("btnMiniMode");
    btnMiniMode->setText("\u25A3");
    btnMiniMode->setToolTip(LangText(SStandardMode));
    connect(btnMiniMode, &QToolButton::clicked, this,
            [switchMode = std::move(switchMode)] {
                if (switchMode) switchMode();
            });
    spbtn_close = new QToolButton(Content());
    spbtn_close->setObjectName("spbtn_close");
    spbtn_close->setText("\u00D7");
    spbtn_close->setToolTip(LangText(SQuit));
    // Quit from the mini player: close it, then the main window (the shutdown).
    connect(spbtn_close, &QToolButton::clicked, this, [this, quit = std::move(quit)] {
        close();
        if (quit) quit();
    });
    row->addStretch();
    row->addWidget(btnMiniMode);
    row->addWidget(spbtn_close);
    move(ReadMiniPosition(ConfigIni(), ScreenSize(), size()));
}

bool TMiniMain::FormCloseQuery() {
    TIniFile ini = ConfigIni();
    WriteMiniPosition(ini, pos());
    LogDebug("Closed MiniMain");
    return true;
}
