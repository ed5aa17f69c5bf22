#pragma once
// The hot keys through the desktop's global-shortcuts portal (Wayland): one session, the
// table's keys bound to it as preferred triggers (the desktop may ask the user or change
// them), and its Activated signal.

#include "GlobalKeys.h"

#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

class TShortcutPortal : public QObject {
    Q_OBJECT
public:
    explicit TShortcutPortal(TGlobalKeysLog log);
    // False when the session bus has no such portal; the binding then goes on in the
    // background (the desktop answers when it likes).
    bool Start();
    QStringList Registered() const { return bound_; }

signals:
    void Activated(THotKeyAction action);

private slots:
    void onSessionCreated(uint response, const QVariantMap& results);
    void onBound(uint response, const QVariantMap& results);
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);

private:
    QString requestPath(const QString& token) const;

    TGlobalKeysLog log_;
    QString session_;
    QStringList bound_;
};
