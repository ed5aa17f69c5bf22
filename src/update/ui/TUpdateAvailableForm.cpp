/*
 * Builds the "new version available" dialog: a plain-text message label, a read-only change list
 * and Download and Later buttons, which end exec with kResultYes or kResultNo. SetContent fills
 * the label from the translated template and the change list from server text. ShowUpdateDialog
 * creates the form, fills it, centres it and runs it modally.
 */
#include "TUpdateAvailableForm.h"
#include "Languages.h"
#include "UpdateLang.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TUpdateAvailableForm::TUpdateAvailableForm(QWidget* owner) : QDialog(owner) {
    setObjectName("UpdateAvailableForm");
    // Qt::Tool gives the dialog a tool window frame.
    setWindowFlags(windowFlags() | Qt::Tool);
    setWindowTitle("New version available");
    setSizeGripEnabled(true);
    setMinimumSize(500, 350);
    auto* v = new QVBoxLayout(this);
    // Placeholder until SetContent fills it.
    lblMessage = new QLabel("Loading...", this);
    lblMessage->setObjectName("lblMessage");
    // The version comes from the server: never read as rich text.
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setWordWrap(true);
    v->addWidget(lblMessage);
    memoChangelog = new QPlainTextEdit(this);
    memoChangelog->setObjectName("memoChangelog");
    memoChangelog->setReadOnly(true);
    memoChangelog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoChangelog->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("Consolas");
    mono.setStyleHint(QFont::Monospace);
    // Consolas is only a preference. If the font that resolves is not fixed pitch, the system's
    // fixed font is used.
    if (!QFontInfo(mono).fixedPitch()) mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    memoChangelog->setFont(mono);
    v->addWidget(memoChangelog, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnDownload = new QPushButton("Download", this);
    btnDownload->setObjectName("btnDownload");
    // Default button: Enter chooses Download.
    btnDownload->setDefault(true);
    btnLater = new QPushButton("Later", this);
    btnLater->setObjectName("btnLater");
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnLater);
    v->addLayout(buttons);
    // done ends exec with this value, so the caller compares with kResultYes and not
    // QDialog::Accepted.
    connect(btnDownload, &QPushButton::clicked, this, [this] { done(kResultYes); });
    connect(btnLater, &QPushButton::clicked, this, [this] { done(kResultNo); });
    TLanguages::instance().TranslateWindow(this, "UpdateDialog",
                                           {"lblMessage.text", "memoChangelog.plainText"});
    // Starting size. ShowUpdateDialog centres on this size because it moves the form before
    // showing it.
    resize(560, 400);
}

// Maps Escape and window close to 7 instead of QDialog's Rejected, 0.
void TUpdateAvailableForm::reject() {
    done(kResultNo);
}

void TUpdateAvailableForm::SetContent(const QString& newVersion, const QString& ownVersion,
                                      const QString& changelog) {
    QString message = LangText(SUpdateDialogMessage);
    // The template's CRLF becomes one line break.
    message.replace("\r\n", "\n");
    // Two "%s" in order; a translation that drops one simply shows less.
    qsizetype from = 0;
    // Fills the template in order: newVersion replaces the first "%s", then ownVersion replaces
    // the next one after it.
    for (const QString& value : {newVersion, ownVersion}) {
        const qsizetype at = message.indexOf("%s", from);
        if (at < 0) break;
        message.replace(at, 2, value);
        // Searching resumes past the inserted text: if newVersion is "%s", from moves beyond it,
        // so ownVersion fills the template's own second "%s".
        from = at + value.size(); // a "%s" the server sent is not ours to fill
    }
    lblMessage->setText(message);
    // A change list of only whitespace shows the "not available" text.
    if (changelog.trimmed().isEmpty())
        memoChangelog->setPlainText(LangText(SUpdateChangelogUnavailable));
    else
        memoChangelog->setPlainText(changelog);
    // Puts the cursor at the start so the view shows the top of the list.
    QTextCursor start = memoChangelog->textCursor();
    start.movePosition(QTextCursor::Start);
    memoChangelog->setTextCursor(start);
}

int ShowUpdateDialog(QWidget* owner, const QString& newVersion, const QString& ownVersion,
                     const QString& changelog) {
    // The active window may also be null. The dialog then has no parent and is centred on the
    // screen.
    if (!owner) owner = QApplication::activeWindow();
    TUpdateAvailableForm form(owner);
    form.SetContent(newVersion, ownVersion, changelog);
    const QRect around = owner ? owner->frameGeometry()
                               : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                  : QRect());
    // Without an owner or a screen the geometry is invalid, and the window system places the
    // dialog.
    if (around.isValid()) form.move(around.center() - form.rect().center());
    // Blocks in a local event loop until a button, Escape or close ends it.
    return form.exec();
}
