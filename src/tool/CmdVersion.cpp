/*
 * Registers the "version" command, which refuses any argument with a usage error and otherwise
 * prints the build's major.minor.patch as a one-key JSON object.
 */
#include "CommonProc.h"
#include "ToolCommand.h"

#include <QJsonObject>

static TToolCommand version("version", "version", [](const QStringList& args) {
    if (!args.isEmpty()) return UsageError("version takes no arguments");
    PrintJson(QJsonObject{{"version", QString("%1.%2.%3")
                                          .arg(ORVESSA_VERSION_MAJOR)
                                          .arg(ORVESSA_VERSION_MINOR)
                                          .arg(ORVESSA_VERSION_PATCH)}});
    return 0;
});
