/*
 * Keeps two sources of text: the English defaults every TLangConst registers under a lock, and the
 * current .lng file parsed into section to key to value hashes. LangText and LangTextByName prefer
 * the "constants" section of the current file and otherwise fall back to the defaults. TLanguages
 * indexes the files found by ScanFolder, with index 0 as built-in English and file i at index i +
 * 1. SetCurrent loads the chosen file and emits LanguageChanged, and TranslateWindow copies one
 * section onto Qt properties.
 */
#include "Languages.h"
#include "Lang.h"
#include "CommonProc.h"
#include "Log.h"
#include "SafeFile.h"
#include "TextFiles.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <map>

// ---- constants ----

namespace {
// A function-local static is used so constants defined in any file can register during static
// initialisation, before this object would otherwise exist.
struct Defaults {
    QMutex lock;
    std::map<QString, QString> english;
};
Defaults& defaults() {
    static Defaults d;
    return d;
}

// Every read status other than Ok gives an empty result, the same as a file with no sections.
QHash<QString, QHash<QString, QString>> parseLng(const QString& path) {
    QByteArray data;
    if (ReadRegularFile(path, MaxTextFileBytes, &data) != TReadStatus::Ok) return {};
    return ParseLanguageText(data);
}

// The window property a language file or an exclusion names. The older names of a text and a
// hint ("Caption", "HTMLText", "Hint") mean the Qt properties a translation sets.
QString canonicalKey(const QString& key) {
    const qsizetype dot = key.lastIndexOf('.');
    if (dot < 0) return key;
    const QString property = key.mid(dot + 1);
    if (property.compare("Hint", Qt::CaseInsensitive) == 0) return key.left(dot) + ".toolTip";
    if (property.compare("Caption", Qt::CaseInsensitive) == 0 ||
        property.compare("HTMLText", Qt::CaseInsensitive) == 0)
        return key.left(dot) + ".text";
    return key;
}
} // namespace

// Section names are lowered and keys keep their case. Lines before any section, or with "=" first,
// are dropped; a repeated key keeps its last value. The two characters "\n" in a value become a
// line break.
QHash<QString, QHash<QString, QString>> ParseLanguageText(const QByteArray& bytes) {
    QHash<QString, QHash<QString, QString>> result;
    QString section;
    for (QString line : SplitTextLines(DecodeTextAutoDetect(bytes))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0 || section.isEmpty()) continue;
        QString value = line.mid(eq + 1);
        value.replace("\\n", "\n");
        result[section][line.left(eq).trimmed()] = value;
    }
    return result;
}

// emplace keeps the first default when two constants share a name.
TLangConst::TLangConst(const char* name, const char* english) : Name(name), English(english) {
    auto& d = defaults();
    QMutexLocker guard(&d.lock);
    d.english.emplace(QString::fromLatin1(name), QString::fromUtf8(english));
}

// An empty translation counts as missing, so the English default is shown instead.
QString LangText(const TLangConst& c) {
    const QString t = TLanguages::instance().ConstantText(QString::fromLatin1(c.Name));
    return t.isEmpty() ? QString::fromUtf8(c.English) : t;
}

QString LangTextByName(const QString& name) {
    const QString t = TLanguages::instance().ConstantText(name);
    if (!t.isEmpty()) return t;
    auto& d = defaults();
    QMutexLocker guard(&d.lock);
    const auto it = d.english.find(name);
    return it == d.english.end() ? QString() : it->second;
}

// "@Unknown" gives an empty string, because LangTextByName knows no such constant.
QString ResolveLabel(const QString& label) {
    return label.startsWith('@') ? LangTextByName(label.mid(1)) : label;
}

// ---- languages ----

TLanguages& TLanguages::instance() {
    static TLanguages languages;
    return languages;
}

// The paths are sorted so that indices stay stable between scans. Skipped files get no index, and
// the display name comes from the [language] section's "Name" key, else from the file name.
void TLanguages::ScanFolder(const QString& folder) {
    files_.clear();
    QStringList paths;
    QDirIterator it(folder, {"*.lng"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort(Qt::CaseInsensitive);
    for (const QString& p : paths) {
        const auto parsed = parseLng(p);
        if (parsed.isEmpty()) {
            LogDebug(QString("Language file %1 skipped: unreadable, too large or without any "
                             "section of texts")
                         .arg(p));
            continue;
        }
        QString name = parsed.value("language").value("Name");
        if (name.isEmpty()) name = QFileInfo(p).completeBaseName();
        files_.push_back({p, name});
    }
}

// Returns an empty string for an index below 0 or past the last file.
QString TLanguages::NameAt(int index) const {
    if (index == 0) return "English";
    return index > 0 && index <= files_.size() ? files_[index - 1].name : QString();
}

// An out-of-range index falls back to English. The file is parsed again on each call, so a file
// that has become unreadable leaves every text in English.
void TLanguages::SetCurrent(int index) {
    if (index < 0 || index >= Count()) index = 0;
    current_ = index;
    sections_ = index == 0 ? decltype(sections_){} : parseLng(files_[index - 1].path);
    emit LanguageChanged();
}

QString TLanguages::ConstantText(const QString& name) const {
    if (sections_.isEmpty()) return {};
    return sections_.value("constants").value(name);
}

// Escaping and then turning "\*" back into ".*" makes "*" the only wildcard. For example, "*.Hint"
// becomes "*.toolTip" and matches "Form.Edit1.toolTip", with the whole key compared and case
// ignored.
static bool matchesAny(const QString& key, const QStringList& patterns) {
    const QString property = canonicalKey(key);
    for (const QString& p : patterns) {
        // Only "*" is special in these patterns; it may span dots.
        QString rx = QRegularExpression::escape(canonicalKey(p));
        rx.replace("\\*", ".*");
        const QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(property).hasMatch()) return true;
    }
    return false;
}

// The object name is everything before the last dot. The window itself is used when its own name
// matches, else the first child found by that name; keys with no object part are skipped.
void TLanguages::TranslateWindow(QObject* window, const QString& section,
                                 const QStringList& neverTranslated) const {
    const auto entries = sections_.value(section.toLower());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (matchesAny(it.key(), neverTranslated)) continue;
        const QString key = canonicalKey(it.key());
        const qsizetype dot = key.lastIndexOf('.');
        if (dot <= 0) continue;
        const QString objectName = key.left(dot);
        QObject* target =
            window->objectName() == objectName ? window : window->findChild<QObject*>(objectName);
        if (target) target->setProperty(key.mid(dot + 1).toLatin1().constData(), it.value());
    }
}
