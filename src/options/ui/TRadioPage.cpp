/*
 * Builds the Radio page's widgets and wires them to a TRadioConnector, whose Status signal reaches
 * onStatus; onStatus turns each status code into the state, title and transfer labels. Every state
 * text passes through setState, which also emits StateShown. The favourites are loaded from the
 * ini file in the constructor, copied into the combo box by fillCombo, toggled by the favourites
 * button and saved again in the destructor. SetPorts hands StopMain and Install on to the
 * connector; until it is called, the page uses no proxy, a message box and the system beep.
 */
#include "TRadioPage.h"
#include "SkinIcons.h"

#include "FavoriteUrls.h"
#include "IniFile.h"
#include "RadioConnector.h"
#include "RadioLang.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TRadioPage::TRadioPage(QWidget* parent)
    : QWidget(parent), FavoriteList(std::make_unique<TFavoriteStreams>()) {
    setObjectName("RadioPage");
    auto* v = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    ChoixOnlinePl = new QComboBox(this);
    ChoixOnlinePl->setObjectName("ChoixOnlinePl");
    // Editable with NoInsert: a typed address never becomes an item, so the list only ever holds
    // the favourites put there by fillCombo.
    ChoixOnlinePl->setEditable(true);
    ChoixOnlinePl->setInsertPolicy(QComboBox::NoInsert);
    ChoixOnlinePl->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btnFavorite = new QToolButton(this);
    btnFavorite->setObjectName("btnFavorite");
    ServerChoice = new QPushButton("Connect", this);
    ServerChoice->setObjectName("ServerChoice");
    row->addWidget(ChoixOnlinePl, 1);
    row->addWidget(btnFavorite);
    row->addWidget(ServerChoice);
    v->addLayout(row);
    auto* info = new QFormLayout;
    LbState = new QLabel(LangText(SNotPLaying), this);
    LbState->setObjectName("LbState");
    LbDetails = new QLabel(this);
    LbDetails->setObjectName("LbDetails");
    LbDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbTransfer = new QLabel(this);
    lbTransfer->setObjectName("lbTransfer");
    // Plain text, so station names and titles sent by the stream are shown as typed rather than
    // read as rich text.
    for (QLabel* l : {LbState, LbDetails, lbTransfer}) l->setTextFormat(Qt::PlainText);
    info->addRow("State:", LbState);
    info->addRow("Title:", LbDetails);
    info->addRow("Transfer:", lbTransfer);
    v->addLayout(info);
    auto* note = new QLabel("The proxy and the direct connection are set on the Miscellaneous page.", this);
    note->setObjectName("lbRadioProxyNote");
    note->setWordWrap(true);
    note->setEnabled(false);
    v->addWidget(note);
    v->addStretch();

    Connection = new TRadioConnector(this);
    connect(Connection, &TRadioConnector::Status, this, &TRadioPage::onStatus);
    // Installed marks the radio as playing; only StopRadio and RadioFailed clear the flag again.
    connect(Connection, &TRadioConnector::Installed, this, [this] { IsRadioPlaying = true; });
    connect(ServerChoice, &QPushButton::clicked, this, &TRadioPage::ServerChoiceClick);
    connect(btnFavorite, &QToolButton::clicked, this, &TRadioPage::btnFavoriteClick);
    connect(ChoixOnlinePl, &QComboBox::currentTextChanged, this, &TRadioPage::ChoixOnlinePlChange);

    const QString file = FavoriteUrlsFile();
    TIniFile ini(file);
    FavoriteList->Load(ini, QFileInfo::exists(file));
    // fillCombo({}) leaves the edit text empty, so the first favourite is selected next. Signals
    // were blocked while filling, so ChoixOnlinePlChange is called by hand to set the button.
    fillCombo({});
    if (ChoixOnlinePl->count() > 0) ChoixOnlinePl->setCurrentIndex(0);
    ChoixOnlinePlChange();
}

TRadioPage::~TRadioPage() {
    SaveFavorites();
    // The connector goes with this widget: it cancels and joins its workers.
}

void TRadioPage::SetPorts(TRadioPagePorts ports) {
    Ports = std::move(ports);
    Connection->SetPorts({Ports.StopMain, Ports.Install});
}

