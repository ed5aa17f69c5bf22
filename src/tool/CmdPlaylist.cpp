// playlist show FILE / playlist convert IN OUT: the playlist formats from the command line.
// Both stream: an entry is printed or written as soon as it is read, so a list of millions
// of entries never sits in memory as rows or as one JSON document.
#include "ArchiveEntries.h"
#include "CommonProc.h"
#include "EntryNames.h"
#include "FileNames.h"
#include "PlaylistIO.h"
#include "PlaylistLang.h"
#include "SafeFile.h"
#include "ToolCommand.h"

#include <QJsonObject>
#include <cstdio>
#include <functional>

namespace {

// One entry as a JSON object, appended to out. Written by hand: a million entries through
// QJsonDocument cost more than reading the playlist itself.
void appendJsonString(QByteArray& out, const QString& text) {
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto u = uchar(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            const char esc[] = {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 15]};
            out.append(esc, 6);
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendEntryJson(QByteArray& out, const TPlaylistItem& e) {
    const auto text = [&](const char* key, const QString& value, bool first = false) {
        out += first ? "{\"" : ", \"";
        out += key;
        out += "\": ";
        appendJsonString(out, value);
    };
    const auto number = [&](const char* key, int32_t value) {
        out += ", \"";
        out += key;
        out += "\": ";
        out += QByteArray::number(value);
    };
    const auto flag = [&](const char* key, bool value) {
        out += ", \"";
        out += key;
        out += value ? "\": true" : "\": false";
    };
    text("fArtist", e.Artist(), true);
    text("fTitle", e.Title());
    text("fAlbum", e.Album());
    text("fGenre", e.Genre());
    text("fYear", e.Year());
    text("fTrack", e.Track());
    text("fFilename", DisplayFileName(e.Filename()));
    if (HasEscapedBytes(e.Filename())) text("fFilename_bytes", FileNameBytesText(e.Filename()));
    text("fExtension", e.Extension());
    number("fSongLenght", e.fSongLenght);
    number("fSize", e.fSize);
    number("fDate", e.fDate);
    flag("fIsZip", e.fIsZip);
    flag("fHaveTag", e.fHaveTag);
    flag("fShufflePlayed", e.fShufflePlayed);
    out += '}';
}

bool knownFormat(const QString& file) {
    return IsPlaylistFile(file);
}

using TRowFunc = std::function<void(const TPlaylistItem&)>;

// A file the playlist window would add by name (a bare M3U line): an archive becomes its
// accepted members, anything else a row named after the file.
void addFileRows(const QString& name, int32_t size, int32_t date, bool isZip, const TRowFunc& row) {
    if (IsArchiveFile(name)) {
        std::vector<TArchiveMember> members;
        if (!ListArchiveMembers(name, &members)) return;
        for (const TArchiveMember& m : members)
            if (IsAcceptedArchiveMember(m.Name))
                addFileRows(name + "/" + m.Name, int32_t(uint32_t(uint64_t(m.Size) & 0xFFFFFFFFu)),
                            m.Date, true, row);
        return;
    }
    TPlaylistItem e;
    QString artist, title;
    ArtistTitleFromPath(name, &artist, &title);
    e.SetArtist(artist);
    e.SetTitle(title);
    e.SetFilename(name);
    e.SetExtension(LowerExt(name));
    e.fSize = size;
    e.fDate = date;
    e.fIsZip = isZip;
    row(e);
}

// Reads a playlist as the playlist window does, handing each row over as it comes.
// Returns an error text, empty on success.
QString readRows(const QString& file, const TRowFunc& row) {
    if (!knownFormat(file))
        return QString("\"%1\" is not a playlist (.opl, .pls or .m3u)").arg(file);
    const TPathKind kind = PathKindOf(file);
    if (kind == TPathKind::Missing) return QString("\"%1\" does not exist").arg(file);
    if (kind != TPathKind::Regular) return QString("\"%1\" is %2").arg(file, PathKindText(kind));
    // The window fills in the size and date of a row that has none from the file itself.
    const TRowFunc stamped = [&](const TPlaylistItem& entry) {
        if (entry.fSize != 0 && entry.fDate != 0) return row(entry);
        TPlaylistItem e = entry;
        int32_t size, date;
        if (LookUpFileStamp(e.Filename(), &size, &date)) {
            e.fSize = size;
            e.fDate = date;
        }
        row(e);
    };
    QString shown;
    TPlaylistIOHooks hooks;
    hooks.ShowMessage = [&](const QString& text) { shown = text; };
    const TPlaylistIOResult r = ReadPlaylistFile(
        file, stamped, [&](const QString& name) { addFileRows(name, 0, 0, false, stamped); },
        SErrorLoadingPlaylist, hooks);
    if (!r.Ok()) return QString("%1: %2").arg(file, r.Message.isEmpty() ? shown : r.Message);
    return {};
}

TToolCommand show("playlist show", "playlist show FILE", [](const QStringList& args) {
    if (args.size() != 1) return UsageError("playlist show takes one playlist file");
    InitCommon();
    // One array, written an entry at a time; a failure after some entries still closes it.
    QByteArray out = "[";
    bool first = true;
    const auto flush = [&] {
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        out.clear();
    };
    const QString error = readRows(args[0], [&](const TPlaylistItem& e) {
        out += first ? "\n    " : ",\n    ";
        appendEntryJson(out, e);
        first = false;
        if (out.size() > (1 << 20)) flush();
    });
    out += first ? "]\n" : "\n]\n";
    flush();
    std::fflush(stdout);
    if (!error.isEmpty()) return Fail(error);
    return 0;
});

TToolCommand convert("playlist convert", "playlist convert IN OUT", [](const QStringList& args) {
    if (args.size() != 2)
        return UsageError("playlist convert takes an input and an output playlist file");
    InitCommon();
    if (!knownFormat(args[1]))
        return Fail(QString("\"%1\" is not a playlist (.opl, .pls or .m3u)").arg(args[1]));
    TPlaylistStreamWriter out(args[1]);
    QString error;
    if (!out.Open(&error)) return Fail(QString("%1: %2").arg(args[1], error));
    if (const QString readError = readRows(args[0], [&](const TPlaylistItem& e) { out.Add(e); });
        !readError.isEmpty())
        return Fail(readError); // the output is left as it was
    if (!out.Finish(&error)) return Fail(QString("%1: %2").arg(args[1], error));
    PrintJson(QJsonObject{{"input", args[0]}, {"output", args[1]}, {"entries", out.Count()}});
    return 0;
});

} // namespace
