#pragma once
// The update check without a window: the description file ("Orvessa.INF") is fetched over
// https, its keys read, its version compared with ours, and the change list fetched when the
// server's version is newer. Everything the server sends is bounded and treated as plain text.

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

inline constexpr char kDefaultUpdateAddress[] = "https://www.orvessa.org/update/Orvessa.INF";
inline constexpr qint64 kMaxUpdateInfoBytes = 64 << 10;
inline constexpr qint64 kMaxChangelogBytes = 1 << 20;

// The keys of the description file; empty when absent.
struct TUpdateInfo {
    QString Version, UrlLinux64, Url, UrlWhatsNew, UrlWin32, UrlWin64, UrlEula;
};

// A line matches when, trimmed, it starts with key (any case) directly followed by "=" and
// goes on past it; value is the rest, trimmed.
bool ParseKeyValue(const QString& line, const QString& key, QString* value);
// All lines of a body (UTF-8, a BOM skipped, any line break); per key the first matching line
// with a non-empty value counts.
TUpdateInfo ScanUpdateInfo(const QByteArray& body);
// The first four dot-separated parts, 16 bits each, first part highest. A part that is not a
// decimal number, or is negative, counts as 0; others are taken modulo 65536.
quint64 VersionToNumber(const QString& version);
// Ours, from the build: major.minor.release.build.
QString GetOwnVersion();
// "?_=" or "&_=" and the tick, so no cache answers.
QString AddCacheBuster(const QString& address, quint64 tick);
QString AddCacheBuster(const QString& address); // with the system's millisecond tick
// An http or https address with a host: the only kind handed to the desktop's opener.
bool IsWebAddress(const QString& address);
// URL_Linux64, else URL, else the description file's own address.
QString DownloadAddress(const TUpdateInfo& info, const QString& infoAddress);
// Server text made fit for a plain text view: "\n" line ends, no control characters.
QString PlainServerText(const QByteArray& body);

// The description file's address: the setting [Update] InfoUrl of config.ini, else the
// built-in one. [Update] ExtraCaFile names PEM certificates trusted in addition to the
// system's (a company proxy that re-signs).
struct TUpdateSettings {
    QString Address = kDefaultUpdateAddress;
    QString ExtraCaFile;
    static TUpdateSettings Read();
};

struct TUpdateResult {
    enum class TStatus { Newer, NotNewer, Failed };
    TStatus Status = TStatus::Failed;
    QString Current, Latest;
    QString Download;         // where the download button leads (may be any text the server sent)
    QString Changelog;        // plain text; empty when there was none or it could not be fetched
    qint64 ChangelogBytes = 0;
    QString Error;            // why the check failed
};

class TUpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit TUpdateCheck(QObject* parent = nullptr);
    ~TUpdateCheck() override;

    void SetExtraCaCertificates(const QList<QSslCertificate>& certificates) { extraCa_ = certificates; }
    bool LoadExtraCaFile(const QString& path, QString* error);
    // Until the request is sent, and then between two pieces of the answer.
    void SetTimeouts(int connectMs, int responseMs);
    void SetOwnVersion(const QString& version) { own_ = version; }

    // Starts a check; Finished comes once, later, from the event loop. False (and no
    // Finished) while one is running.
    bool Start(const QString& infoAddress);
    bool IsRunning() const { return running_; }

signals:
    void Finished(const TUpdateResult& result);

private:
    using TDone = std::function<void(const QByteArray& body, const QString& error)>;
    void fetch(const QString& address, qint64 maxBytes, TDone done);
    void finish();

    QNetworkAccessManager* manager_;
    QList<QSslCertificate> extraCa_;
    int connectMs_ = 5000, responseMs_ = 10000;
    QString own_;
    QString address_;
    TUpdateResult result_;
    bool running_ = false;
};