void TRadioPage::SaveFavorites() {
    TIniFile ini(FavoriteUrlsFile());
    FavoriteList->Save(ini);
}

void TRadioPage::fillCombo(const QString& keepText) {
    // Blocks currentTextChanged while the items are replaced, so ChoixOnlinePlChange does not run
    // for every intermediate text; callers refresh the button afterwards.
    const QSignalBlocker block(ChoixOnlinePl);
    ChoixOnlinePl->clear();
    ChoixOnlinePl->addItems(FavoriteList->Items());
    // Puts back the given text even if it is no longer in the list. For example, after a favourite
    // is removed, its address stays in the edit box.
    ChoixOnlinePl->setEditText(keepText);
}

void TRadioPage::ChoixOnlinePlChange() {
    const bool known = FavoriteList->Find(ChoixOnlinePl->currentText()) >= 0;
    SkinIcons::Set(btnFavorite, known ? "RemoveFromFavorites" : "AddToFavorites");
    btnFavorite->setToolTip(LangText(known ? SRemoveFromFavorites : SAddToFavorites));
}

void TRadioPage::btnFavoriteClick() {
    QString text = ChoixOnlinePl->currentText().trimmed();
    const auto result = FavoriteList->Toggle(text);
    fillCombo(text);
    const auto tell = [this](const QString& m) {
        if (Ports.Message)
            Ports.Message(m);
        else
            QMessageBox::warning(this, window()->windowTitle(), m);
    };
    // Only the Empty and Invalid outcomes are reported. For Invalid, %s is replaced by the trimmed
    // address; any other outcome shows nothing.
    if (result == TFavoriteStreams::TToggle::Empty) tell(LangText(SEnterUrl));
    if (result == TFavoriteStreams::TToggle::Invalid) tell(LangText(SInvalidUrl).replace("%s", text));
    ChoixOnlinePlChange();
}

void TRadioPage::ServerChoiceClick() {
    // The address as typed; the engine refuses what it cannot open and the page says so.
    const QString url = ChoixOnlinePl->currentText().trimmed();
    const QString proxy = Ports.Proxy ? Ports.Proxy() : QString();
    // A false return means the connector refused at once, which is only beeped; failures after
    // that arrive later through onStatus as RadioFailed.
    if (!Connection->Connect(url, proxy)) {
        if (Ports.Beep)
            Ports.Beep();
        else
            QApplication::beep();
    }
}

void TRadioPage::StopRadio() {
    // The connection is cancelled first; then the labels go back to "not playing" and the flag is
    // cleared.
    Connection->Cancel();
    LbDetails->clear();
    lbTransfer->clear();
    setState(LangText(SNotPLaying));
    IsRadioPlaying = false;
}

void TRadioPage::setState(const QString& text) {
    LbState->setText(text);
    emit StateShown(text);
}

void TRadioPage::onStatus(int code, const QString& text, int value) {
    switch (code) {
    case RadioConnecting:
        LbDetails->clear();
        lbTransfer->clear();
        setState(LangText(SConnecting));
        break;
    case RadioFailed: {
        IsRadioPlaying = false;
        setState(LangText(SNotPLaying));
        // For RadioFailed, the value argument is the number put into the message in place of %s.
        const QString m = LangText(SCantPlayStream).replace("%s", QString::number(value));
        if (Ports.Message)
            Ports.Message(m);
        else
            QMessageBox::warning(this, window()->windowTitle(), m);
        break;
    }
    case RadioBuffering:
        // The value is a percentage: a value of 42 shows the buffering text followed by " 42%".
        setState(LangText(SBuffering) + QString(" %1%").arg(value));
        break;
    case RadioStation:
        setState(text);
        break;
    case RadioBitrate:
        lbTransfer->setText(LangText(SBitrate) + ": " + text);
        break;
    case RadioTitle:
        LbDetails->setText(text);
        break;
    // The HTTP status and the bitrate share the transfer label, so whichever arrives last is
    // shown.
    case RadioHttpStatus:
        lbTransfer->setText(text);
        break;
    default:
        break;
    }
}
