/*
 * The tag editor window. It builds one tab each for ID3v1, ID3v2, WMA, Ogg Vorbis, tracker modules
 * and WAV headers, and fills these tabs from the playlist entry the host selects. Each button
 * click writes or removes the matching tag. The fHost callbacks supply the selected row, the
 * entry, the message display and the change notice, and any of them may be unset. DetectExtension
 * is the hub: it clears every page, works out the entry's file, runs the Update function of each
 * page LayoutForExtension names, then sets the buttons and the front tab. Saves and removes go
 * through reportSave and reportRemove, which notify the host and read the page again from the
 * file.
 */
#include "EditTags.h"

#include "FileKinds.h"
#include "FileNames.h"
#include "ID3Genres.h"
#include "ID3v1.h"
#include "ID3v2.h"
#include "LangConsts.h"
#include "Languages.h"
#include "OggVorbis.h"
#include "SafeFile.h"
#include "TagsLang.h"
#include "WAVfile.h"
#include "WMATags.h"
#include "WMAfile.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// By the name's bytes: QFileInfo misses a name that is not UTF-8.
bool isRegularFile(const QString& name) {
    // Only a plain file passes. A directory, a missing path or any other kind counts as not
    // regular, so the Update, Save and Remove paths skip it.
    return PathKindOf(name) == TPathKind::Regular;
}

// QString::replace swaps every %s in the translated text for the display form of the file name,
// not just the first.
QString withFile(const TLangConst& text, const QString& file) {
    return LangText(text).replace("%s", DisplayFileName(file));
}
} // namespace

