#include "TOptions.h"
#include "CommonProc.h"

#include <QGuiApplication>
#include <QScreen>

TOptions::TOptions()
    : TSkinnedForm({"Options", "Options", {410, 286}, {410, 286}, {}, true, true, true}) {
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

bool TOptions::FormCloseQuery() {
    LogDebug("Closed Options");
    return true;
}
