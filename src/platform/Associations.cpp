/*
 * Keeps the per-user XDG file associations up to date: the desktop entry, the icons, the user's
 * mimeapps.list and a mime-info package of the types the shared database lacks. TMimeAppsList
 * holds the list as raw lines and rewrites only the lines it edits, so everything else stays byte
 * for byte. TAssociations reads files through ReadRegularFile and writes them through
 * ReplaceFileContents. Apply turns extensions into MIME types, edits the list in memory, then
 * writes icons and entry, then the package (with update-mime-database), then the list, then runs
 * update-desktop-database. Errors gather in errors_, which each Apply clears first.
 */
#include "Associations.h"
#include "SafeFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

namespace {
// A user's mimeapps.list is small; anything far larger is not one we should rewrite.
constexpr qint64 kMaxListBytes = 4 << 20;
// A helper that runs longer than this is killed and then given one more second to exit.
constexpr int kHelperTimeoutMs = 30000;
// Compared byte for byte with the text between the brackets, so "[ Default Applications ]" with
// inner spaces is a different group.
const QByteArray kDefaultGroup = "Default Applications";
const QByteArray kAddedGroup = "Added Associations";
const QByteArray kRemovedGroup = "Removed Associations";

// Types the shared database lacks, and globs it lacks for types it has.
struct TOwnType {
    const char* type;
    // The package still writes the type element and its glob, with no comment element.
    const char* comment; // null: the type exists already, we only add the glob
    const char* glob;
    // Null: no sub-class-of element is written.
    const char* subClassOf;
};
// Only entries whose type is among the caller's types reach the package, in this order.
const TOwnType kOwnTypes[] = {
    {"application/x-orvessa-playlist", "Orvessa playlist", "*.opl", nullptr},
    {"audio/x-mp1", "MPEG-1 Layer 1 audio", "*.mp1", "audio/mpeg"},
    {"audio/x-umx", "Unreal music package", "*.umx", nullptr},
    {"application/x-cda", "CD audio track", "*.cda", nullptr},
    {"audio/x-optimfrog", "OptimFROG audio", "*.ofr", nullptr},
    {"audio/x-optimfrog-dualstream", "OptimFROG DualStream audio", "*.ofs", nullptr},
    {"audio/midi", nullptr, "*.rmi", nullptr},
    {"audio/x-ape", nullptr, "*.mac", nullptr},
    {"audio/x-musepack", nullptr, "*.mp+", nullptr},
};

// Only one trailing "\r" goes; lines are split on "\n", so a CRLF file leaves it on each line.
QByteArray stripCr(const QByteArray& line) {
    return line.endsWith('\r') ? line.chopped(1) : line;
}

// "[Name]" gives Name; anything else gives a null array.
QByteArray groupName(const QByteArray& line) {
    const QByteArray t = stripCr(line).trimmed();
    if (t.size() >= 2 && t.startsWith('[') && t.endsWith(']')) return t.mid(1, t.size() - 2);
    return {};
}

bool isKeyLine(const QByteArray& line) {
    // A non-empty line that is not a "#" comment and holds an "=" counts as a key line; group
    // headers are caught before this is asked.
    const QByteArray t = stripCr(line).trimmed();
    return !t.isEmpty() && !t.startsWith('#') && t.contains('=');
}

// The union of the types in first-seen order: "mid" and "kar" both give audio/midi, which is
// listed once. An unoffered extension goes to *unknown when that is given and is otherwise
// skipped.
QStringList uniqueTypes(const QStringList& exts, QStringList* unknown) {
    QStringList types;
    for (const QString& e : exts) {
        const TAssocExtension* a = FindAssociationExtension(e);
        if (!a) {
            if (unknown) unknown->append(e);
            continue;
        }
        for (const QString& t : a->mimeTypes)
            if (!types.contains(t)) types.append(t);
    }
    return types;
}

QString xmlEscape(const QString& s) {
    // toHtmlEscaped turns <, >, & and " into entities, which covers both element text and the
    // double-quoted attributes below.
    return s.toHtmlEscaped();
}
} // namespace