// Each tag reader is created once and reused for every file shown; saves and the Exists checks act
// on whatever it last read.
TEditTags::TEditTags(TEditTagsHost host, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), fHost(std::move(host)),
      FileTag(std::make_unique<TID3v1>()), FileTag2(std::make_unique<TID3v2>()),
      OGGTag(std::make_unique<TOggVorbis>()), WMATag(std::make_unique<TWMAfile>()),
      WAVTag(std::make_unique<TWAVfile>()) {
    setObjectName("TagEditor");
    setWindowTitle(LangText(STagEditorCaption));
    setMinimumSize(444, 430);

    auto* layout = new QVBoxLayout(this);
    // The title bar is our own panel: a press on it moves the window.
    auto* panel = new QWidget(this);
    panel->setObjectName("Panel2");
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(4, 2, 2, 2);
    // fCaption is kept so updateCaption can append the current entry's name later.
    auto* title = fCaption = new QLabel(LangText(STagsEditorTitle), panel);
    title->setObjectName("Panel2Caption");
    title->setTextFormat(Qt::PlainText);
    auto* hide = new QPushButton("x", panel);
    hide->setObjectName("Eq_Hide");
    hide->setFixedSize(20, 20);
    panelLayout->addWidget(title, 1);
    panelLayout->addWidget(hide);
    connect(hide, &QPushButton::clicked, this, &TEditTags::Eq_HideClick);
    // The filter lets eventFilter see mouse presses on the panel, which is what makes the
    // frameless window draggable.
    panel->installEventFilter(this);
    layout->addWidget(panel);

    fPages = new QTabWidget(this);
    layout->addWidget(fPages, 1);

    // page adds the tab and writes the new Save and Remove buttons into fButtons. Those pointers
    // must be set before the connect loop further down uses them.
    QWidget* p = fV1.Sheet = page("ID3V1Sheet", "ID3TagV1", "", &fButtons.SaveTag,
                                  &fButtons.RemoveTag);
    fV1.TagExists = edit(p, "TagExists", "Tag exists", true);
    fV1.TagVersion = edit(p, "TagVersion", "Version", true);
    fV1.Title = edit(p, "Title", "Title");
    fV1.Artist = edit(p, "Artist", "Artist");
    fV1.Album = edit(p, "Album", "Album");
    fV1.Year = edit(p, "Year", "Year");
    fV1.TrackNr = edit(p, "TrackNr", "Track");
    fV1.GenreComboBox = new QComboBox(p);
    fV1.GenreComboBox->setObjectName("GenreComboBox");
    // The empty first item means no genre, so genre i sits at combo index i+1. UpdateTagID3V1 and
    // SaveTagClick both rely on this one-place shift, e.g. genre 0 is at index 1.
    fV1.GenreComboBox->addItem(QString());
    for (int i = 0; i < MaxMusicGenres; ++i)
        fV1.GenreComboBox->addItem(GenreName(i));
    addRow(p, "GenreComboBox", "Genre", fV1.GenreComboBox);
    fV1.Comments = edit(p, "Comments", "Comment");

    p = fV2.Sheet = page("ID3V2Sheet", "ID3TagV2", "2", &fButtons.SaveTag2, &fButtons.RemoveTag2);
    fV2.TagExists2 = edit(p, "TagExists2", "Tag exists", true);
    fV2.Size2 = edit(p, "Size2", "Size", true);
    fV2.TagVersion2 = edit(p, "TagVersion2", "Version", true);
    // The caption is the name without its page suffix.
    for (auto [field, n] :
         {std::pair{&TID3v2Page::Title2, "Title2"}, {&TID3v2Page::Artist2, "Artist2"},
          {&TID3v2Page::Album2, "Album2"}, {&TID3v2Page::TrackNr2, "TrackNr2"},
          {&TID3v2Page::Year2, "Year2"}, {&TID3v2Page::Genre2, "Genre2"},
          {&TID3v2Page::Comments2, "Comments2"}, {&TID3v2Page::Copyright2, "Copyright2"},
          {&TID3v2Page::Composer2, "Composer2"}, {&TID3v2Page::OrigArtist2, "OrigArtist2"},
          {&TID3v2Page::Encoder2, "Encoder2"}, {&TID3v2Page::Language2, "Language2"},
          {&TID3v2Page::Link2, "Link2"}})
        fV2.*field = edit(p, n, QString::fromLatin1(n).chopped(1));

    p = fWMA.Sheet = page("WMASheet", "WMA File", "WMA", &fButtons.SaveTagWMA,
                          &fButtons.RemoveTagWMA);
    // The caption drops the "lb" prefix and the 8-character page-and-Value suffix, e.g.
    // "lbSizeWMAValue" becomes "Size". The names must end in "Value", because clearEdits only
    // clears labels named that way.
    for (auto [field, n] :
         {std::pair{&TWMAPage::lbSizeWMAValue, "lbSizeWMAValue"},
          {&TWMAPage::lbLengthWMAValue, "lbLengthWMAValue"},
          {&TWMAPage::lbBitrateWMAValue, "lbBitrateWMAValue"},
          {&TWMAPage::lbSamplingrateWMAValue, "lbSamplingrateWMAValue"},
          {&TWMAPage::lbChannelsWMAValue, "lbChannelsWMAValue"},
          {&TWMAPage::lbVBRWMAValue, "lbVBRWMAValue"},
          {&TWMAPage::lbVersionWMAValue, "lbVersionWMAValue"}})
        fWMA.*field = value(p, n, QString::fromLatin1(n).mid(2).chopped(8));
    // chopped(3) strips the "WMA" suffix, e.g. "EncoderWMA" gives the caption "Encoder".
    for (auto [field, n] :
         {std::pair{&TWMAPage::EncoderWMA, "EncoderWMA"}, {&TWMAPage::CopyrightWMA, "CopyrightWMA"},
          {&TWMAPage::ArtistWMA, "ArtistWMA"}, {&TWMAPage::TitleWMA, "TitleWMA"},
          {&TWMAPage::AlbumWMA, "AlbumWMA"}, {&TWMAPage::GenreWMA, "GenreWMA"},
          {&TWMAPage::YearWMA, "YearWMA"}, {&TWMAPage::TrackWMA, "TrackWMA"},
          {&TWMAPage::ComposerWMA, "ComposerWMA"}, {&TWMAPage::UrlWMA, "UrlWMA"}})
        fWMA.*field = edit(p, n, QString::fromLatin1(n).chopped(3));
    // Comments and lyrics get multi-line fields, so line breaks survive the round trip through the
    // file.
    fWMA.CommentsWMA = memo(p, "CommentsWMA", "Comments");
    fWMA.LyricsWMA = memo(p, "LyricsWMA", "Lyrics");

    p = fOgg.Sheet = page("OGGVorbisSheet", "OGGVorbis", "OGG", &fButtons.SaveTagOGG,
                          &fButtons.RemoveTagOGG);
    // chopped(3) strips "Ogg", e.g. "TitleOgg" becomes "Title"; the same mid/chopped rule as on
    // the WMA page names the read-only labels below.
    for (auto [field, n] :
         {std::pair{&TOggPage::TitleOgg, "TitleOgg"}, {&TOggPage::ArtistOgg, "ArtistOgg"},
          {&TOggPage::AlbumOgg, "AlbumOgg"}, {&TOggPage::TrackNoOgg, "TrackNoOgg"},
          {&TOggPage::DateOgg, "DateOgg"}, {&TOggPage::GenreOgg, "GenreOgg"}})
        fOgg.*field = edit(p, n, QString::fromLatin1(n).chopped(3));
    fOgg.CommentOgg = memo(p, "CommentOgg", "Comment");
    for (auto [field, n] :
         {std::pair{&TOggPage::lbLengthOggValue, "lbLengthOggValue"},
          {&TOggPage::lbAverageBitrateOGGValue, "lbAverageBitrateOGGValue"},
          {&TOggPage::lbFileSizeOGGValue, "lbFileSizeOGGValue"},
          {&TOggPage::lbNominalBitrateOGGValue, "lbNominalBitrateOGGValue"},
          {&TOggPage::lbChannelsOGGValue, "lbChannelsOGGValue"},
          {&TOggPage::lbSamplingRateOGGValue, "lbSamplingRateOGGValue"},
          {&TOggPage::lbSerialNoOGGValue, "lbSerialNoOGGValue"},
          {&TOggPage::lbVersionOGGValue, "lbVersionOGGValue"},
          {&TOggPage::lbVendor1OGGValue, "lbVendor1OGGValue"},
          {&TOggPage::lbVendor2OGGValue, "lbVendor2OGGValue"}})
        fOgg.*field = value(p, n, QString::fromLatin1(n).mid(2).chopped(8));

    // With no save or remove targets, page adds only Previous and Next, so the module and WAV tabs
    // display data and cannot write it.
    p = fMusic.Sheet = page("MusicSheet", "Music File", "XM");
    fMusic.MusicNameXM = edit(p, "MusicNameXM", "Name", true);
    fMusic.MusicMessageXM = memo(p, "MusicMessageXM", "Message");
    fMusic.MusicMessageXM->setReadOnly(true);
    fMusic.SamplesXM = new QListWidget(p);
    fMusic.SamplesXM->setObjectName("SamplesXM");
    fMusic.InstrumentsXM = new QListWidget(p);
    fMusic.InstrumentsXM->setObjectName("InstrumentsXM");
    addRow(p, "SamplesXM", "Samples", fMusic.SamplesXM);
    addRow(p, "InstrumentsXM", "Instruments", fMusic.InstrumentsXM);

    p = fWAV.Sheet = page("WAVSheet", "WAV Header", "Wav");
    for (auto [field, n] :
         {std::pair{&TWAVPage::ValidHeaderWAV, "ValidHeaderWAV"},
          {&TWAVPage::FormatWAV, "FormatWAV"}, {&TWAVPage::ChannelModeWAV, "ChannelModeWAV"},
          {&TWAVPage::SampleRateWAV, "SampleRateWAV"},
          {&TWAVPage::BytesPerSecondWAV, "BytesPerSecondWAV"},
          {&TWAVPage::BlockAlignWAV, "BlockAlignWAV"},
          {&TWAVPage::BitsPerSampleWAV, "BitsPerSampleWAV"},
          {&TWAVPage::HeaderSizeWAV, "HeaderSizeWAV"}, {&TWAVPage::FileSizeWAV, "FileSizeWAV"},
          {&TWAVPage::DurationWAV, "DurationWAV"}})
        fWAV.*field = edit(p, n, QString::fromLatin1(n).chopped(3), true);

    // Each Save and Remove button is wired to its own slot; the Previous and Next buttons were
    // already connected inside page.
    for (auto [b, slot] : {std::pair{fButtons.SaveTag, &TEditTags::SaveTagClick},
                           {fButtons.SaveTag2, &TEditTags::SaveTag2Click},
                           {fButtons.SaveTagOGG, &TEditTags::SaveTagOGGClick},
                           {fButtons.SaveTagWMA, &TEditTags::SaveTagWMAClick},
                           {fButtons.RemoveTag, &TEditTags::RemoveTagClick},
                           {fButtons.RemoveTag2, &TEditTags::RemoveTag2Click},
                           {fButtons.RemoveTagOGG, &TEditTags::RemoveTagOGGClick},
                           {fButtons.RemoveTagWMA, &TEditTags::RemoveTagWMAClick}})
        connect(b, &QPushButton::clicked, this, slot);

    // Sets the blank starting state, including the empty genre entry, before any file is loaded.
    ClearAll();
    ClearAll2();
    ClearAllOGG();
    ClearAllWMA();
    ClearAllWAV();
    ClearAllXM();
    fPages->setCurrentIndex(0);

    // Translates now and again on every language change; the handler also reloads the pages.
    TLanguages::instance().TranslateWindow(this, "TagEditor");
    connect(&TLanguages::instance(), &TLanguages::LanguageChanged, this,
            &TEditTags::LanguageControllerLanguageChanged);
}

