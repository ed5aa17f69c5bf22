#include "IniFile.h"
#include "CommonProc.h"
#include "SafeFile.h"
#include "TextFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

// One per settings file in use: its lines as last read or written.
struct TIniDocument {
    QStringList Lines;
    TFileStamp Stamp; // the file as we last read or wrote it
    bool Racy = false; // changed too recently for its stamp to reveal a later change
    bool Loaded = false;
    bool Dirty = false; // changed in memory, not yet saved
};

namespace {
// Every document, and every access to one, goes under this lock: windows read and write
// settings from the UI thread, but the tool and the workers may too.
QMutex registryLock;
// Held while some object uses the file; the next object after the last one reads afresh.
QHash<QString, std::weak_ptr<TIniDocument>> registry;
QSet<QString> reportedFiles;

void logOnce(const QString& path, const QString& text) {
    if (reportedFiles.contains(path)) return;
    reportedFiles.insert(path);
    LogDebug(text);
}

// "[name]" gives name, anything else a null string.
QString sectionOf(const QString& line) {
    const QString t = line.trimmed();
    if (t.startsWith('[')) {
        const qsizetype close = t.indexOf(']');
        if (close > 0) return t.mid(1, close - 1).trimmed();
    }
    return {};
}

bool splitKey(const QString& line, QString* key, QString* value) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) return false;
    *key = line.left(eq).trimmed();
    *value = line.mid(eq + 1).trimmed();
    if (value->size() >= 2 && ((value->startsWith('"') && value->endsWith('"')) ||
                               (value->startsWith('\'') && value->endsWith('\''))))
        *value = value->mid(1, value->size() - 2);
    return !key->isEmpty();
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A file modified within the clock's resolution of our look could change again without
// its stamp changing: such a stamp proves nothing, and the file is read again next time.
bool racy(const TFileStamp& stamp) {
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    return stamp.Exists && nowNs - stamp.ModifiedNs < 2000000000LL;
}

void load(const QString& path, TIniDocument& doc) {
    doc.Lines.clear();
    doc.Loaded = true;
    doc.Stamp = FileStampOf(path);
    doc.Racy = racy(doc.Stamp);
    QByteArray data;
    QString error;
    switch (ReadRegularFile(path, MaxIniFileBytes, &data, &error)) {
    case TReadStatus::Ok:
        doc.Lines = ParseIniText(data);
        break;
    case TReadStatus::Missing:
        break;
    case TReadStatus::TooLarge: {
        // Not a settings file we wrote: keep it for the user, start from the defaults.
        const QString aside = path + ".bad";
        QFile::remove(aside);
        const bool moved = QFile::rename(path, aside);
        LogDebug(moved ? QString("The settings file %1 is too large (over %2 bytes); moved "
                                 "aside as %3, defaults apply")
                             .arg(path)
                             .arg(MaxIniFileBytes)
                             .arg(aside)
                       : QString("The settings file %1 is too large; defaults apply").arg(path));
        doc.Stamp = FileStampOf(path);
        break;
    }
    case TReadStatus::NotRegular:
    case TReadStatus::Failed:
        logOnce(path, QString("Cannot read the settings file: %1; defaults apply").arg(error));
        break;
    }
}

// The document brought up to date with the disk, unless it holds unsaved changes.
TIniDocument& current(const QString& path, TIniDocument& doc) {
    if (!doc.Loaded || (!doc.Dirty && (doc.Racy || !(FileStampOf(path) == doc.Stamp))))
        load(path, doc);
    return doc;
}

bool save(const QString& path, TIniDocument& doc) {
    if (!doc.Dirty) return true;
    const QByteArray data =
        doc.Lines.isEmpty() ? QByteArray() : (doc.Lines.join("\r\n") + "\r\n").toUtf8();
    QString error;
    if (!ReplaceFileContents(path, data, &error)) {
        logOnce(path + "\n", QString("Cannot write the settings file %1: %2").arg(path, error));
        return false;
    }
    doc.Dirty = false;
    doc.Stamp = FileStampOf(path);
    doc.Racy = racy(doc.Stamp);
    return true;
}
} // namespace

QStringList ParseIniText(const QByteArray& bytes) {
    return SplitTextLines(DecodeTextAutoDetect(bytes));
}

TIniFile ConfigIni() {
    return TIniFile(AppDir + "config.ini");
}

TIniFile::TIniFile(QString path) : path_(std::move(path)) {
    const QString key = QFileInfo(path_).absoluteFilePath();
    QMutexLocker guard(&registryLock);
    doc_ = registry.value(key).lock();
    if (!doc_) {
        if (registry.size() > 64) registry.removeIf([](auto it) { return it.value().expired(); });
        doc_ = std::make_shared<TIniDocument>();
        registry.insert(key, doc_);
    }
}

TIniFile::TIniFile(const TIniFile& other) : path_(other.path_), doc_(other.doc_) {}

