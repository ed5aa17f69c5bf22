// The Extensions page without the window: the state of the forty extensions for this user,
// and Associate for some of them.
#include "Associations.h"
#include "ToolCommand.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

namespace {
// Both commands build this afresh for each run and hand it straight to a TAssociations.
TAssocEnv toolEnv() {
    // The entry starts the player that sits beside this tool.
    return TAssocEnv::FromSystem(QCoreApplication::applicationDirPath() + "/orvessa");
}

// An empty filter keeps every state. Otherwise only the named extensions are kept, in the order
// States() gives them rather than the filter's order.
QJsonArray statesOf(const TAssociations& assoc, const QStringList& only) {
    QJsonArray list;
    for (const TAssocState& s : assoc.States())
        if (only.isEmpty() || only.contains(s.ext))
            list.append(QJsonObject{{"ext", s.ext}, {"mime", s.mime}, {"ours", s.ours}});
    return list;
}
} // namespace

static TToolCommand associations("associations", "associations", [](const QStringList& args) {
    // Any argument at all is a usage error. The empty filter then prints the state of every
    // extension.
    if (!args.isEmpty()) return UsageError("associations takes no arguments");
    PrintJson(statesOf(TAssociations(toolEnv()), {}));
    return 0;
});

static TToolCommand associate(
    "associate", "associate [--remove] [--icon N] EXT...", [](const QStringList& given) {
        QStringList args = given;
        // The flag is taken out first, so that only options and extensions remain in args.
        const bool remove = TakeFlag(args, "--remove");
        QString iconText = "0";
        // Without --icon the icon stays 0. A --icon that TakeOption cannot take is a usage error.
        if (args.contains("--icon") && !TakeOption(args, "--icon", &iconText))
            return UsageError("--icon needs a number from 0 to 3");
        bool ok = false;
        const int icon = iconText.toInt(&ok);
        if (!ok || icon < 0 || icon >= kAssociationIconCount)
            return UsageError("--icon needs a number from 0 to 3");
        if (args.isEmpty()) return UsageError("associate needs at least one extension");
        QStringList exts;
        // The first unknown extension stops the command before anything is applied. The stored
        // spelling e->ext is kept, not the argument's.
        for (const QString& a : args) {
            const TAssocExtension* e = FindAssociationExtension(a);
            if (!e) return UsageError("not an offered extension: " + a);
            exts << e->ext;
        }
        TAssociations assoc(toolEnv());
        // The list goes either to the add side or to the remove side, and the other side is empty.
        // On failure the collected errors are joined with "; ".
        if (!assoc.Apply(remove ? QStringList() : exts, remove ? exts : QStringList(), icon))
            return Fail(assoc.Errors().join("; "));
        PrintJson(statesOf(assoc, exts));
        return 0;
    });