TEditTags::~TEditTags() = default;

// ---- building the pages ----

QWidget* TEditTags::page(const QString& name, const QString& caption, const QString& suffix,
                         QPushButton** save, QPushButton** remove) {
    // Tabs appear in the order of the page calls. DetectExtension's
    // setCurrentIndex(int(layout.Front)) relies on that order matching the TTagPage values.
    auto* p = new QWidget(fPages);
    p->setObjectName(name);
    auto* v = new QVBoxLayout(p);
    auto* form = new QFormLayout;
    v->addLayout(form, 1);
    // The form layout is stored as a dynamic property, so addRow can find it from the page widget
    // alone. It must be set before any row is added to that page.
    p->setProperty("form", QVariant::fromValue<QObject*>(form));
    auto* row = new QHBoxLayout;
    // Captures row and p by reference and is used only while page runs.
    auto add = [&](const QString& objectName, const QString& text) {
        auto* b = new QPushButton(text, p);
        b->setObjectName(objectName);
        row->addWidget(b);
        return b;
    };
    // The suffix keeps object names unique across tabs: "PrevBtn" on ID3v1, "PrevBtn2" on ID3v2,
    // "PrevBtnWMA" on WMA, and so on.
    connect(add("PrevBtn" + suffix, "<< Previous"), &QPushButton::clicked, this,
            &TEditTags::PrevBtnClick);
    connect(add("NextBtn" + suffix, "Next >>"), &QPushButton::clicked, this,
            &TEditTags::NextBtnClick);
    row->addStretch(1);
    // Both pointers must be given; otherwise the page gets no Save or Remove button.
    if (save && remove) {
        *save = add("SaveTag" + suffix, "Save");
        *remove = add("RemoveTag" + suffix, "Remove");
    }
    v->addLayout(row);
    fPages->addTab(p, caption);
    return p;
}

