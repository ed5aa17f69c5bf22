// orvessa-tool cd FILE.cue: the tracks, their lengths and the CD-TEXT of a disc image,
// read through the CD add-on as the media library reads a drive.

#include "AddonLoader.h"
#include "FileNames.h"
#include "SafeFile.h"
#include "ToolCommand.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cstring>

static TToolCommand cd("cd", "cd FILE.cue", [](const QStringList& args) {
    if (args.size() != 1) return UsageError("cd needs one cue file");
    // By its bytes: an image whose name is not UTF-8 is still found and handed on.
    if (PathKindOf(args[0]) != TPathKind::Regular) return Fail("File not found: " + args[0]);
    const QString path = AbsoluteFileName(args[0]);
    if (path.contains(':')) return Fail("The path must not contain ':'");
    // The image becomes the add-on's only drive.
    qputenv("ORVESSA_CD_DRIVES", FileNameBytes(path));
    LoadAddons();
    if (!CdAvailable || !Addon.CD_GetTrackLength || !Addon.CD_GetID)
        return Fail("The CD add-on is not available");
    const uint32_t count = Addon.CD_GetTracks(0);
    if (count == uint32_t(-1)) return Fail("No audio disc: " + args[0]);
    QJsonObject text;
    if (const char* t = Addon.CD_GetID(0, 4))
        for (const char* p = t; *p; p += std::strlen(p) + 1) {
            const QString entry = QString::fromUtf8(p);
            const int eq = entry.indexOf('=');
            if (eq > 0) text[entry.left(eq)] = entry.mid(eq + 1);
        }
    QJsonArray tracks;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t bytes = Addon.CD_GetTrackLength(0, i);
        QJsonObject t{{"track", int(i + 1)}, {"audio", bytes != uint32_t(-1)}};
        if (bytes != uint32_t(-1)) {
            t["bytes"] = double(bytes);
            t["seconds"] = bytes / 176400.0;
        }
        const QString title = QString("TITLE%1").arg(i + 1);
        if (text.contains(title)) t["title"] = text[title];
        tracks.append(t);
    }
    PrintJson(QJsonObject{{"file", path}, {"tracks", tracks}, {"cdtext", text}});
    return 0;
});