TIniFile& TIniFile::operator=(const TIniFile& other) {
    if (this != &other) {
        UpdateFile();
        path_ = other.path_;
        doc_ = other.doc_;
        pending_ = false;
    }
    return *this;
}

TIniFile::~TIniFile() {
    UpdateFile();
}

bool TIniFile::UpdateFile() {
    if (!pending_) return true;
    pending_ = false;
    QMutexLocker guard(&registryLock);
    return save(path_, *doc_);
}

bool TIniFile::lookup(const QString& section, const QString& key, QString* value) const {
    QMutexLocker guard(&registryLock);
    bool inSection = false;
    for (const QString& line : current(path_, *doc_).Lines) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            inSection = sameName(s, section);
            continue;
        }
        QString k, v;
        if (inSection && splitKey(line, &k, &v) && sameName(k, key)) {
            *value = v;
            return true;
        }
    }
    return false;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    QString v;
    return lookup(section, key, &v) ? v : def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    QString v;
    if (!lookup(section, key, &v)) return def;
    bool ok = false;
    int result = v.toInt(&ok, 10);
    if (!ok && (v.startsWith("0x", Qt::CaseInsensitive) || v.startsWith('$')))
        result = v.mid(v.startsWith('$') ? 1 : 2).toInt(&ok, 16);
    return ok ? result : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def) const {
    QString v;
    if (!lookup(section, key, &v)) return def;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : def;
}

bool TIniFile::rewrite(const QString& section, const QString& key, const QString* value,
                       bool eraseSection) {
    // A file whose folder is missing can never be saved: refuse at once rather than keep a
    // change that would vanish.
    if (PathKindOf(QFileInfo(path_).absolutePath()) != TPathKind::Directory) {
        QMutexLocker guard(&registryLock);
        logOnce(path_,
                QString("Cannot write the settings file %1: its folder does not exist").arg(path_));
        return false;
    }
    QMutexLocker guard(&registryLock);
    TIniDocument& doc = current(path_, *doc_);
    QStringList out;
    out.reserve(doc.Lines.size() + 2);
    bool inSection = false, sectionFound = false, done = false;
    int lastInSection = -1; // index in out after the last line of the target section
    for (const QString& line : std::as_const(doc.Lines)) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            inSection = sameName(s, section);
            if (inSection) {
                sectionFound = true;
                if (eraseSection) continue;
            }
            out << line;
            if (inSection) lastInSection = int(out.size());
            continue;
        }
        if (inSection) {
            if (eraseSection) continue;
            QString k, v;
            if (!done && splitKey(line, &k, &v) && sameName(k, key)) {
                done = true;
                if (value) out << k + "=" + *value;
                lastInSection = int(out.size());
                continue;
            }
            out << line;
            if (!line.trimmed().isEmpty()) lastInSection = int(out.size());
            continue;
        }
        out << line;
    }
    if (!eraseSection && !done && value) {
        if (sectionFound)
            out.insert(lastInSection, key + "=" + *value);
        else
            out << "[" + section + "]" << key + "=" + *value;
    }
    if (out != doc.Lines) {
        doc.Lines = std::move(out);
        doc.Dirty = true;
        pending_ = true;
    }
    return true;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // A line break in a value would start a new key; keep values on one line.
    QString v = value;
    v.replace('\r', ' ').replace('\n', ' ');
    return rewrite(section, key, &v);
}
bool TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    const QString v = QString::number(value);
    return rewrite(section, key, &v);
}
bool TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    const QString v = value ? "1" : "0";
    return rewrite(section, key, &v);
}
bool TIniFile::WriteFloat(const QString& section, const QString& key, double value) {
    const QString v = QString::number(value, 'g', 15);
    return rewrite(section, key, &v);
}

bool TIniFile::SectionExists(const QString& section) const {
    QMutexLocker guard(&registryLock);
    for (const QString& line : current(path_, *doc_).Lines)
        if (sameName(sectionOf(line), section)) return true;
    return false;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    QString v;
    return lookup(section, key, &v);
}

QStringList TIniFile::ReadSection(const QString& section) const {
    QMutexLocker guard(&registryLock);
    QStringList keys;
    bool inSection = false;
    for (const QString& line : current(path_, *doc_).Lines) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            inSection = sameName(s, section);
            continue;
        }
        QString k, v;
        if (inSection && splitKey(line, &k, &v)) keys << k;
    }
    return keys;
}

QStringList TIniFile::ReadSections() const {
    QMutexLocker guard(&registryLock);
    QStringList sections;
    for (const QString& line : current(path_, *doc_).Lines) {
        const QString s = sectionOf(line);
        if (!s.isNull()) sections << s;
    }
    return sections;
}

bool TIniFile::EraseSection(const QString& section) {
    return rewrite(section, {}, nullptr, true);
}

bool TIniFile::DeleteKey(const QString& section, const QString& key) {
    return rewrite(section, key, nullptr);
}