void TEditTags::addRow(QWidget* p, const QString& name, const QString& label, QWidget* field) {
    // The caption gets a name of its own so that language files can translate it.
    auto* caption = new QLabel(label, p);
    caption->setObjectName(name + "Label");
    // Reads back the form layout that page stored on the widget.
    static_cast<QFormLayout*>(p->property("form").value<QObject*>())->addRow(caption, field);
}

QLineEdit* TEditTags::edit(QWidget* p, const QString& name, const QString& label, bool readOnly) {
    auto* e = new QLineEdit(p);
    e->setObjectName(name);
    // Read-only fields still show text but cannot be edited, which suits the values taken from the
    // file header.
    e->setReadOnly(readOnly);
    addRow(p, name, label, e);
    return e;
}

QLabel* TEditTags::value(QWidget* p, const QString& name, const QString& label) {
    auto* l = new QLabel(p);
    l->setObjectName(name);
    addRow(p, name, label, l);
    return l;
}

QPlainTextEdit* TEditTags::memo(QWidget* p, const QString& name, const QString& label) {
    auto* m = new QPlainTextEdit(p);
    m->setObjectName(name);
    // Caps multi-line fields at 70 pixels so one page's form stays within the window.
    m->setMaximumHeight(70);
    addRow(p, name, label, m);
    return m;
}

namespace {
// Clears every line edit and multi-line field, plus only the labels whose names end in "Value".
// Captions are named with a "Label" suffix, so they keep their text. Combo boxes and lists are not
// touched, which is why ClearAll and ClearAllXM reset theirs separately.
void clearEdits(const QWidget* page) {
    for (QLineEdit* e : page->findChildren<QLineEdit*>())
        e->clear();
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->objectName().endsWith("Value")) l->clear();
    for (QPlainTextEdit* m : page->findChildren<QPlainTextEdit*>())
        m->clear();
}
} // namespace

// ---- messages ----

void TEditTags::message(const QString& text) {
    // Goes to the host's message display when it has one, else to a modal box titled like the
    // window.
    if (fHost.ShowMessage)
        fHost.ShowMessage(text);
    else
        QMessageBox::information(this, windowTitle(), text);
}

void TEditTags::messageWithFile(const TLangConst& text) {
    message(withFile(text, fFile));
}

// Returns the read result unchanged and reports a failure naming the file. Callers chain it with
// &&, so a failed read stops the page from being filled.
bool TEditTags::readable(bool read, const QString& file) {
    if (!read) message(withFile(SCantReadFileTag, file));
    return read;
}

// ---- clearing ----

void TEditTags::ClearAll() {
    clearEdits(fV1.Sheet);
    fV1.GenreComboBox->setCurrentIndex(0);
}
void TEditTags::ClearAll2() {
    clearEdits(fV2.Sheet);
}
void TEditTags::ClearAllOGG() {
    clearEdits(fOgg.Sheet);
}
void TEditTags::ClearAllWMA() {
    clearEdits(fWMA.Sheet);
}
void TEditTags::ClearAllWAV() {
    clearEdits(fWAV.Sheet);
}
void TEditTags::ClearAllXM() {
    clearEdits(fMusic.Sheet);
    fMusic.SamplesXM->clear();
    fMusic.InstrumentsXM->clear();
}

// Each button is enabled exactly when its bit is set in the mask; every other button is disabled.
// For example, tbSaveTag | tbRemoveTag leaves only the ID3v1 pair usable.
void TEditTags::enableButtons(unsigned buttons) {
    const std::pair<QPushButton*, unsigned> all[] = {
        {fButtons.SaveTag, tbSaveTag},       {fButtons.RemoveTag, tbRemoveTag},
        {fButtons.SaveTag2, tbSaveTag2},     {fButtons.RemoveTag2, tbRemoveTag2},
        {fButtons.SaveTagOGG, tbSaveTagOGG}, {fButtons.RemoveTagOGG, tbRemoveTagOGG},
        {fButtons.SaveTagWMA, tbSaveTagWMA}, {fButtons.RemoveTagWMA, tbRemoveTagWMA}};
    for (auto [b, bit] : all)
        b->setEnabled(buttons & bit);
}

// ---- choosing the pages ----