const QList<TAssocExtension>& AssociationExtensions() {
    // Built once on first use and never changed, so the pointers FindAssociationExtension hands
    // out stay valid.
    static const QList<TAssocExtension> list = {
        {"opl", {"application/x-orvessa-playlist"}},
        {"m3u", {"audio/x-mpegurl"}},
        {"pls", {"audio/x-scpls"}},
        {"mp1", {"audio/x-mp1"}},
        {"mp2", {"audio/mp2"}},
        {"mp3", {"audio/mpeg"}},
        {"wav", {"audio/x-wav"}},
        {"ogg", {"audio/ogg", "audio/x-vorbis+ogg"}},
        {"xm", {"audio/x-xm"}},
        {"it", {"audio/x-it"}},
        {"mod", {"audio/x-mod"}},
        {"mo3", {"audio/x-mo3"}},
        {"s3m", {"audio/x-s3m"}},
        {"mtm", {"audio/x-mod"}},
        {"umx", {"audio/x-umx"}},
        {"mp+", {"audio/x-musepack"}},
        {"mpp", {"audio/x-musepack"}},
        {"mpc", {"audio/x-musepack"}},
        {"aiff", {"audio/x-aiff"}},
        {"aif", {"audio/x-aiff"}},
        {"wma", {"audio/x-ms-wma"}},
        {"midi", {"audio/midi"}},
        {"mid", {"audio/midi"}},
        {"rmi", {"audio/midi"}},
        {"kar", {"audio/midi"}},
        {"flac", {"audio/flac"}},
        {"cda", {"application/x-cda"}},
        {"ofr", {"audio/x-optimfrog"}},
        {"ofs", {"audio/x-optimfrog-dualstream"}},
        {"wv", {"audio/x-wavpack"}},
        {"spx", {"audio/x-speex", "audio/x-speex+ogg"}},
        {"au", {"audio/basic"}},
        {"snd", {"audio/basic"}},
        {"ape", {"audio/x-ape"}},
        {"mac", {"audio/x-ape"}},
        {"aac", {"audio/aac"}},
        {"m4a", {"audio/mp4"}},
        {"ac3", {"audio/ac3"}},
        {"tta", {"audio/x-tta"}},
        {"zip", {"application/zip"}},
    };
    return list;
}

const TAssocExtension* FindAssociationExtension(QString ext) {
    // Example: " .MP3 " becomes "mp3" and finds the mp3 entry; the search is a plain linear walk.
    ext = ext.trimmed().toLower();
    if (ext.startsWith('.')) ext.remove(0, 1);
    // Checked after lowering, so "MPPLUS" finds "mp+" as well.
    if (ext == "mpplus") ext = "mp+";
    for (const TAssocExtension& a : AssociationExtensions())
        if (a.ext == ext) return &a;
    return nullptr;
}

TAssocEnv TAssocEnv::FromSystem(const QString& program) {
    TAssocEnv env;
    // The XDG rules: a relative value is as good as none.
    const auto home = [](const char* var, const QString& fallback) {
        // An unset variable gives an empty, non-absolute value and so the fallback:
        // XDG_DATA_HOME="data" gives ~/.local/share, just like no value at all.
        const QString v = qEnvironmentVariable(var);
        return QDir::isAbsolutePath(v) ? QDir::cleanPath(v) : QDir::homePath() + fallback;
    };
    env.dataHome = home("XDG_DATA_HOME", "/.local/share");
    env.configHome = home("XDG_CONFIG_HOME", "/.config");
    // A relative path is resolved against the current working folder.
    env.program = QFileInfo(program).absoluteFilePath();
    // "ubuntu:GNOME" gives ubuntu then gnome, in that order; empty pieces such as "a::b" are
    // dropped.
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts))
        env.desktops << d.toLower();
    return env;
}

