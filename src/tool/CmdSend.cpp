// Hands a command line or an action code to the running player.
#include "CommonProc.h"
#include "FileNames.h"
#include "SafeFile.h"
#include "ToolCommand.h"
#include "USingleInst.h"

#include <QJsonObject>
#include <QLocalSocket>

static TToolCommand
    sendCommand("send", "send [--action CODE] [ARG...]", [](const QStringList& given) {
        QStringList args = given;
        QString action;
        const bool isAction = TakeOption(args, "--action", &action);
        if (isAction && !args.isEmpty())
            return UsageError("send takes either --action CODE or arguments");
        if (given.contains("--action") && !isAction) return UsageError("--action needs a code");
        AppDir = ComputeAppDir();
        TMySingleInst instance;
        bool ok;
        if (isAction) {
            ok = instance.SendActionToRunning(action);
        } else {
            // Relative file names mean files here, not in the player's folder.
            QStringList params;
            for (const QString& a : args)
                params << (PathKindOf(a) != TPathKind::Missing ? AbsoluteFileName(a) : a);
            if (!instance.FindRunningInstance()) return Fail("the player is not running");
            // Exactly what a second start does: the parameters, then the restore request.
            ok = !instance.CanStartApp(params);
        }
        if (!ok) return Fail("the player did not accept the message");
        PrintJson(QJsonObject{{"sent", true}});
        return 0;
    });
