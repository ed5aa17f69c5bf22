#pragma once
// Passwords in the desktop's secret store (the Secret Service on the session bus, through
// libsecret), never in the program's own files. Every call answers within a few seconds:
// without a session bus or a running store the answer is NoService.

#include <QString>

enum class TSecretStatus { Ok, NotFound, NoService };

struct TSecretLookup {
    TSecretStatus Status = TSecretStatus::NoService;
    QString Secret;
};

// key names the secret within this program ("proxy", then the user and server it is for);
// label is what the desktop's password manager shows.
TSecretStatus StoreSecret(const QString& key, const QString& secret, const QString& label);
TSecretLookup LookupSecret(const QString& key);
TSecretStatus ClearSecret(const QString& key);
