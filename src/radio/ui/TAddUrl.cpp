/*
 * Builds a dialog that takes one stream address, offers completion from the URL history and the
 * favourite streams kept in the favourites file, and hands a checked address to the owner's add
 * callback. The constructor lays out and wires the widgets once, and showEvent resets the box on
 * every showing. AddUrlClick checks the text and reports empty or invalid input through Message or
 * a warning box. The dialog closes only after the callback accepts the address.
 */
#include "TAddUrl.h"

#include "FavoriteUrls.h"
#include "IniFile.h"
#include "RadioLang.h"

#include <QCompleter>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

ORV_LANG(SAddUrlCaption, "Add Url");
ORV_LANG(SEnterUrlLabel, "Enter url :");
ORV_LANG(SUrlExamples, "http://radio.example.org:8000/live\r\nhttps://example.org/music/song.mp3");
ORV_LANG(SListBusy, "The list is busy: try again when it has finished.");

TAddUrl::TAddUrl(QWidget* owner, std::function<bool(const QString& url)> add)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), Add(std::move(add)) {
    setObjectName("AddUrl");
    setWindowTitle(LangText(SAddUrlCaption));
    auto* v = new QVBoxLayout(this);
    auto* prompt = new QLabel(LangText(SEnterUrlLabel), this);
    prompt->setObjectName("lbEnterUrl");
    // The box starts with the scheme already typed; showEvent puts it back on every showing, so a
    // reopened dialog never shows the last address.
    EditUrl = new QLineEdit("http://", this);
    EditUrl->setObjectName("EditUrl");
    EditUrl->setMinimumWidth(360);
    // The examples are stored with "\r\n" between them and converted to "\n" so the label shows
    // one per line; disabling the label greys it out.
    auto* examples = new QLabel(LangText(SUrlExamples).replace("\r\n", "\n"), this);
    examples->setObjectName("lbExamples");
    examples->setEnabled(false);
    lbBusy = new QLabel(this);
    lbBusy->setObjectName("lbBusy");
    lbBusy->hide();
    btnAddUrl = new QPushButton(LangText(SAddUrlCaption), this);
    btnAddUrl->setObjectName("btnAddUrl");
    btCancel = new QPushButton("Cancel", this);
    btCancel->setObjectName("btCancel");
    Eq_Hide = new QPushButton("Hide", this);
    Eq_Hide->setObjectName("Eq_Hide");
    v->addWidget(prompt);
    v->addWidget(EditUrl);
    v->addWidget(examples);
    v->addWidget(lbBusy);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAddUrl);
    buttons->addWidget(btCancel);
    buttons->addWidget(Eq_Hide);
    v->addLayout(buttons);

    // Completion from the addresses the program already knows: the browser's history and
    // the radio page's favourites.
    const TIniFile ini(FavoriteUrlsFile());
    TUrlHistory history;
    history.Load(ini);
    QStringList known = history.Items();
    TFavoriteStreams favorites;
    TIniFile writable(FavoriteUrlsFile());
    // Favourites are read only when the file has a Favorites section, through a second, non-const
    // TIniFile of the same file; duplicates with the history are removed before the completer gets
    // the list.
    if (ini.SectionExists("Favorites")) favorites.Load(writable, true);
    known << favorites.Items();
    known.removeDuplicates();
    auto* completer = new QCompleter(known, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    EditUrl->setCompleter(completer);

    connect(btnAddUrl, &QPushButton::clicked, this, &TAddUrl::AddUrlClick);
    connect(EditUrl, &QLineEdit::returnPressed, this, &TAddUrl::AddUrlClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Eq_Hide, &QPushButton::clicked, this, &QDialog::reject);
    // Enter belongs to the box (it adds); no button may take it and close the dialog.
    for (QPushButton* b : {btnAddUrl, btCancel, Eq_Hide}) b->setAutoDefault(false);
}

void TAddUrl::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    EditUrl->setText("http://");
    lbBusy->hide();
    EditUrl->setFocus();
    // Centred on the dialog's own screen, or on the primary screen when it has none yet.
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

void TAddUrl::AddUrlClick() {
    QString text = EditUrl->text().trimmed();
    const auto tell = [this](const QString& m) {
        if (Message)
            Message(m);
        else
            QMessageBox::warning(this, windowTitle(), m);
    };
    switch (CheckTypedUrl(text)) {
    case TUrlCheck::Empty:
        tell(LangText(SEnterUrl));
        return;
    case TUrlCheck::Invalid:
        // The %s in the message is replaced by the trimmed text as typed.
        tell(LangText(SInvalidUrl).replace("%s", text));
        return;
    case TUrlCheck::Ok:
        break;
    }
    // A missing callback counts as a refusal: the busy note shows and the dialog stays open with
    // the text kept, so the user can retry.
    if (!Add || !Add(text)) {
        lbBusy->setText(LangText(SListBusy));
        lbBusy->show();
        return;
    }
    EditUrl->clear();
    accept();
}
