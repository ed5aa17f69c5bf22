/*
 * Checks over https whether a newer build is offered. Start fetches the description file,
 * ScanUpdateInfo reads its keys, and VersionToNumber compares versions. When the server's version
 * is higher, a second fetch gets the change list. Each fetch enforces https on every hop, a size
 * cap, and a connect and a transfer timeout, and reports back through a callback. result_ collects
 * the outcome across both callbacks. finish clears running_ and emits Finished exactly once per
 * accepted Start. The free helpers are public so the flow and tests can use the same parsing.
 */
#include "UpdateCheck.h"
#include "AppPaths.h"
#include "IniFile.h"
#include "SafeFile.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringList>
#include <QTimer>
#include <memory>

namespace {
// Enough for a long redirect chain of a download mirror, short of a loop.
constexpr int kMaxRedirects = 5;
// Caps the extra CA certificate file at 1 MiB.
constexpr qint64 kMaxCaFileBytes = 1 << 20;

// A body as text: UTF-8 with any BOM dropped, every line break style made "\n".
QString lineText(const QByteArray& body) {
    // Drops the UTF-8 byte order mark.
    QString text = QString::fromUtf8(body.startsWith("\xEF\xBB\xBF") ? body.mid(3) : body);
    // CRLF is replaced before lone CR, so a CRLF pair becomes one line break and not two.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    return text;
}

bool isHttps(const QUrl& url) {
    return url.isValid() && url.scheme().compare("https", Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}
} // namespace

bool ParseKeyValue(const QString& line, const QString& key, QString* value) {
    const QString t = line.trimmed();
    // Requires at least one character after "=": with key "URL", "URL=" (size 4) fails. Because t
    // is trimmed, the value that results is never empty.
    if (key.isEmpty() || t.size() <= key.size() + 1) return false;
    // The "=" check keeps "URL" from matching "URL_Win32=..." because index 3 holds "_" there.
    // Indexing is in range after the size test above.
    if (!t.startsWith(key, Qt::CaseInsensitive) || t[key.size()] != '=') return false;
    *value = t.mid(key.size() + 1).trimmed();
    return true;
}

TUpdateInfo ScanUpdateInfo(const QByteArray& body) {
    TUpdateInfo info;
    struct Key {
        const char* name;
        QString TUpdateInfo::*field;
    };
    // Member pointers let one loop fill every field, and each field is named once.
    static const Key keys[] = {
        {"Version", &TUpdateInfo::Version},         {"URL_Linux64", &TUpdateInfo::UrlLinux64},
        {"URL", &TUpdateInfo::Url},                 {"URL_WhatsNew", &TUpdateInfo::UrlWhatsNew},
        {"URL_Win32", &TUpdateInfo::UrlWin32},      {"URL_Win64", &TUpdateInfo::UrlWin64},
        {"URL_Eula", &TUpdateInfo::UrlEula},
    };
    const QString text = lineText(body);
    QString value;
    // Every line is tried against every key.
    for (const QStringView line : QStringView(text).split('\n')) {
        const QString l = line.toString();
        for (const Key& k : keys) {
            QString& field = info.*k.field;
            // A filled field is skipped, so the first matching line per key wins.
            if (field.isEmpty() && ParseKeyValue(l, QString::fromLatin1(k.name), &value))
                field = value;
        }
    }
    return info;
}

quint64 VersionToNumber(const QString& version) {
    const QStringList parts = version.split('.');
    quint64 number = 0;
    for (int i = 0; i < 4; ++i) {
        quint64 part = 0;
        if (i < parts.size()) {
            const QString p = parts[i].trimmed();
            bool ok = false;
            const qlonglong v = p.toLongLong(&ok, 10);
            // "-1" must not wrap round to 65535 and look newer.
            if (ok && v >= 0) part = quint64(v) % 65536;
        }
        // Four 16-bit parts fill 64 bits without overflow: "1.2.3" is ((1*65536+2)*65536+3)*65536.
        number = number * 65536 + part;
    }
    return number;
}

QString GetOwnVersion() {
    const QStringList parts = QStringLiteral(ORVESSA_PROJECT_VERSION).split('.');
    QStringList four;
    for (int i = 0; i < 4; ++i) four << QString::number(i < parts.size() ? parts[i].toInt() : 0);
    return four.join('.');
}

QString AddCacheBuster(const QString& address, quint64 tick) {
    // For example, "a?b=1" with tick 42 gives "a?b=1&_=42", and "a" gives "a?_=42".
    return address + (address.contains('?') ? "&_=" : "?_=") + QString::number(tick);
}

QString AddCacheBuster(const QString& address) {
    // The monotonic clock's milliseconds: the system's tick count.
    QElapsedTimer now;
    now.start();
    return AddCacheBuster(address, quint64(now.msecsSinceReference()));
}

bool IsWebAddress(const QString& address) {
    // StrictMode makes malformed addresses invalid and not silently repaired.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

QString DownloadAddress(const TUpdateInfo& info, const QString& infoAddress) {
    if (!info.UrlLinux64.isEmpty()) return info.UrlLinux64;
    if (!info.Url.isEmpty()) return info.Url;
    // With neither key set, the description file's own address is the download target.
    return infoAddress.trimmed();
}

QString PlainServerText(const QByteArray& body) {
    const QString text = lineText(body);
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c == '\n' || c == '\t' || !(c.category() == QChar::Other_Control)) out += c;
    return out;
}

TUpdateSettings TUpdateSettings::Read() {
    TUpdateSettings s;
    // Without an application directory, no config file is read and the defaults stand.
    if (AppDir.isEmpty()) return s;
    const TIniFile ini = ConfigIni();
    const QString address = ini.ReadString("Update", "InfoUrl", "").trimmed();
    // A blank InfoUrl keeps the built-in address.
    if (!address.isEmpty()) s.Address = address;
    s.ExtraCaFile = ini.ReadString("Update", "ExtraCaFile", "").trimmed();
    return s;
}

// The manager is a child of this object and is destroyed with it.
TUpdateCheck::TUpdateCheck(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)), own_(GetOwnVersion()) {}