QString DesktopExecProgram(const QString& program) {
    // Quoting layer: quoted only when a reserved character asks for it (some readers of
    // the entry take the first word as it stands), with the four specials escaped inside.
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty program is quoted so the Exec line still has a first word ("").
    bool needsQuotes = program.isEmpty();
    for (const QChar c : program) needsQuotes = needsQuotes || kReserved.contains(c);
    QString quoted;
    if (needsQuotes) {
        quoted = "\"";
        for (const QChar c : program) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    } else {
        quoted = program;
    }
    // Field-code layer: a literal percent sign is doubled.
    quoted.replace('%', "%%");
    // String layer of the file: backslashes and control characters escaped once more.
    QString out;
    // This layer runs last so the backslashes added by quoting are escaped as well.
    for (const QChar c : quoted) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

QByteArray DesktopEntryText(const QString& program, const QStringList& mimeTypes) {
    QString text;
    QTextStream s(&text);
    // Exec ends in %F, so the program is given the list of files that were opened.
    s << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Version=1.4\n"
      << "Name=Orvessa\n"
      << "GenericName=Media Player\n"
      << "Comment=Plays music, internet radio, tracker modules and video\n"
      << "Exec=" << DesktopExecProgram(program) << " %F\n"
      << "Icon=" << kOrvessaIconName << "\n"
      << "Terminal=false\n"
      << "Categories=AudioVideo;Audio;Video;Player;\n";
    // {"audio/mpeg", "audio/flac"} gives "MimeType=audio/mpeg;audio/flac;"; with no types there is
    // no MimeType line at all.
    if (!mimeTypes.isEmpty()) s << "MimeType=" << mimeTypes.join(';') << ";\n";
    s.flush();
    return text.toUtf8();
}

QByteArray OwnMimePackageText(const QStringList& mimeTypes) {
    QString body;
    for (const TOwnType& t : kOwnTypes) {
        // An exact, case-sensitive match against the type names in kOwnTypes.
        if (!mimeTypes.contains(QString::fromLatin1(t.type))) continue;
        body += QString("  <mime-type type=\"%1\">\n").arg(xmlEscape(t.type));
        if (t.comment) body += QString("    <comment>%1</comment>\n").arg(xmlEscape(t.comment));
        if (t.subClassOf)
            body += QString("    <sub-class-of type=\"%1\"/>\n").arg(xmlEscape(t.subClassOf));
        body += QString("    <glob pattern=\"%1\"/>\n").arg(xmlEscape(t.glob));
        body += "  </mime-type>\n";
    }
    // No header either: an empty result is what tells Apply to remove the package.
    if (body.isEmpty()) return {};
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
            body + "</mime-info>\n")
        .toUtf8();
}

QImage AssociationIcon(int index, int size) {
    static const QColor kSchemes[kAssociationIconCount][2] = {
        {QColor(0x2b, 0x6c, 0xd4), QColor(0x12, 0x32, 0x6e)},
        {QColor(0x2f, 0xa8, 0x5a), QColor(0x14, 0x52, 0x2a)},
        {QColor(0xf0, 0x8a, 0x24), QColor(0x8a, 0x3c, 0x0c)},
        {QColor(0x8e, 0x4c, 0xd0), QColor(0x40, 0x1c, 0x6a)},
    };
    // Out-of-range indexes take the nearest scheme, and sizes below 8 are drawn at 8.
    index = std::clamp(index, 0, kAssociationIconCount - 1);
    size = std::max(size, 8);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn in a 64 by 64 space; at size 128 each unit is two pixels.
    p.scale(size / 64.0, size / 64.0);
    QLinearGradient bg(0, 0, 0, 64);
    bg.setColorAt(0, kSchemes[index][0]);
    bg.setColorAt(1, kSchemes[index][1]);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    // A disc with a note in front of it.
    p.setBrush(QColor(255, 255, 255, 70));
    // A half-transparent disc with a dot in the scheme's dark colour as its centre hole.
    p.drawEllipse(QPointF(36, 30), 20, 20);
    p.setBrush(kSchemes[index][1]);
    p.drawEllipse(QPointF(36, 30), 5, 5);
    p.setBrush(Qt::white);
    // The note: an oval head, a stem from y 14 to 46, and a flag of two curves closed back to the
    // stem.
    p.drawEllipse(QRectF(12, 40, 14, 11));
    p.drawRect(QRectF(22, 14, 4, 32));
    QPainterPath flag;
    flag.moveTo(22, 14);
    flag.cubicTo(32, 16, 36, 22, 34, 30);
    flag.cubicTo(33, 24, 29, 22, 26, 22);
    flag.closeSubpath();
    p.drawPath(flag);
    // Painting ends before the image is returned, so every stroke is in it.
    p.end();
    return image;
}

// mimeapps.list

TMimeAppsList::TMimeAppsList(const QByteArray& text) {
    // An empty text leaves no lines, and Text() gives an empty array back.
    if (text.isEmpty()) return;
    lines_ = text.split('\n');
    finalNewline_ = text.endsWith('\n');
    // "a\nb\n" splits into a, b and "", and the last piece goes; "a\nb" keeps a and b with
    // finalNewline_ false, so Text() reproduces each exactly.
    if (finalNewline_) lines_.removeLast(); // the empty piece after the last "\n"
}

