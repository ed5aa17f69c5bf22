#pragma once
// The rules for stream and web addresses typed by the user, and the favourites file
// (orfavoriteurls.ini in the data folder): the browser's address history, the online-service
// buttons and the radio page's favourite streams.

#include <QString>
#include <QStringList>

class TIniFile;

// Counts read from the favourites file are cut here: a damaged file must not make a million
// buttons.
inline constexpr int kMaxFavoriteEntries = 1000;
inline constexpr int kMaxUrlHistory = 10;

// "http://" in front unless the text starts with http:// or https:// (any case).
QString WithHttpPrefix(const QString& text);

// What the add-URL dialog and the favourites button make of a typed address. `text` gets the
// prefix (also when refused, so the box can show it).
enum class TUrlCheck { Empty, Invalid, Ok };
TUrlCheck CheckTypedUrl(QString& text);

// The address the browser opens for a typed one: "http://" in front when it has no "://",
// except "about:blank".
QString BrowserAddress(const QString& typed);

QString FavoriteUrlsFile(); // AppDir + "orfavoriteurls.ini"

// Most recent first, at most ten, one entry per address (ASCII case ignored).
class TUrlHistory {
public:
    void Load(const TIniFile& ini);
    void Save(TIniFile& ini) const;
    // Ignores "" and about:blank; a known address moves to the front.
    void Add(const QString& url);
    const QStringList& Items() const { return items_; }

private:
    QStringList items_;
};

// The online-service buttons' addresses; the two built-in ones when none are stored.
QStringList DefaultOnlineServices();
QStringList LoadOnlineServices(const TIniFile& ini);
// Writes url1..urlN and total; longer lists' old keys stay and are ignored.
void SaveOnlineServices(TIniFile& ini, const QStringList& urls);

// The radio page's favourite streams.
class TFavoriteStreams {
public:
    static QStringList Defaults();
    // A missing file is created with the two built-in addresses first.
    void Load(TIniFile& ini, bool fileExists);
    void Save(TIniFile& ini) const;
    // Position of the address (prefixed as typed, case ignored), -1 when absent.
    int Find(const QString& typed) const;
    // The favourites button: removes a known address, adds a valid new one. `text` gets the
    // prefix, as the combo box shows it afterwards.
    enum class TToggle { Added, Removed, Empty, Invalid };
    TToggle Toggle(QString& text);
    const QStringList& Items() const { return items_; }

private:
    QStringList items_;
};