TUpdateCheck::~TUpdateCheck() = default;

bool TUpdateCheck::LoadExtraCaFile(const QString& path, QString* error) {
    QByteArray pem;
    QString why;
    // Reads at most kMaxCaFileBytes and stops there.
    if (ReadRegularFile(path, kMaxCaFileBytes, &pem, &why) != TReadStatus::Ok) {
        if (error) *error = QString("cannot read %1: %2").arg(path, why);
        return false;
    }
    const QList<QSslCertificate> certs = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certs.isEmpty()) {
        if (error) *error = QString("no certificate in %1").arg(path);
        return false;
    }
    // Replaces earlier certificates only on success. A failed load keeps the previous set.
    extraCa_ = certs;
    return true;
}

void TUpdateCheck::SetTimeouts(int connectMs, int responseMs) {
    // Zero or negative values become 1 ms.
    connectMs_ = std::max(1, connectMs);
    responseMs_ = std::max(1, responseMs);
}

bool TUpdateCheck::Start(const QString& infoAddress) {
    // A refused Start changes no state and emits nothing.
    if (running_) return false;
    running_ = true;
    address_ = infoAddress.trimmed();
    result_ = {};
    result_.Current = own_;
    if (address_.isEmpty()) {
        result_.Error = "no address to check";
        // Deferred to the event loop, so even an immediate failure arrives after Start returns, as
        // with a real fetch.
        QTimer::singleShot(0, this, &TUpdateCheck::finish);
        return true;
    }
    fetch(address_, kMaxUpdateInfoBytes, [this](const QByteArray& body, const QString& error) {
        if (!error.isEmpty()) {
            result_.Error = error;
            return finish();
        }
        const TUpdateInfo info = ScanUpdateInfo(body);
        if (info.Version.isEmpty()) {
            result_.Error = "the description file has no Version";
            return finish();
        }
        result_.Latest = info.Version;
        // An equal version counts as not newer.
        if (VersionToNumber(own_) >= VersionToNumber(info.Version)) {
            result_.Status = TUpdateResult::TStatus::NotNewer;
            return finish();
        }
        result_.Status = TUpdateResult::TStatus::Newer;
        result_.Download = DownloadAddress(info, address_);
        // No change list address ends the check with Newer status and an empty Changelog.
        if (info.UrlWhatsNew.isEmpty()) return finish();
        // A change list that cannot be had still leaves the offer standing.
        fetch(info.UrlWhatsNew, kMaxChangelogBytes, [this](const QByteArray& text, const QString& error) {
            if (error.isEmpty()) {
                result_.Changelog = PlainServerText(text);
                result_.ChangelogBytes = text.size();
            }
            // finish runs whether or not the change list arrived.
            finish();
        });
    });
    return true;
}

