/*
 * Ties the update check to the interface: Start reads the settings, loads an optional extra CA
 * file and starts the check. finished shows a message or the dialog, sends a web download address
 * to the opener on Download, calls the caller's done callback once and emits Completed. Opener and
 * Dialog are plain members, so tests can replace the desktop and the window.
 */
#include "UpdateFlow.h"
#include "LangConsts.h"
#include "Log.h"
#include "TUpdateAvailableForm.h"
#include "UpdateLang.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QWidget>

TUpdateFlow::TUpdateFlow(QWidget* owner)
    : QObject(owner), owner_(owner), check_(new TUpdateCheck(this)) {
    Opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    Dialog = [this](const QString& newVersion, const QString& own, const QString& changelog) {
        // owner_ is a QPointer and becomes null if the owner is destroyed, and ShowUpdateDialog
        // then uses the active window.
        return ShowUpdateDialog(owner_, newVersion, own, changelog);
    };
    connect(check_, &TUpdateCheck::Finished, this, &TUpdateFlow::finished);
}

bool TUpdateFlow::Start(std::function<void()> done) {
    const TUpdateSettings settings = TUpdateSettings::Read();
    if (!settings.ExtraCaFile.isEmpty()) {
        QString error;
        // A CA file that cannot be loaded is only logged. The check still runs with the
        // certificates already set.
        if (!check_->LoadExtraCaFile(settings.ExtraCaFile, &error)) LogDebug("Update check: " + error);
    }
    return Start(settings.Address, std::move(done));
}

bool TUpdateFlow::Start(const QString& address, std::function<void()> done) {
    // Leaves done_ of the running check unchanged.
    if (check_->IsRunning()) return false;
    done_ = std::move(done);
    return check_->Start(address);
}

void TUpdateFlow::finished(const TUpdateResult& result) {
    QString opened;
    const auto message = [this](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, LangText(SApplicationName), text, QMessageBox::Ok, owner_);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    switch (result.Status) {
    case TUpdateResult::TStatus::Failed:
        LogDebug("Update check failed: " + result.Error);
        message(LangText(SCouldNotCheckForUpdates));
        break;
    case TUpdateResult::TStatus::NotNewer:
        message(LangText(SNoNewVersion));
        break;
    case TUpdateResult::TStatus::Newer:
        // Only Download opens an address. Later, Escape or close does nothing more.
        if (Dialog(result.Latest, result.Current, result.Changelog) == TUpdateAvailableForm::kResultYes) {
            // Only a web address goes to the opener: the server must not start a local file.
            if (IsWebAddress(result.Download)) {
                // opened is set only for an address that passes the test, so Completed reports ""
                // otherwise.
                opened = result.Download.trimmed();
                Opener(QUrl(opened, QUrl::StrictMode));
            } else {
                LogDebug("Update check: download address ignored: " + result.Download.left(200));
            }
        }
        break;
    }
    // done_ is cleared before the call, so a done that starts a new check keeps its new callback.
    // The checker already reports not running here.
    if (done_) std::exchange(done_, nullptr)();
    // Emitted after done, and after the dialog and any message box have closed.
    emit Completed(result, opened);
}
