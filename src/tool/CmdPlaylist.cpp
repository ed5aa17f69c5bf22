// playlist show FILE / playlist convert IN OUT: the playlist formats from the command line.
#include "CommonProc.h"
#include "PlaylistModel.h"
#include "ToolCommand.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {

QJsonObject entryJson(const TPlaylistItem& e) {
    return QJsonObject{{"fArtist", e.fArtist},
                       {"fTitle", e.fTitle},
                       {"fAlbum", e.fAlbum},
                       {"fGenre", e.fGenre},
                       {"fYear", e.fYear},
                       {"fTrack", e.fTrack},
                       {"fFilename", e.fFilename},
                       {"fExtension", e.fExtension},
                       {"fSongLenght", e.fSongLenght},
                       {"fSize", e.fSize},
                       {"fDate", e.fDate},
                       {"fIsZip", e.fIsZip},
                       {"fHaveTag", e.fHaveTag},
                       {"fShufflePlayed", e.fShufflePlayed}};
}

bool knownFormat(const QString& file) {
    return IsPlaylistFile(file);
}

// Reads a playlist as the playlist window does (bare M3U paths become rows of their own).
// Returns an error text, empty on success.
QString load(const QString& file, TPlaylistModel& model) {
    if (!knownFormat(file))
        return QString("\"%1\" is not a playlist (.opl, .pls or .m3u)").arg(file);
    if (!QFileInfo(file).isFile()) return QString("\"%1\" does not exist").arg(file);
    model.StartLockedUpdate();
    const TPlaylistIOResult r = model.OpenDaPlaylist(file);
    model.EndLockedUpdate(false);
    if (!r.Ok()) return QString("%1: %2").arg(file, r.Message);
    return {};
}

TToolCommand show("playlist show", "playlist show FILE", [](const QStringList& args) {
    if (args.size() != 1) return UsageError("playlist show takes one playlist file");
    InitCommon();
    TPlaylistModel model;
    if (const QString error = load(args[0], model); !error.isEmpty()) return Fail(error);
    QJsonArray entries;
    for (const TPlaylistItem* e : model.Items())
        entries.append(entryJson(*e));
    PrintJson(entries);
    return 0;
});

TToolCommand convert("playlist convert", "playlist convert IN OUT", [](const QStringList& args) {
    if (args.size() != 2)
        return UsageError("playlist convert takes an input and an output playlist file");
    InitCommon();
    if (!knownFormat(args[1]))
        return Fail(QString("\"%1\" is not a playlist (.opl, .pls or .m3u)").arg(args[1]));
    TPlaylistModel model;
    if (const QString error = load(args[0], model); !error.isEmpty()) return Fail(error);
    QString shown;
    model.SetMessageHook([&](const QString& text) { shown = text; });
    const TPlaylistIOResult r = model.SaveDaPlaylist(args[1]);
    if (!r.Ok()) return Fail(QString("%1: %2").arg(args[1], shown.isEmpty() ? r.Message : shown));
    PrintJson(QJsonObject{{"input", args[0]}, {"output", args[1]}, {"entries", model.Count()}});
    return 0;
});

} // namespace