void TEditTags::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The selection is read again every time the window is shown; it is -1 when the host gives no
    // SelectedIndex.
    fIndex = fHost.SelectedIndex ? fHost.SelectedIndex() : -1;
    DetectExtension();
}

void TEditTags::DetectExtension() {
    ClearAll();
    ClearAll2();
    ClearAllOGG();
    ClearAllWMA();
    ClearAllWAV();
    ClearAllXM();
    // fItem is null when the host has no ReturnPlItem or returns no entry. The caption is still
    // updated first, so a stale name disappears.
    fItem = fHost.ReturnPlItem ? fHost.ReturnPlItem(fIndex) : nullptr;
    updateCaption();
    if (!fItem) return;
    fFile = fItem->Filename();
    const QString ext = fItem->Extension();
    if (fFile.isEmpty() || fFile.left(7) == "http://") return;
    // A zip member is read from an extracted temporary copy, and fFile then names that copy, so
    // later saves and removes act on that path too.
    if (fItem->fIsZip && fHost.ExtractZipTempFile) fFile = fHost.ExtractZipTempFile(fItem);
    // Only a notice: each Update function checks the file again and leaves its page cleared.
    if (!isRegularFile(fFile)) messageWithFile(SFileDoesNotExist);

    // Which pages get filled depends on the extension alone.
    const TEditorLayout probe = LayoutForExtension(ext);
    for (TTagPage p : probe.Filled) {
        switch (p) {
        case tpID3v1:
            UpdateTagID3V1(fFile);
            break;
        case tpID3v2:
            UpdateTagID3V2(fFile);
            break;
        case tpOGG:
            UpdateOGG(fFile);
            break;
        case tpWMA:
            UpdateWMA(fFile);
            break;
        case tpWAV:
            UpdateWAV(fFile);
            break;
        case tpMusic:
            UpdateXM(fFile);
            break;
        case tpNone:
            break;
        }
    }
    // Asked again with the ID3 readers' Exists results to pick the buttons and the front tab, so
    // this must come after the Update calls above.
    const TEditorLayout layout = LayoutForExtension(ext, FileTag->Exists(), FileTag2->Exists());
    if (layout.SetButtons) enableButtons(layout.Buttons);
    // When no page is to be brought to the front, the current tab stays and the window is only
    // repainted.
    if (layout.Front != tpNone)
        fPages->setCurrentIndex(int(layout.Front));
    else
        update();
}

// ---- filling the pages ----

void TEditTags::UpdateTagID3V1(const QString& file) {
    // Clearing first means any early return leaves a blank page, not the previous file's values.
    ClearAll();
    if (!isRegularFile(file) || !readable(FileTag->ReadFromFile(file), file)) return;
    const auto& p = fV1;
    if (!FileTag->Exists()) {
        p.TagExists->setText(LangText(SNo));
        return;
    }
    p.TagExists->setText(LangText(SYes));
    // Any version other than 1.0 is shown as "1.1".
    p.TagVersion->setText(FileTag->Version() == TID3v1::TAG_VERSION_1_0 ? "1.0" : "1.1");
    p.Title->setText(FileTag->Title());
    p.Artist->setText(FileTag->Artist());
    p.Album->setText(FileTag->Album());
    p.Year->setText(FileTag->Year());
    p.Comments->setText(FileTag->Comment());
    p.TrackNr->setText(QString::number(FileTag->Track()));
    // IDs below MaxMusicGenres move up one place past the empty item, e.g. ID 17 selects index 18.
    // Any other ID selects the empty entry.
    fV1.GenreComboBox->setCurrentIndex(FileTag->GenreID() < MaxMusicGenres ? FileTag->GenreID() + 1
                                                                       : 0);
}

void TEditTags::UpdateTagID3V2(const QString& file) {
    ClearAll2();
    if (!isRegularFile(file) || !readable(FileTag2->ReadFromFile(file), file)) return;
    const auto& p = fV2;
    if (!FileTag2->Exists()) {
        p.TagExists2->setText(LangText(SNo));
        return;
    }
    const TID3v2& t = *FileTag2;
    p.TagExists2->setText(LangText(SYes));
    // Shows the minor version after "2.", e.g. a VersionID of 3 gives "2.3".
    p.TagVersion2->setText("2." + QString::number(t.VersionID()));
    p.Size2->setText(QString::number(t.Size()) + " " + LangText(SBytes));
    // Track 0 leaves the field empty; the Ogg page, in contrast, shows a 0.
    if (t.Track() != 0) p.TrackNr2->setText(QString::number(t.Track()));
    p.Title2->setText(t.Title());
    p.Artist2->setText(t.Artist());
    p.Album2->setText(t.Album());
    p.Year2->setText(t.Year());
    p.Genre2->setText(t.Genre());
    p.Comments2->setText(t.Comment());
    p.Copyright2->setText(t.Copyright());
    p.Composer2->setText(t.Composer());
    p.OrigArtist2->setText(t.OrigArtist());
    p.Encoder2->setText(t.Encoder());
    p.Language2->setText(t.Language());
    p.Link2->setText(t.Link());
}

