#pragma once
// A loopback HTTPS server for the update check: a self-signed certificate made with openssl
// for this run only, and answers by path (status, body, redirect, or none at all).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>

struct THttpsRoute {
    int status = 200;
    QByteArray body;
    QByteArray location;          // sent as Location for a redirect
    bool silent = false;          // accepts the request and never answers
    bool sendLength = true;       // false: the body runs until the connection closes
};

inline THttpsRoute Answer(int status, const QByteArray& body) {
    THttpsRoute r;
    r.status = status;
    r.body = body;
    return r;
}
inline THttpsRoute Redirect(int status, const QByteArray& location) {
    THttpsRoute r = Answer(status, {});
    r.location = location;
    return r;
}
inline THttpsRoute Silent() {
    THttpsRoute r;
    r.silent = true;
    return r;
}
inline THttpsRoute Unsized(const QByteArray& body) {
    THttpsRoute r = Answer(200, body);
    r.sendLength = false;
    return r;
}

class THttpsTestServer : public QTcpServer {
    Q_OBJECT
public:
    THttpsTestServer();
    ~THttpsTestServer() override;
    // Makes the certificate and listens on 127.0.0.1; false with Error() set.
    bool Start();
    QString Error() const { return error_; }
    QString Url(const QString& path) const;
    QList<QSslCertificate> Certificates() const { return {certificate_}; }
    QString CertificateFile() const { return folder_ + "/cert.pem"; }

    void Route(const QString& path, const THttpsRoute& route) { routes_[path] = route; }
    // The targets as requested, query included.
    QStringList Requests() const { return requests_; }

protected:
    void incomingConnection(qintptr socket) override;

private:
    QString folder_, error_;
    QSslCertificate certificate_;
    QSslKey key_;
    QHash<QString, THttpsRoute> routes_;
    QStringList requests_;
};