QByteArray TMimeAppsList::Text() const {
    QByteArray out = lines_.join('\n');
    if (!lines_.isEmpty() && finalNewline_) out += '\n';
    return out;
}

// Every matching key line in every occurrence of the group, in file order; lines before the first
// header belong to no group. Keys match without regard to case, and ids are trimmed with empty
// pieces dropped: "a.desktop;;b.desktop;" gives a and b.
QList<TMimeAppsList::TEntry> TMimeAppsList::entries(const QByteArray& group,
                                                    const QString& mimeType) const {
    QList<TEntry> found;
    bool inGroup = false;
    for (int i = 0; i < lines_.size(); ++i) {
        const QByteArray name = groupName(lines_[i]);
        if (!name.isNull()) {
            inGroup = name == group;
            continue;
        }
        if (!inGroup || !isKeyLine(lines_[i])) continue;
        const QByteArray line = stripCr(lines_[i]);
        // Never -1: isKeyLine has already required an "=".
        const int eq = int(line.indexOf('='));
        const QByteArray key = line.left(eq).trimmed();
        if (QString::fromUtf8(key).compare(mimeType, Qt::CaseInsensitive) != 0) continue;
        TEntry e{i, line.left(eq), {}};
        for (const QByteArray& id : line.mid(eq + 1).split(';'))
            if (!id.trimmed().isEmpty()) e.ids.append(id.trimmed());
        found.append(e);
    }
    return found;
}

void TMimeAppsList::setIds(int line, const QList<QByteArray>& ids) {
    changed_ = true;
    // Removing a line shifts every later index down by one, which is why callers work from the
    // bottom up.
    if (ids.isEmpty()) {
        lines_.removeAt(line);
        return;
    }
    const QByteArray& old = lines_[line];
    const bool cr = old.endsWith('\r');
    const QByteArray key = stripCr(old).left(stripCr(old).indexOf('='));
    // The key keeps its own spelling and any space before "="; "audio/mpeg = x.desktop;\r" with
    // ids o, x becomes "audio/mpeg =o.desktop;x.desktop;\r".
    lines_[line] = key + '=' + ids.join(';') + ';' + (cr ? "\r" : "");
}

void TMimeAppsList::addToGroup(const QByteArray& group, const QString& mimeType,
                               const QByteArray& id, bool first) {
    // Only the first matching entry is edited; later duplicates keep their ids.
    const QList<TEntry> found = entries(group, mimeType);
    if (!found.isEmpty()) {
        QList<QByteArray> ids = found.first().ids;
        // With first, an id already at the front changes nothing; otherwise any presence is
        // enough. When the line is changed, the id moves to the front and keeps a single place in
        // it.
        if (first ? (!ids.isEmpty() && ids.first() == id) : ids.contains(id)) return;
        ids.removeAll(id);
        ids.prepend(id);
        setIds(found.first().line, ids);
        return;
    }
    const QByteArray newLine = mimeType.toUtf8() + '=' + id + ';';
    changed_ = true;
    // After the last key line of the group's first occurrence, so comments and blank lines
    // that lead into the next group stay where they are.
    int header = -1, insertAt = -1;
    // Stops at the next header after the first occurrence; insertAt ends on the group's last key
    // line, or on its header when it has none.
    for (int i = 0; i < lines_.size(); ++i) {
        const QByteArray name = groupName(lines_[i]);
        if (!name.isNull()) {
            if (header >= 0) break;
            if (name == group) header = insertAt = i;
            continue;
        }
        if (header >= 0 && isKeyLine(lines_[i])) insertAt = i;
    }
    if (header >= 0) {
        lines_.insert(insertAt + 1, newLine);
        return;
    }
    // No such group: a blank separator unless the file already ends in one, then the header and
    // the line, with a final newline.
    if (!lines_.isEmpty() && !stripCr(lines_.last()).trimmed().isEmpty()) lines_.append(QByteArray());
    lines_.append('[' + group + ']');
    lines_.append(newLine);
    finalNewline_ = true;
}

void TMimeAppsList::Associate(const QString& mimeType, const QString& id) {
    const QByteArray i = id.toUtf8();
    addToGroup(kDefaultGroup, mimeType, i, true);
    addToGroup(kAddedGroup, mimeType, i, true);
    // A removal the user once made for our id would hide the association again.
    QList<TEntry> removed = entries(kRemovedGroup, mimeType);
    // Bottom up, since an emptied list removes its line and would shift the entries still to do.
    for (auto it = removed.crbegin(); it != removed.crend(); ++it)
        if (it->ids.contains(i)) {
            QList<QByteArray> ids = it->ids;
            ids.removeAll(i);
            setIds(it->line, ids);
        }
}

