/*
 * Provides a per-user runtime folder and a same-user check for the peer of a connected local
 * socket.
 */
#include "LocalPeer.h"

#include <QDir>
#include <QFile>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

QString PrivateRuntimeFolder() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder = base.isEmpty() ? QString("/tmp/orvessa-%1").arg(getuid()) : base + "/orvessa";
    const QByteArray path = QFile::encodeName(folder);
    // A failed mkdir is ignored: an existing folder is fine, and the checks below decide.
    mkdir(path.constData(), 0700);
    struct stat st {};
    // Refuse a folder someone else owns or others can write into: they could plant a socket.
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return {};
    // Group and other permission bits are removed; if that fails, no folder is returned.
    if ((st.st_mode & 0077) != 0 && chmod(path.constData(), 0700) != 0) return {};
    return folder;
}

bool PeerIsSameUser(qintptr socketDescriptor) {
#ifdef SO_PEERCRED
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == getuid();
#else
    (void)socketDescriptor;
    // Without SO_PEERCRED no peer can be confirmed, so every peer is refused.
    return false;
#endif
}