void TEditTags::UpdateOGG(const QString& file) {
    ClearAllOGG();
    if (!isRegularFile(file) || !readable(OGGTag->ReadFromFile(file), file)) return;
    const auto& p = fOgg;
    const TOggVorbis& t = *OGGTag;
    // An invalid stream leaves the whole page blank, tags included.
    if (!t.Valid()) return;
    p.lbLengthOggValue->setText(FormatOggLength(t.Duration()));
    p.lbAverageBitrateOGGValue->setText(QString::number(t.BitRate()) + " kbps");
    p.lbFileSizeOGGValue->setText(FormatBytes(t.FileSize()));
    p.lbNominalBitrateOGGValue->setText(QString::number(t.BitRateNominal()) + " kbps");
    p.lbChannelsOGGValue->setText(QString::number(t.ChannelModeID()));
    p.lbSamplingRateOGGValue->setText(QString::number(t.SampleRate()) + " Hz");
    p.lbSerialNoOGGValue->setText(QString::number(t.SerialNumber()));
    p.lbVersionOGGValue->setText(QString::number(t.StreamVersion()));
    p.TrackNoOgg->setText(QString::number(t.Track));
    p.TitleOgg->setText(t.Title);
    p.ArtistOgg->setText(t.Artist);
    p.AlbumOgg->setText(t.Album);
    p.DateOgg->setText(t.Date);
    p.GenreOgg->setText(t.Genre);
    p.CommentOgg->setPlainText(t.Comment);
    // SplitVendor divides the vendor string between two labels.
    QString first, second;
    SplitVendor(t.Vendor, &first, &second);
    p.lbVendor1OGGValue->setText(first);
    p.lbVendor2OGGValue->setText(second);
}

void TEditTags::UpdateWMA(const QString& file) {
    ClearAllWMA();
    if (!isRegularFile(file) || !readable(WMATag->ReadFromFile(file), file)) return;
    const auto& p = fWMA;
    // Sample rate and channels come from the header walk of TWMAfile. Everything else comes from
    // ReadWMATags, which is only reached once the header has been judged valid.
    if (!WMATag->Valid()) return;
    p.lbSamplingrateWMAValue->setText(QString::number(WMATag->SampleRate()) + " Hz");
    p.lbChannelsWMAValue->setText(QString::number(WMATag->ChannelModeID()));
    TTagsData d;
    QString error;
    // On failure the page keeps only the sample rate and channels already set, and the user sees
    // ReadWMATags' own message.
    if (!ReadWMATags(file, d, &error)) {
        message(error);
        return;
    }
    p.lbSizeWMAValue->setText(FormatBytes(d.Filesize));
    p.lbLengthWMAValue->setText(FormatWmaLength(d.Duration));
    // Integer division truncates: 128000 shows as "128 Kbps", and 127999 as "127 Kbps".
    p.lbBitrateWMAValue->setText(QString::number(d.BitRate / 1000) + " Kbps");
    p.lbVBRWMAValue->setText(LangText(d.VBR ? SYes : SNo));
    p.lbVersionWMAValue->setText(d.Version);
    // Single-line values are trimmed for display; comments and lyrics are shown exactly as stored.
    p.EncoderWMA->setText(d.Encoder.trimmed());
    p.GenreWMA->setText(d.Genre.trimmed());
    p.ArtistWMA->setText(d.Author.trimmed());
    p.ComposerWMA->setText(d.Composer.trimmed());
    p.TitleWMA->setText(d.Title.trimmed());
    p.AlbumWMA->setText(d.Album.trimmed());
    p.YearWMA->setText(d.Year.trimmed());
    p.TrackWMA->setText(d.Track.trimmed());
    p.UrlWMA->setText(d.Url.trimmed());
    p.CopyrightWMA->setText(d.CopyRight.trimmed());
    p.CommentsWMA->setPlainText(d.Comments);
    p.LyricsWMA->setPlainText(d.Lyrics);
}

void TEditTags::UpdateWAV(const QString& file) {
    ClearAllWAV();
    if (!isRegularFile(file) || !readable(WAVTag->ReadFromFile(file), file)) return;
    const auto& p = fWAV;
    const TWAVfile& w = *WAVTag;
    if (!w.Valid()) {
        p.ValidHeaderWAV->setText(LangText(SNo));
        return;
    }
    const QString bytes = " " + LangText(SBytes);
    p.ValidHeaderWAV->setText(LangText(SYes));
    p.FormatWAV->setText(w.Format());
    p.ChannelModeWAV->setText(w.ChannelMode());
    p.SampleRateWAV->setText(QString::number(w.SampleRate()) + " hz");
    p.BytesPerSecondWAV->setText(QString::number(w.BytesPerSecond()) + bytes);
    p.BlockAlignWAV->setText(QString::number(w.BlockAlign()) + bytes);
    p.BitsPerSampleWAV->setText(QString::number(w.BitsPerSample()) + " bits");
    p.HeaderSizeWAV->setText(QString::number(w.HeaderSize()) + bytes);
    p.FileSizeWAV->setText(QString::number(w.FileSize()) + bytes);
    p.DurationWAV->setText(FormatWavDuration(w.Duration()));
}

