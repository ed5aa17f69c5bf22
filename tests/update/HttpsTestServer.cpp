/*
 * A QTcpServer that serves HTTPS on loopback for tests. Start runs openssl to make a one-day
 * self-signed RSA certificate and key in a temporary folder, loads both, and listens. Url,
 * Certificates and CertificateFile depend on that state, so they follow a successful Start. Each
 * connection becomes a QSslSocket with that certificate and buffers bytes until the headers end.
 * It then records the target, looks up the route by path, and writes one answer before closing.
 * The destructor stops listening and deletes the folder.
 */
#include "HttpsTestServer.h"
#include "PulseTestServer.h" // RunProgram, MakeTempFolder

#include <QFile>
#include <QSslSocket>
#include <QUrl>
#include <memory>

THttpsTestServer::THttpsTestServer() = default;

THttpsTestServer::~THttpsTestServer() {
    close();
    // Removes the folder only when Start created one.
    if (!folder_.isEmpty()) RemoveTree(folder_.toStdString());
}

bool THttpsTestServer::Start() {
    folder_ = QString::fromStdString(MakeTempFolder("orvessa-https"));
    const std::string key = (folder_ + "/key.pem").toStdString();
    const std::string cert = CertificateFile().toStdString();
    const char* const argv[] = {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                "-keyout", key.c_str(), "-out", cert.c_str(), "-days", "1",
                                "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                nullptr};
    std::string output;
    if (RunProgram(argv, &output) != 0) {
        error_ = "openssl could not make a certificate: " + QString::fromStdString(output);
        return false;
    }
    QFile certFile(CertificateFile()), keyFile(QString::fromStdString(key));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        error_ = "cannot read the certificate";
        return false;
    }
    certificate_ = QSslCertificate(certFile.readAll(), QSsl::Pem);
    key_ = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (certificate_.isNull() || key_.isNull()) {
        error_ = "the certificate or key does not load";
        return false;
    }
    // No port is given, so the system picks a free one; Url reads it back from serverPort.
    if (!listen(QHostAddress::LocalHost)) {
        error_ = errorString();
        return false;
    }
    return true;
}

QString THttpsTestServer::Url(const QString& path) const {
    return QString("https://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

void THttpsTestServer::incomingConnection(qintptr descriptor) {
    // The socket is parented to the server, so one still open when the server goes is deleted with
    // it.
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate_);
    socket->setPrivateKey(key_);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    struct TPending {
        QByteArray request;
        bool answered = false;
    };
    // Shared with the lambda so the buffer and flag live as long as the connection's handler.
    auto pending = std::make_shared<TPending>();
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, pending] {
        pending->request += socket->readAll();
        // Only one answer per connection; bytes arriving after it are buffered and ignored.
        if (pending->answered || !pending->request.contains("\r\n\r\n")) return;
        pending->answered = true;
        const QByteArray& request = pending->request;
        // For a request line like "GET /x?_=1 HTTP/1.1", the second word "/x?_=1" is the target.
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        const QString target = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
        // Recorded before the lookup, so unrouted and silent requests also appear in Requests.
        requests_ << target;
        // The query is dropped before matching, so a cache buster does not keep a route from being
        // found.
        const QString path = QUrl(target).path();
        const auto it = routes_.constFind(path);
        const THttpsRoute route = it == routes_.constEnd() ? Answer(404, "not found") : *it;
        // Never writes or closes, leaving the client to time out.
        if (route.silent) return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " Whatever\r\n";
        if (!route.location.isEmpty()) head += "Location: " + route.location + "\r\n";
        if (route.sendLength)
            head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        head += "Content-Type: text/plain\r\nConnection: close\r\n\r\n";
        socket->write(head + route.body);
        // Without Content-Length, the body ends only with this close, which Connection: close
        // announces.
        socket->disconnectFromHost();
    });
    // Started after the handlers are connected; readyRead then delivers decrypted bytes.
    socket->startServerEncryption();
}
