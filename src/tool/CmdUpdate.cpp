// The update check without the dialog.
#include "AppPaths.h"
#include "ToolCommand.h"
#include "UpdateCheck.h"

#include <QEventLoop>
#include <QJsonObject>

// Reads the stored update settings, lets --url replace the address in that in-memory copy, then
// runs the check to completion in a local event loop.
static TToolCommand updateCheck("update-check", "update-check [--url URL]", [](const QStringList& given) {
    QStringList args = given;
    AppDir = ComputeAppDir();
    TUpdateSettings settings = TUpdateSettings::Read();
    QString url;
    // Checking contains first tells a bare --url without an address apart from no --url at all.
    if (args.contains("--url") && !TakeOption(args, "--url", &url)) return UsageError("--url needs an address");
    if (!args.isEmpty()) return UsageError("update-check takes only --url URL");
    if (!url.isEmpty()) settings.Address = url;

    TUpdateCheck check;
    QString caError;
    // An extra CA file named in the settings must load before the check starts, or the command
    // fails with its error.
    if (!settings.ExtraCaFile.isEmpty() && !check.LoadExtraCaFile(settings.ExtraCaFile, &caError))
        return Fail(caError);
    TUpdateResult result;
    QEventLoop loop;
    // Connected before Start, so a Finished sent any time after Start reaches the handler that
    // stores the result and ends the loop.
    QObject::connect(&check, &TUpdateCheck::Finished, &loop, [&](const TUpdateResult& r) {
        result = r;
        loop.quit();
    });
    check.Start(settings.Address);
    loop.exec();
    // The JSON is printed even when the check failed, and the exit status then comes from Fail.
    const bool failed = result.Status == TUpdateResult::TStatus::Failed;
    PrintJson(QJsonObject{{"current", result.Current},
                          {"latest", result.Latest},
                          {"newer", result.Status == TUpdateResult::TStatus::Newer},
                          {"download", result.Download},
                          {"changelog_bytes", double(result.ChangelogBytes)},
                          {"error", result.Error}});
    // The JSON says what is known; the reason goes to standard error as every failure does.
    return failed ? Fail("could not check for updates: " + result.Error) : 0;
});