void TUpdateCheck::finish() {
    running_ = false;
    emit Finished(result_);
}

void TUpdateCheck::fetch(const QString& address, qint64 maxBytes, TDone done) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // A non-https address is reported through done on the next event loop turn, keeping the
    // callback asynchronous.
    if (!isHttps(url)) {
        const QString error = QString("not an https address: %1").arg(address.left(200));
        QTimer::singleShot(0, this, [done, error] { done({}, error); });
        return;
    }
    // The cache buster goes on the fully encoded form, so the query keeps its existing escaping.
    QNetworkRequest request(QUrl(AddCacheBuster(url.toString(QUrl::FullyEncoded))));
    // With this policy each redirect waits for redirectAllowed, so the handler below can refuse
    // it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // The transfer timeout aborts when no data arrives for responseMs_, which shows up as
    // OperationCanceledError.
    request.setTransferTimeout(responseMs_);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setHeader(QNetworkRequest::UserAgentHeader, "Orvessa/" + own_);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!extraCa_.isEmpty()) ssl.addCaCertificates(extraCa_);
    request.setSslConfiguration(ssl);

    QNetworkReply* reply = manager_->get(request);
    struct TState {
        QByteArray body;
        QString error; // set when we end the request ourselves
    };
    // Shared so the lambdas can use the body and the stop reason after fetch returns.
    auto state = std::make_shared<TState>();
    // Only the first reason is kept. abort then leads to finished, which reports it.
    const auto stop = [reply, state](const QString& why) {
        if (state->error.isEmpty()) state->error = why;
        reply->abort();
    };
    // Parented to the reply, so the timer is deleted with it.
    auto* connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    connect(connectTimer, &QTimer::timeout, reply, [stop] { stop("the server did not answer in time"); });
    connectTimer->start(connectMs_);
    // Once the request is out, only the transfer timeout applies.
    connect(reply, &QNetworkReply::requestSent, connectTimer, &QTimer::stop);
    connect(reply, &QNetworkReply::redirected, reply, [reply, stop](const QUrl& target) {
        // Never downgrade: every hop stays on https.
        if (isHttps(target))
            emit reply->redirectAllowed();
        else
            stop(QString("redirected to an address that is not https: %1")
                     .arg(target.toString().left(200)));
    });
    // Rejects early when the declared Content-Length exceeds the cap. Answers without that header
    // are caught while reading.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stop, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            stop(QString("the answer is larger than %1 bytes").arg(maxBytes));
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, state, stop, maxBytes] {
        // Never holds more than maxBytes + 1 bytes: with 65536 as the cap, byte 65537 proves the
        // answer too big.
        state->body += reply->read(maxBytes + 1 - state->body.size());
        if (state->body.size() > maxBytes) stop(QString("the answer is larger than %1 bytes").arg(maxBytes));
    });
    // Context this: if the checker is gone, done is not called.
    connect(reply, &QNetworkReply::finished, this, [reply, state, done, maxBytes] {
        reply->deleteLater();
        // Collects bytes that arrived without a readyRead before the end. This is skipped after a
        // stop, whose body is discarded anyway.
        if (state->error.isEmpty() && reply->bytesAvailable() > 0) {
            state->body += reply->read(maxBytes + 1 - state->body.size());
            if (state->body.size() > maxBytes)
                state->error = QString("the answer is larger than %1 bytes").arg(maxBytes);
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QString error = state->error;
        // The order matters: our own reason comes first, so a cancel with no reason of ours can
        // only be the transfer timeout. A non-200 HTTP status comes next, then Qt's error text,
        // and a status of 0 with no error last.
        if (error.isEmpty() && reply->error() == QNetworkReply::OperationCanceledError)
            error = "the server did not answer in time"; // the transfer time-out ends it so
        else if (error.isEmpty() && status != 0 && status != 200)
            error = QString("the server answered %1").arg(status);
        else if (error.isEmpty() && reply->error() != QNetworkReply::NoError)
            error = reply->errorString();
        else if (error.isEmpty() && status != 200)
            error = "no answer from the server";
        // The body is passed only on success, so callers never see a partial answer.
        done(error.isEmpty() ? state->body : QByteArray(), error);
    });
}
