#include "IniFile.h"
#include "CommonProc.h"

#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QSet>

namespace {
QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray data = f.readAll();
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    QString text = IsValidUtf8(data) ? QString::fromUtf8(data) : DecodeWindows1252(data);
    text.replace("\r\n", "\n");
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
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

QMutex failedLock;
QSet<QString> failedFiles;
} // namespace

TIniFile ConfigIni() {
    return TIniFile(AppDir + "config.ini");
}

bool TIniFile::lookup(const QString& section, const QString& key, QString* value) const {
    bool inSection = false;
    for (const QString& line : readLines(path_)) {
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
    QStringList lines = readLines(path_);
    QStringList out;
    bool inSection = false, sectionFound = false, done = false;
    int lastInSection = -1; // index in out after the last line of the target section
    for (const QString& line : lines) {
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
    QSaveFile f(path_);
    bool ok = f.open(QIODevice::WriteOnly);
    if (ok) {
        const QByteArray data = out.isEmpty() ? QByteArray() : (out.join("\r\n") + "\r\n").toUtf8();
        ok = f.write(data) == data.size() && f.commit();
    }
    if (!ok) {
        QMutexLocker guard(&failedLock);
        if (!failedFiles.contains(path_)) {
            failedFiles.insert(path_);
            LogDebug(QString("Cannot write the settings file %1: %2").arg(path_, f.errorString()));
        }
    }
    return ok;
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
    for (const QString& line : readLines(path_))
        if (sameName(sectionOf(line), section)) return true;
    return false;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    QString v;
    return lookup(section, key, &v);
}

QStringList TIniFile::ReadSection(const QString& section) const {
    QStringList keys;
    bool inSection = false;
    for (const QString& line : readLines(path_)) {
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
    QStringList sections;
    for (const QString& line : readLines(path_)) {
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
