#pragma once
// The options window's update button: the check runs in the background, then one message
// ("No new version available." or "Could not check for updates.") or the dialog, and on
// Download the address goes to the desktop's opener when it is a web address.

#include "UpdateCheck.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QWidget;

class TUpdateFlow : public QObject {
    Q_OBJECT
public:
    explicit TUpdateFlow(QWidget* owner);
    TUpdateCheck& Check() { return *check_; }

    // Replaceable for tests: the opener (QDesktopServices::openUrl) and the dialog.
    std::function<bool(const QUrl&)> Opener;
    std::function<int(const QString& newVersion, const QString& own, const QString& changelog)> Dialog;

    // Runs the check against the configured address (settings read now); done is called
    // when everything, the dialog included, is over. False while a check runs.
    bool Start(std::function<void()> done);
    bool Start(const QString& address, std::function<void()> done);

signals:
    // After the user's answer: what happened, and the address handed to the opener ("" for none).
    void Completed(const TUpdateResult& result, const QString& opened);

private:
    void finished(const TUpdateResult& result);
    QPointer<QWidget> owner_;
    TUpdateCheck* check_;
    std::function<void()> done_;
};
