/*
 * Reads and writes the favourites file's three sections and applies the rules for typed addresses.
 * The address history lives under Urls as Count plus Url0, Url1 and so on, while the online
 * services and favourite streams use total plus url1, url2 and so on. All three are read through
 * ReadNumbered, which caps the count. The favourites button's Toggle first looks the prefixed text
 * up with Find, and only validates it with CheckTypedUrl when it is not already listed.
 */
#include "FavoriteUrls.h"

#include "AppPaths.h"
#include "FileKinds.h"
#include "IniFile.h"
#include "NamesAndPaths.h"

#include <algorithm>

namespace {
const QString kUrls = QStringLiteral("Urls");
const QString kServices = QStringLiteral("OnlineServices");
const QString kFavorites = QStringLiteral("Favorites");

bool IsBlank(const QString& url) {
    return url.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0;
}

// `first` is the first key's number; only keys present in the file are read.
QStringList ReadNumbered(const TIniFile& ini, const QString& section, const QString& countKey,
                         const QString& prefix, int first, int max) {
    // A damaged Count of 5000 becomes 1000 for favourites or 10 for history, and a negative one
    // becomes 0. Missing keys inside that range are skipped, so the list can be shorter than the
    // count.
    const int count = std::clamp(ini.ReadInteger(section, countKey, 0), 0, max);
    QStringList out;
    for (int i = first; i < first + count; ++i) {
        const QString key = prefix + QString::number(i);
        if (ini.ValueExists(section, key)) out << ini.ReadString(section, key, {});
    }
    return out;
}
} // namespace

QString WithHttpPrefix(const QString& text) {
    if (StartsWithText(text, "http://") || StartsWithText(text, "https://")) return text;
    return "http://" + text;
}

TUrlCheck CheckTypedUrl(QString& text) {
    const bool empty = text.isEmpty() || text.compare("http://", Qt::CaseInsensitive) == 0 ||
                       text.compare("https://", Qt::CaseInsensitive) == 0;
    text = WithHttpPrefix(text);
    if (empty) return TUrlCheck::Empty;
    // A second scheme ("http://ftp://host") parses as a host named like the scheme: refused.
    const qsizetype rest = text.indexOf("://") + 3;
    if (text.indexOf("://", rest) >= 0 && text.indexOf('?') < 0) return TUrlCheck::Invalid;
    return IsUrl(text) ? TUrlCheck::Ok : TUrlCheck::Invalid;
}

QString BrowserAddress(const QString& typed) {
    if (typed.isEmpty() || IsBlank(typed) || typed.contains("://")) return typed;
    return "http://" + typed;
}

QString FavoriteUrlsFile() {
    return AppDir + "orfavoriteurls.ini";
}

void TUrlHistory::Load(const TIniFile& ini) {
    items_.clear();
    for (const QString& u : ReadNumbered(ini, kUrls, "Count", "Url", 0, kMaxUrlHistory))
        if (!u.isEmpty()) items_ << u;
}

void TUrlHistory::Save(TIniFile& ini) const {
    // Erasing first drops UrlN keys left over from a longer history.
    ini.EraseSection(kUrls);
    ini.WriteInteger(kUrls, "Count", int(items_.size()));
    for (int i = 0; i < items_.size(); ++i) ini.WriteString(kUrls, "Url" + QString::number(i), items_[i]);
}

void TUrlHistory::Add(const QString& url) {
    if (url.isEmpty() || IsBlank(url)) return;
    // ASCII case only: the path of an address may differ in letters outside it.
    const QByteArray key = url.toUtf8().toLower();
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].toUtf8().toLower() == key) {
            // The stored spelling is kept, and it moves to the front.
            items_.move(i, 0);
            return;
        }
    items_.prepend(url);
    while (items_.size() > kMaxUrlHistory) items_.removeLast();
}

QStringList DefaultOnlineServices() {
    return {QStringLiteral("https://www.radio-browser.info/"), QStringLiteral("https://dir.xiph.org/")};
}

QStringList LoadOnlineServices(const TIniFile& ini) {
    // A missing total or a total of 0 gives the built-in list, so saving an empty list brings the
    // defaults back on the next load.
    if (ini.ReadInteger(kServices, "total", 0) <= 0) return DefaultOnlineServices();
    return ReadNumbered(ini, kServices, "total", "url", 1, kMaxFavoriteEntries);
}

void SaveOnlineServices(TIniFile& ini, const QStringList& urls) {
    for (int i = 0; i < urls.size(); ++i) ini.WriteString(kServices, "url" + QString::number(i + 1), urls[i]);
    ini.WriteInteger(kServices, "total", int(urls.size()));
}

QStringList TFavoriteStreams::Defaults() {
    return {QStringLiteral("http://ice1.somafm.com/groovesalad-128-mp3"),
            QStringLiteral("http://stream.radioparadise.com/mp3-128")};
}

void TFavoriteStreams::Load(TIniFile& ini, bool fileExists) {
    // The defaults are written into the ini first, so the read below takes the same path as for an
    // existing file.
    if (!fileExists) {
        const QStringList d = Defaults();
        for (int i = 0; i < d.size(); ++i) ini.WriteString(kFavorites, "url" + QString::number(i + 1), d[i]);
        ini.WriteInteger(kFavorites, "total", int(d.size()));
    }
    items_ = ReadNumbered(ini, kFavorites, "total", "url", 1, kMaxFavoriteEntries);
}

void TFavoriteStreams::Save(TIniFile& ini) const {
    // No section erase here: stale keys past total are never read, because reading stops at total.
    for (int i = 0; i < items_.size(); ++i) ini.WriteString(kFavorites, "url" + QString::number(i + 1), items_[i]);
    ini.WriteInteger(kFavorites, "total", int(items_.size()));
}

int TFavoriteStreams::Find(const QString& typed) const {
    const QString url = WithHttpPrefix(typed);
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].compare(url, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

TFavoriteStreams::TToggle TFavoriteStreams::Toggle(QString& text) {
    text = WithHttpPrefix(text);
    // Removal happens before validation, so any listed entry can be removed, even one that would
    // now be refused.
    if (const int at = Find(text); at >= 0) {
        items_.removeAt(at);
        return TToggle::Removed;
    }
    switch (CheckTypedUrl(text)) {
    case TUrlCheck::Empty:
        return TToggle::Empty;
    case TUrlCheck::Invalid:
        return TToggle::Invalid;
    case TUrlCheck::Ok:
        break;
    }
    items_ << text;
    return TToggle::Added;
}