void TEditTags::UpdateXM(const QString& file) {
    ClearAllXM();
    TModuleTags m;
    // Module pages depend entirely on the host's ReadModuleTags; when it is unset or fails, the
    // page stays empty.
    if (!isRegularFile(file) || !fHost.ReadModuleTags || !fHost.ReadModuleTags(file, m))
        return;
    const auto& p = fMusic;
    p.MusicNameXM->setText(m.Name);
    p.MusicMessageXM->setPlainText(m.Message);
    // Lists are numbered from 1, e.g. the first instrument shows as "1 <name>".
    for (int i = 0; i < m.Instruments.size(); ++i)
        p.InstrumentsXM->addItem(QString::number(i + 1) + " " + m.Instruments[i]);
    for (int i = 0; i < m.Samples.size(); ++i)
        p.SamplesXM->addItem(QString::number(i + 1) + " " + m.Samples[i]);
}

QString TEditTags::Caption() const {
    return fCaption->text();
}

void TEditTags::updateCaption() {
    // The entry's own name, not the extracted copy of an archive member; a stream has none.
    QString name;
    // Uses the entry's own name, not the extracted copy, and nothing at all for URLs.
    if (fItem && !IsUrl(fItem->Filename()))
        name = DisplayFileName(QFileInfo(fItem->Filename()).fileName());
    // For "song.wma" both titles become the base text followed by " - song.wma"; with no name they
    // show the base text alone.
    const QString suffix = name.isEmpty() ? QString() : " - " + name;
    fCaption->setText(LangText(STagsEditorTitle) + suffix);
    setWindowTitle(LangText(STagEditorCaption) + suffix);
}

// ---- saving and removing ----

void TEditTags::tagsChanged() {
    // Clearing fHaveTag marks the entry so its tags get read again. The host is then told which
    // entry changed.
    if (!fItem) return;
    fItem->fHaveTag = false;
    if (fHost.TagsChanged) fHost.TagsChanged(fItem);
}

// The page is read again from the file (when refill is given) before the message shows,
// so the message box stands over the result. A save makes the playlist read the entry's
// tags again.
void TEditTags::reportSave(bool saved, TRefill refill) {
    if (!saved) {
        messageWithFile(SCantSaveFileTag);
        return;
    }
    tagsChanged();
    // refill may be null, as for Ogg, in which case the page is not read again after saving.
    if (refill) (this->*refill)(fFile);
    message(LangText(SFileTagSaved));
}

void TEditTags::reportRemove(bool removed, TRefill refill) {
    if (!removed) {
        messageWithFile(SCantRemoveFileTag);
        return;
    }
    tagsChanged();
    (this->*refill)(fFile);
    message(LangText(SFileTagRemoved));
}

void TEditTags::SaveTagClick() {
    const auto& p = fV1;
    FileTag->SetTitle(p.Title->text());
    FileTag->SetArtist(p.Artist->text());
    FileTag->SetAlbum(p.Album->text());
    FileTag->SetComment(p.Comments->text());
    FileTag->SetYear(p.Year->text());
    // TrackFromText caps the value at 255 so it fits the one-byte ID3v1 track field.
    FileTag->SetTrack(uint8_t(TrackFromText(p.TrackNr->text(), 255)));
    const int genre = fV1.GenreComboBox->currentIndex();
    // Index 0 (the empty item) or -1 (nothing selected) stores NoGenre; any other index undoes the
    // one-place shift.
    FileTag->SetGenreID(genre <= 0 ? TID3v1::NoGenre : uint8_t(genre - 1));
    // The && stops at a file that is not regular, so SaveToFile is never called for it and the
    // save is reported as failed.
    reportSave(isRegularFile(fFile) && FileTag->SaveToFile(fFile), &TEditTags::UpdateTagID3V1);
}

void TEditTags::SaveTag2Click() {
    const auto& p = fV2;
    TID3v2& t = *FileTag2;
    t.SetTitle(p.Title2->text());
    t.SetArtist(p.Artist2->text());
    t.SetAlbum(p.Album2->text());
    t.SetYear(p.Year2->text());
    t.SetGenre(p.Genre2->text());
    t.SetComment(p.Comments2->text());
    t.SetCopyright(p.Copyright2->text());
    t.SetComposer(p.Composer2->text());
    t.SetOrigArtist(p.OrigArtist2->text());
    t.SetEncoder(p.Encoder2->text());
    t.SetLanguage(p.Language2->text());
    t.SetLink(p.Link2->text());
    // ID3v2 allows tracks up to 65535, unlike ID3v1's 255.
    t.SetTrack(uint16_t(TrackFromText(p.TrackNr2->text(), 65535)));
    reportSave(isRegularFile(fFile) && t.SaveToFile(fFile), &TEditTags::UpdateTagID3V2);
}