void TMimeAppsList::Remove(const QString& mimeType, const QString& id) {
    const QByteArray i = id.toUtf8();
    // The Removed Associations group is left as it is, whatever it says.
    QList<TEntry> all = entries(kDefaultGroup, mimeType) + entries(kAddedGroup, mimeType);
    // From the bottom up, so a removed line does not move the ones still to do.
    std::sort(all.begin(), all.end(), [](const TEntry& a, const TEntry& b) { return a.line > b.line; });
    for (const TEntry& e : all) {
        if (!e.ids.contains(i)) continue;
        QList<QByteArray> ids = e.ids;
        ids.removeAll(i);
        setIds(e.line, ids);
    }
}

QString TMimeAppsList::DefaultFor(const QString& mimeType) const {
    const QList<TEntry> found = entries(kDefaultGroup, mimeType);
    // Only the first entry counts: an empty one there gives "" even when a later duplicate has
    // ids.
    if (found.isEmpty() || found.first().ids.isEmpty()) return {};
    return QString::fromUtf8(found.first().ids.first());
}

QStringList TMimeAppsList::AddedFor(const QString& mimeType) const {
    QStringList ids;
    // All entries joined in file order; duplicate ids are kept.
    for (const TEntry& e : entries(kAddedGroup, mimeType))
        for (const QByteArray& id : e.ids) ids << QString::fromUtf8(id);
    return ids;
}

// The association files

TAssociations::TAssociations(TAssocEnv env) : env_(std::move(env)) {}

QString TAssociations::DesktopFile() const {
    return env_.dataHome + "/applications/" + kOrvessaDesktopId;
}
QString TAssociations::MimeAppsFile() const {
    return env_.configHome + "/mimeapps.list";
}
QString TAssociations::MimePackageFile() const {
    return env_.dataHome + "/mime/packages/orvessa.xml";
}

QString TAssociations::DefaultFor(const QString& mimeType) const {
    // A desktop's own list comes before the general one.
    QStringList files;
    // With desktops ubuntu and gnome, ubuntu-mimeapps.list and gnome-mimeapps.list are read before
    // mimeapps.list.
    for (const QString& d : env_.desktops) files << env_.configHome + "/" + d + "-mimeapps.list";
    files << MimeAppsFile();
    for (const QString& f : files) {
        QByteArray text;
        // A missing, unreadable or oversized file is skipped, and the next one is asked.
        if (ReadRegularFile(f, kMaxListBytes, &text) != TReadStatus::Ok) continue;
        const QString id = TMimeAppsList(text).DefaultFor(mimeType);
        if (!id.isEmpty()) return id;
    }
    return {};
}

bool TAssociations::IsOurs(const TAssocExtension& ext) const {
    for (const QString& t : ext.mimeTypes)
        if (DefaultFor(t) != kOrvessaDesktopId) return false;
    // An extension with no types is never ours.
    return !ext.mimeTypes.isEmpty();
}

QList<TAssocState> TAssociations::States() const {
    QHash<QString, bool> ours; // per type: the same type is asked for by several extensions
    QList<TAssocState> states;
    for (const TAssocExtension& a : AssociationExtensions()) {
        bool all = true;
        for (const QString& t : a.mimeTypes) {
            auto it = ours.find(t);
            // Each DefaultFor may read several files, so every type is looked up once per call.
            if (it == ours.end()) it = ours.insert(t, DefaultFor(t) == kOrvessaDesktopId);
            all = all && *it;
        }
        // The state shows the extension's first type, the one file managers give it.
        states.append({a.ext, a.mimeTypes.first(), all});
    }
    return states;
}

// Returns false so callers can write "return fail(...)"; the text goes to Errors().
bool TAssociations::fail(const QString& text) {
    errors_.append(text);
    return false;
}

bool TAssociations::writeFile(const QString& path, const QByteArray& data) {
    const QString folder = QFileInfo(path).path();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) return fail(QString("cannot create the folder %1").arg(folder));
    QString why;
    if (!ReplaceFileContents(path, data, &why))
        return fail(QString("cannot write %1: %2").arg(path, why));
    return true;
}

