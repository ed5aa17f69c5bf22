#pragma once
// "New version available": the message, the change list, Download or Later.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TUpdateAvailableForm : public QDialog {
    Q_OBJECT
public:
    // The modal results of the two buttons.
    static constexpr int kResultYes = 6, kResultNo = 7;

    explicit TUpdateAvailableForm(QWidget* owner);
    // Fills the message and the change list (server text, shown as plain text).
    void SetContent(const QString& newVersion, const QString& ownVersion, const QString& changelog);
    void reject() override; // Escape and closing the window mean Later

    QLabel* lblMessage = nullptr;
    QPlainTextEdit* memoChangelog = nullptr;
    QPushButton *btnDownload = nullptr, *btnLater = nullptr;
};

// Shows the dialog modally over owner (else the active or main window) and returns its result.
int ShowUpdateDialog(QWidget* owner, const QString& newVersion, const QString& ownVersion,
                     const QString& changelog);