void TEditTags::SaveTagOGGClick() {
    const auto& p = fOgg;
    TOggVorbis& t = *OGGTag;
    bool ok = false;
    // Text that does not parse, or that exceeds 65535, stores track 0. For example, " 12 " gives
    // 12, while "abc" and "70000" give 0.
    const uint track = p.TrackNoOgg->text().trimmed().toUInt(&ok);
    t.Track = ok && track <= 65535 ? uint16_t(track) : 0;
    t.Title = p.TitleOgg->text();
    t.Artist = p.ArtistOgg->text();
    t.Album = p.AlbumOgg->text();
    t.Date = p.DateOgg->text();
    t.Genre = p.GenreOgg->text();
    t.Comment = p.CommentOgg->toPlainText();
    reportSave(t.SaveTag(fFile), nullptr);
}

// Every field on the page is written. Per WriteWMATags, an empty field deletes its attribute,
// which is how RemoveTagWMAClick removes the tag.
bool TEditTags::PerformSaveWMA() {
    if (!isRegularFile(fFile)) return false;
    const auto& p = fWMA;
    TTagsData d;
    d.Encoder = p.EncoderWMA->text();
    d.Genre = p.GenreWMA->text();
    d.Author = p.ArtistWMA->text();
    d.Composer = p.ComposerWMA->text();
    d.Title = p.TitleWMA->text();
    d.Album = p.AlbumWMA->text();
    d.Year = p.YearWMA->text();
    d.Track = p.TrackWMA->text();
    d.Url = p.UrlWMA->text();
    d.CopyRight = p.CopyrightWMA->text();
    d.Comments = p.CommentsWMA->toPlainText();
    d.Lyrics = p.LyricsWMA->toPlainText();
    QString error;
    const bool ok = WriteWMATags(fFile, d, &error);
    // Also set here because RemoveTagWMAClick and SaveTagWMAClick rely on this path; reportSave
    // clears it again through tagsChanged.
    if (ok && fItem) fItem->fHaveTag = false;
    // A specific error, such as a value too long for the format, is shown here. reportSave then
    // adds the general cannot-save message as well.
    if (!ok && !error.isEmpty()) message(error);
    return ok;
}

void TEditTags::SaveTagWMAClick() {
    reportSave(PerformSaveWMA(), &TEditTags::UpdateWMA);
}

void TEditTags::RemoveTagClick() {
    reportRemove(isRegularFile(fFile) && FileTag->RemoveFromFile(fFile),
                 &TEditTags::UpdateTagID3V1);
}

void TEditTags::RemoveTag2Click() {
    reportRemove(isRegularFile(fFile) && FileTag2->RemoveFromFile(fFile),
                 &TEditTags::UpdateTagID3V2);
}

void TEditTags::RemoveTagOGGClick() {
    reportRemove(isRegularFile(fFile) && OGGTag->ClearTag(fFile), &TEditTags::UpdateOGG);
}

void TEditTags::RemoveTagWMAClick() {
    // Checked before clearing, so a missing file does not wipe the fields on screen.
    if (!isRegularFile(fFile)) {
        messageWithFile(SCantRemoveFileTag);
        return;
    }
    // Emptying every field makes the following save delete each attribute. UpdateWMA then shows
    // whatever the file still holds.
    ClearAllWMA();
    reportRemove(PerformSaveWMA(), &TEditTags::UpdateWMA);
}

// ---- walking the playlist ----

void TEditTags::PrevBtnClick() {
    // With fewer than two rows there is nowhere else to move to.
    const int rows = fHost.RowCount ? fHost.RowCount() : 0;
    if (rows < 2) return;
    fIndex = PreviousRow(fIndex, rows);
    DetectExtension();
}

void TEditTags::NextBtnClick() {
    const int rows = fHost.RowCount ? fHost.RowCount() : 0;
    if (rows < 2) return;
    fIndex = NextRow(fIndex, rows);
    DetectExtension();
}

void TEditTags::Eq_HideClick() {
    hide();
}

// Reloading rebuilds the pages from the file in the new language, which discards any unsaved
// edits.
void TEditTags::LanguageControllerLanguageChanged() {
    TLanguages::instance().TranslateWindow(this, "TagEditor");
    DetectExtension();
}

bool TEditTags::eventFilter(QObject* watched, QEvent* e) {
    // Our title panel stands in for the caption: dragging it moves the window.
    if (watched->objectName() == "Panel2" && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    // The press is passed on rather than consumed, so the panel's children still get their events.
    return QWidget::eventFilter(watched, e);
}

// Delegates to the free function with the host's module reader, which may be unset.
void TEditTags::ExtractTagForFile(const QString& path, TTagItem& tag) const {
    ::ExtractTagForFile(path, tag, fHost.ReadModuleTags);
}