bool TAssociations::installIcon(int icon) {
    // One PNG per size in the hicolor theme; the first failure stops it, and the sizes written
    // before stay.
    for (const int size : {48, 128, 256}) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!AssociationIcon(icon, size).save(&buffer, "PNG"))
            return fail(QString("cannot draw the icon at %1 pixels").arg(size));
        const QString path = QString("%1/icons/hicolor/%2x%2/apps/%3.png")
                                 .arg(env_.dataHome).arg(size).arg(kOrvessaIconName);
        if (!writeFile(path, png)) return false;
    }
    return true;
}

void TAssociations::runHelper(const QString& program, const QStringList& args) {
    // Optional: without the helper the caches are simply rebuilt later by the system.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return;
    QProcess p;
    // The helper's errors reach our stderr, and its output is dropped; its exit status is not
    // looked at.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(path, args);
    if (!p.waitForFinished(kHelperTimeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
    }
}

bool TAssociations::Apply(const QStringList& ticked, const QStringList& unticked, int icon) {
    errors_.clear();
    QStringList unknown;
    const QStringList on = uniqueTypes(ticked, &unknown);
    QStringList off = uniqueTypes(unticked, &unknown);
    // An unoffered extension in either list fails before any file is read.
    if (!unknown.isEmpty()) return fail("not an offered extension: " + unknown.join(", "));
    // A type of both a ticked and an unticked extension stays associated.
    for (const QString& t : on) off.removeAll(t);

    // The list is read first: one we cannot read is one we must not replace.
    QByteArray text;
    QString why;
    const TReadStatus read = ReadRegularFile(MimeAppsFile(), kMaxListBytes, &text, &why);
    // A missing list is fine and starts empty; any other read failure stops before anything is
    // written.
    if (read != TReadStatus::Ok && read != TReadStatus::Missing)
        return fail(QString("cannot read %1: %2").arg(MimeAppsFile(), why));
    TMimeAppsList list(text);
    for (const QString& t : on) list.Associate(t, kOrvessaDesktopId);
    for (const QString& t : off) list.Remove(t, kOrvessaDesktopId);

    // The entry lists the types that stay ours after this run.
    QStringList ourTypes;
    // Taken from the edited list in memory, and only from the general mimeapps.list, in the order
    // of the offered extensions.
    for (const TAssocExtension& a : AssociationExtensions())
        for (const QString& t : a.mimeTypes)
            if (!ourTypes.contains(t) && list.DefaultFor(t) == kOrvessaDesktopId) ourTypes << t;

    // Entry and icon before the defaults, so a default never names a missing entry.
    bool desktopChanged = false;
    QByteArray oldEntry;
    // An existing entry is rewritten even when no type stays ours, which drops its MimeType line;
    // without one and with nothing ours, none is created.
    const bool hadEntry = ReadRegularFile(DesktopFile(), kMaxListBytes, &oldEntry) == TReadStatus::Ok;
    // Icons are written only when something was ticked.
    if (!on.isEmpty() && !installIcon(icon)) return false;
    if (hadEntry || !ourTypes.isEmpty()) {
        const QByteArray entry = DesktopEntryText(env_.program, ourTypes);
        // An unchanged entry is not rewritten and does not run the desktop helper.
        if (entry != oldEntry) {
            if (!writeFile(DesktopFile(), entry)) return false;
            desktopChanged = true;
        }
    }

    const QByteArray package = OwnMimePackageText(ourTypes);
    QByteArray oldPackage;
    const bool hadPackage =
        ReadRegularFile(MimePackageFile(), kMaxListBytes, &oldPackage) == TReadStatus::Ok;
    bool packageChanged = false;
    // A package that is no longer needed is removed; one that was never there is left alone.
    if (package.isEmpty() && hadPackage) {
        if (!QFile::remove(MimePackageFile()))
            return fail(QString("cannot remove %1").arg(MimePackageFile()));
        packageChanged = true;
    } else if (!package.isEmpty() && package != oldPackage) {
        if (!writeFile(MimePackageFile(), package)) return false;
        packageChanged = true;
    }
    if (packageChanged) runHelper("update-mime-database", {env_.dataHome + "/mime"});

    // Written only when an edit set changed_, and after the entry, so no default names an entry
    // that is not there yet.
    if (list.Changed() && !writeFile(MimeAppsFile(), list.Text())) return false;
    if (desktopChanged) runHelper("update-desktop-database", {env_.dataHome + "/applications"});
    return true;
}
