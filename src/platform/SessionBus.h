#pragma once
// Whether a session bus is configured. Without one, libdbus would try to start a bus of its
// own (autolaunch); the player rather runs without the bus's services.

#include <QFileInfo>
#include <QString>
#include <QtGlobal>

inline bool SessionBusConfigured() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + "/bus");
}
