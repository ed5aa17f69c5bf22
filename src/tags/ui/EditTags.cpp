#include "EditTags.h"

#include "ID3Genres.h"
#include "ID3v1.h"
#include "ID3v2.h"
#include "LangConsts.h"
#include "Languages.h"
#include "OggVorbis.h"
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
QString withFile(const TLangConst& text, const QString& file) {
    return LangText(text).replace("%s", file);
}
} // namespace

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
    auto* title = new QLabel(LangText(STagsEditorTitle), panel);
    title->setObjectName("Panel2Caption");
    auto* hide = new QPushButton("x", panel);
    hide->setObjectName("Eq_Hide");
    hide->setFixedSize(20, 20);
    panelLayout->addWidget(title, 1);
    panelLayout->addWidget(hide);
    connect(hide, &QPushButton::clicked, this, &TEditTags::Eq_HideClick);
    panel->installEventFilter(this);
    layout->addWidget(panel);

    fPages = new QTabWidget(this);
    layout->addWidget(fPages, 1);

    QWidget* p = page("ID3V1Sheet", "ID3TagV1", "", true);
    edit(p, "TagExists", "Tag exists", true);
    edit(p, "TagVersion", "Version", true);
    edit(p, "Title", "Title");
    edit(p, "Artist", "Artist");
    edit(p, "Album", "Album");
    edit(p, "Year", "Year");
    edit(p, "TrackNr", "Track");
    GenreComboBox = new QComboBox(p);
    GenreComboBox->setObjectName("GenreComboBox");
    GenreComboBox->addItem(QString());
    for (int i = 0; i < MaxMusicGenres; ++i)
        GenreComboBox->addItem(GenreName(i));
    addRow(p, "GenreComboBox", "Genre", GenreComboBox);
    edit(p, "Comments", "Comment");

    p = page("ID3V2Sheet", "ID3TagV2", "2", true);
    edit(p, "TagExists2", "Tag exists", true);
    edit(p, "Size2", "Size", true);
    edit(p, "TagVersion2", "Version", true);
    for (const char* n :
         {"Title2", "Artist2", "Album2", "TrackNr2", "Year2", "Genre2", "Comments2", "Copyright2",
          "Composer2", "OrigArtist2", "Encoder2", "Language2", "Link2"})
        edit(p, n, QString::fromLatin1(n).chopped(1));

    p = page("WMASheet", "WMA File", "WMA", true);
    for (const char* n :
         {"lbSizeWMAValue", "lbLengthWMAValue", "lbBitrateWMAValue", "lbSamplingrateWMAValue",
          "lbChannelsWMAValue", "lbVBRWMAValue", "lbVersionWMAValue"})
        value(p, n, QString::fromLatin1(n).mid(2).chopped(8));
    for (const char* n : {"EncoderWMA", "CopyrightWMA", "ArtistWMA", "TitleWMA", "AlbumWMA",
                          "GenreWMA", "YearWMA", "TrackWMA", "ComposerWMA", "UrlWMA"})
        edit(p, n, QString::fromLatin1(n).chopped(3));
    memo(p, "CommentsWMA", "Comments");
    memo(p, "LyricsWMA", "Lyrics");

    p = page("OGGVorbisSheet", "OGGVorbis", "OGG", true);
    for (const char* n : {"TitleOgg", "ArtistOgg", "AlbumOgg", "TrackNoOgg", "DateOgg", "GenreOgg"})
        edit(p, n, QString::fromLatin1(n).chopped(3));
    memo(p, "CommentOgg", "Comment");
    for (const char* n :
         {"lbLengthOggValue", "lbAverageBitrateOGGValue", "lbFileSizeOGGValue",
          "lbNominalBitrateOGGValue", "lbChannelsOGGValue", "lbSamplingRateOGGValue",
          "lbSerialNoOGGValue", "lbVersionOGGValue", "lbVendor1OGGValue", "lbVendor2OGGValue"})
        value(p, n, QString::fromLatin1(n).mid(2).chopped(8));

    p = page("MusicSheet", "Music File", "XM", false);
    edit(p, "MusicNameXM", "Name", true);
    memo(p, "MusicMessageXM", "Message")->setReadOnly(true);
    SamplesXM = new QListWidget(p);
    SamplesXM->setObjectName("SamplesXM");
    InstrumentsXM = new QListWidget(p);
    InstrumentsXM->setObjectName("InstrumentsXM");
    addRow(p, "SamplesXM", "Samples", SamplesXM);
    addRow(p, "InstrumentsXM", "Instruments", InstrumentsXM);

    p = page("WAVSheet", "WAV Header", "Wav", false);
    for (const char* n :
         {"ValidHeaderWAV", "FormatWAV", "ChannelModeWAV", "SampleRateWAV", "BytesPerSecondWAV",
          "BlockAlignWAV", "BitsPerSampleWAV", "HeaderSizeWAV", "FileSizeWAV", "DurationWAV"})
        edit(p, n, QString::fromLatin1(n).chopped(3), true);

    for (auto [name, slot] : {std::pair{"SaveTag", &TEditTags::SaveTagClick},
                              {"SaveTag2", &TEditTags::SaveTag2Click},
                              {"SaveTagOGG", &TEditTags::SaveTagOGGClick},
                              {"SaveTagWMA", &TEditTags::SaveTagWMAClick},
                              {"RemoveTag", &TEditTags::RemoveTagClick},
                              {"RemoveTag2", &TEditTags::RemoveTag2Click},
                              {"RemoveTagOGG", &TEditTags::RemoveTagOGGClick},
                              {"RemoveTagWMA", &TEditTags::RemoveTagWMAClick}})
        connect(button(name), &QPushButton::clicked, this, slot);

    ClearAll();
    ClearAll2();
    ClearAllOGG();
    ClearAllWMA();
    ClearAllWAV();
    ClearAllXM();
    fPages->setCurrentIndex(0);

    TLanguages::instance().TranslateWindow(this, "TagEditor");
    connect(&TLanguages::instance(), &TLanguages::LanguageChanged, this,
            &TEditTags::LanguageControllerLanguageChanged);
}

TEditTags::~TEditTags() = default;

// ---- building the pages ----

QWidget* TEditTags::page(const QString& name, const QString& caption, const QString& suffix,
                         bool saveAndRemove) {
    auto* p = new QWidget(fPages);
    p->setObjectName(name);
    auto* v = new QVBoxLayout(p);
    auto* form = new QFormLayout;
    v->addLayout(form, 1);
    p->setProperty("form", QVariant::fromValue<QObject*>(form));
    auto* row = new QHBoxLayout;
    auto add = [&](const QString& objectName, const QString& text) {
        auto* b = new QPushButton(text, p);
        b->setObjectName(objectName);
        row->addWidget(b);
        return b;
    };
    connect(add("PrevBtn" + suffix, "<< Previous"), &QPushButton::clicked, this,
            &TEditTags::PrevBtnClick);
    connect(add("NextBtn" + suffix, "Next >>"), &QPushButton::clicked, this,
            &TEditTags::NextBtnClick);
    row->addStretch(1);
    if (saveAndRemove) {
        const QString s = suffix == "XM" || suffix == "Wav" ? QString() : suffix;
        add("SaveTag" + s, "Save");
        add("RemoveTag" + s, "Remove");
    }
    v->addLayout(row);
    fPages->addTab(p, caption);
    return p;
}

void TEditTags::addRow(QWidget* p, const QString& name, const QString& label, QWidget* field) {
    // The caption gets a name of its own so that language files can translate it.
    auto* caption = new QLabel(label, p);
    caption->setObjectName(name + "Label");
    static_cast<QFormLayout*>(p->property("form").value<QObject*>())->addRow(caption, field);
}

QLineEdit* TEditTags::edit(QWidget* p, const QString& name, const QString& label, bool readOnly) {
    auto* e = new QLineEdit(p);
    e->setObjectName(name);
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
    m->setMaximumHeight(70);
    addRow(p, name, label, m);
    return m;
}

QPushButton* TEditTags::button(const QString& name) const {
    return findChild<QPushButton*>(name);
}

namespace {
template <class T> T* child(const QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT(c);
    return c;
}
QLineEdit* E(const QWidget* w, const char* name) {
    return child<QLineEdit>(w, name);
}
QLabel* L(const QWidget* w, const char* name) {
    return child<QLabel>(w, name);
}
QPlainTextEdit* M(const QWidget* w, const char* name) {
    return child<QPlainTextEdit>(w, name);
}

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
    if (fHost.ShowMessage)
        fHost.ShowMessage(text);
    else
        QMessageBox::information(this, windowTitle(), text);
}

void TEditTags::messageWithFile(const TLangConst& text) {
    message(withFile(text, fFile));
}

bool TEditTags::readable(bool read, const QString& file) {
    if (!read) message(withFile(SCantReadFileTag, file));
    return read;
}

// ---- clearing ----

void TEditTags::ClearAll() {
    clearEdits(findChild<QWidget*>("ID3V1Sheet"));
    GenreComboBox->setCurrentIndex(0);
}
void TEditTags::ClearAll2() {
    clearEdits(findChild<QWidget*>("ID3V2Sheet"));
}
void TEditTags::ClearAllOGG() {
    clearEdits(findChild<QWidget*>("OGGVorbisSheet"));
}
void TEditTags::ClearAllWMA() {
    clearEdits(findChild<QWidget*>("WMASheet"));
}
void TEditTags::ClearAllWAV() {
    clearEdits(findChild<QWidget*>("WAVSheet"));
}
void TEditTags::ClearAllXM() {
    clearEdits(findChild<QWidget*>("MusicSheet"));
    SamplesXM->clear();
    InstrumentsXM->clear();
}

void TEditTags::enableButtons(unsigned buttons) {
    const std::pair<const char*, unsigned> all[] = {
        {"SaveTag", tbSaveTag},       {"RemoveTag", tbRemoveTag},
        {"SaveTag2", tbSaveTag2},     {"RemoveTag2", tbRemoveTag2},
        {"SaveTagOGG", tbSaveTagOGG}, {"RemoveTagOGG", tbRemoveTagOGG},
        {"SaveTagWMA", tbSaveTagWMA}, {"RemoveTagWMA", tbRemoveTagWMA}};
    for (auto [name, bit] : all)
        button(name)->setEnabled(buttons & bit);
}

// ---- choosing the pages ----

void TEditTags::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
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
    fItem = fHost.ReturnPlItem ? fHost.ReturnPlItem(fIndex) : nullptr;
    if (!fItem) return;
    fFile = fItem->fFilename;
    const QString ext = fItem->fExtension;
    if (fFile.isEmpty() || fFile.left(7) == "http://") return;
    if (fItem->fIsZip && fHost.ExtractZipTempFile) fFile = fHost.ExtractZipTempFile(fItem);
    if (!QFileInfo(fFile).isFile()) messageWithFile(SFileDoesNotExist);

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
    const TEditorLayout layout = LayoutForExtension(ext, FileTag->Exists(), FileTag2->Exists());
    if (layout.SetButtons) enableButtons(layout.Buttons);
    if (layout.Front != tpNone)
        fPages->setCurrentIndex(int(layout.Front));
    else
        update();
}

// ---- filling the pages ----

void TEditTags::UpdateTagID3V1(const QString& file) {
    ClearAll();
    if (!QFileInfo(file).isFile() || !readable(FileTag->ReadFromFile(file), file)) return;
    QWidget* p = findChild<QWidget*>("ID3V1Sheet");
    if (!FileTag->Exists()) {
        E(p, "TagExists")->setText(LangText(SNo));
        return;
    }
    E(p, "TagExists")->setText(LangText(SYes));
    E(p, "TagVersion")->setText(FileTag->Version() == TID3v1::TAG_VERSION_1_0 ? "1.0" : "1.1");
    E(p, "Title")->setText(FileTag->Title());
    E(p, "Artist")->setText(FileTag->Artist());
    E(p, "Album")->setText(FileTag->Album());
    E(p, "Year")->setText(FileTag->Year());
    E(p, "Comments")->setText(FileTag->Comment());
    E(p, "TrackNr")->setText(QString::number(FileTag->Track()));
    GenreComboBox->setCurrentIndex(FileTag->GenreID() < MaxMusicGenres ? FileTag->GenreID() + 1
                                                                       : 0);
}

void TEditTags::UpdateTagID3V2(const QString& file) {
    ClearAll2();
    if (!QFileInfo(file).isFile() || !readable(FileTag2->ReadFromFile(file), file)) return;
    QWidget* p = findChild<QWidget*>("ID3V2Sheet");
    if (!FileTag2->Exists()) {
        E(p, "TagExists2")->setText(LangText(SNo));
        return;
    }
    const TID3v2& t = *FileTag2;
    E(p, "TagExists2")->setText(LangText(SYes));
    E(p, "TagVersion2")->setText("2." + QString::number(t.VersionID()));
    E(p, "Size2")->setText(QString::number(t.Size()) + " " + LangText(SBytes));
    if (t.Track() != 0) E(p, "TrackNr2")->setText(QString::number(t.Track()));
    E(p, "Title2")->setText(t.Title());
    E(p, "Artist2")->setText(t.Artist());
    E(p, "Album2")->setText(t.Album());
    E(p, "Year2")->setText(t.Year());
    E(p, "Genre2")->setText(t.Genre());
    E(p, "Comments2")->setText(t.Comment());
    E(p, "Copyright2")->setText(t.Copyright());
    E(p, "Composer2")->setText(t.Composer());
    E(p, "OrigArtist2")->setText(t.OrigArtist());
    E(p, "Encoder2")->setText(t.Encoder());
    E(p, "Language2")->setText(t.Language());
    E(p, "Link2")->setText(t.Link());
}

void TEditTags::UpdateOGG(const QString& file) {
    ClearAllOGG();
    if (!QFileInfo(file).isFile() || !readable(OGGTag->ReadFromFile(file), file)) return;
    QWidget* p = findChild<QWidget*>("OGGVorbisSheet");
    const TOggVorbis& t = *OGGTag;
    if (!t.Valid()) return;
    L(p, "lbLengthOggValue")->setText(FormatOggLength(t.Duration()));
    L(p, "lbAverageBitrateOGGValue")->setText(QString::number(t.BitRate()) + " kbps");
    L(p, "lbFileSizeOGGValue")->setText(FormatBytes(t.FileSize()));
    L(p, "lbNominalBitrateOGGValue")->setText(QString::number(t.BitRateNominal()) + " kbps");
    L(p, "lbChannelsOGGValue")->setText(QString::number(t.ChannelModeID()));
    L(p, "lbSamplingRateOGGValue")->setText(QString::number(t.SampleRate()) + " Hz");
    L(p, "lbSerialNoOGGValue")->setText(QString::number(t.SerialNumber()));
    L(p, "lbVersionOGGValue")->setText(QString::number(t.StreamVersion()));
    E(p, "TrackNoOgg")->setText(QString::number(t.Track));
    E(p, "TitleOgg")->setText(t.Title);
    E(p, "ArtistOgg")->setText(t.Artist);
    E(p, "AlbumOgg")->setText(t.Album);
    E(p, "DateOgg")->setText(t.Date);
    E(p, "GenreOgg")->setText(t.Genre);
    M(p, "CommentOgg")->setPlainText(t.Comment);
    QString first, second;
    SplitVendor(t.Vendor, &first, &second);
    L(p, "lbVendor1OGGValue")->setText(first);
    L(p, "lbVendor2OGGValue")->setText(second);
}

void TEditTags::UpdateWMA(const QString& file) {
    ClearAllWMA();
    if (!QFileInfo(file).isFile() || !readable(WMATag->ReadFromFile(file), file)) return;
    QWidget* p = findChild<QWidget*>("WMASheet");
    if (!WMATag->Valid()) return;
    L(p, "lbSamplingrateWMAValue")->setText(QString::number(WMATag->SampleRate()) + " Hz");
    L(p, "lbChannelsWMAValue")->setText(QString::number(WMATag->ChannelModeID()));
    TTagsData d;
    QString error;
    if (!ReadWMATags(file, d, &error)) {
        message(error);
        return;
    }
    L(p, "lbSizeWMAValue")->setText(FormatBytes(d.Filesize));
    L(p, "lbLengthWMAValue")->setText(FormatWmaLength(d.Duration));
    L(p, "lbBitrateWMAValue")->setText(QString::number(d.BitRate / 1000) + " Kbps");
    L(p, "lbVBRWMAValue")->setText(LangText(d.VBR ? SYes : SNo));
    L(p, "lbVersionWMAValue")->setText(d.Version);
    E(p, "EncoderWMA")->setText(d.Encoder.trimmed());
    E(p, "GenreWMA")->setText(d.Genre.trimmed());
    E(p, "ArtistWMA")->setText(d.Author.trimmed());
    E(p, "ComposerWMA")->setText(d.Composer.trimmed());
    E(p, "TitleWMA")->setText(d.Title.trimmed());
    E(p, "AlbumWMA")->setText(d.Album.trimmed());
    E(p, "YearWMA")->setText(d.Year.trimmed());
    E(p, "TrackWMA")->setText(d.Track.trimmed());
    E(p, "UrlWMA")->setText(d.Url.trimmed());
    E(p, "CopyrightWMA")->setText(d.CopyRight.trimmed());
    M(p, "CommentsWMA")->setPlainText(d.Comments);
    M(p, "LyricsWMA")->setPlainText(d.Lyrics);
}

void TEditTags::UpdateWAV(const QString& file) {
    ClearAllWAV();
    if (!QFileInfo(file).isFile() || !readable(WAVTag->ReadFromFile(file), file)) return;
    QWidget* p = findChild<QWidget*>("WAVSheet");
    const TWAVfile& w = *WAVTag;
    if (!w.Valid()) {
        E(p, "ValidHeaderWAV")->setText(LangText(SNo));
        return;
    }
    const QString bytes = " " + LangText(SBytes);
    E(p, "ValidHeaderWAV")->setText(LangText(SYes));
    E(p, "FormatWAV")->setText(w.Format());
    E(p, "ChannelModeWAV")->setText(w.ChannelMode());
    E(p, "SampleRateWAV")->setText(QString::number(w.SampleRate()) + " hz");
    E(p, "BytesPerSecondWAV")->setText(QString::number(w.BytesPerSecond()) + bytes);
    E(p, "BlockAlignWAV")->setText(QString::number(w.BlockAlign()) + bytes);
    E(p, "BitsPerSampleWAV")->setText(QString::number(w.BitsPerSample()) + " bits");
    E(p, "HeaderSizeWAV")->setText(QString::number(w.HeaderSize()) + bytes);
    E(p, "FileSizeWAV")->setText(QString::number(w.FileSize()) + bytes);
    E(p, "DurationWAV")->setText(FormatWavDuration(w.Duration()));
}

void TEditTags::UpdateXM(const QString& file) {
    ClearAllXM();
    TModuleTags m;
    if (!QFileInfo(file).isFile() || !fHost.ReadModuleTags || !fHost.ReadModuleTags(file, m))
        return;
    QWidget* p = findChild<QWidget*>("MusicSheet");
    E(p, "MusicNameXM")->setText(m.Name);
    M(p, "MusicMessageXM")->setPlainText(m.Message);
    for (int i = 0; i < m.Instruments.size(); ++i)
        InstrumentsXM->addItem(QString::number(i + 1) + " " + m.Instruments[i]);
    for (int i = 0; i < m.Samples.size(); ++i)
        SamplesXM->addItem(QString::number(i + 1) + " " + m.Samples[i]);
}

// ---- saving and removing ----

// The page is read again from the file (when refill is given) before the message shows,
// so the message box stands over the result. A save makes the playlist read the entry's
// tags again.
void TEditTags::reportSave(bool saved, TRefill refill) {
    if (!saved) {
        messageWithFile(SCantSaveFileTag);
        return;
    }
    if (fItem) fItem->fHaveTag = false;
    if (refill) (this->*refill)(fFile);
    message(LangText(SFileTagSaved));
}

void TEditTags::reportRemove(bool removed, TRefill refill) {
    if (!removed) {
        messageWithFile(SCantRemoveFileTag);
        return;
    }
    if (fItem) fItem->fHaveTag = false;
    (this->*refill)(fFile);
    message(LangText(SFileTagRemoved));
}

void TEditTags::SaveTagClick() {
    const QWidget* p = findChild<QWidget*>("ID3V1Sheet");
    FileTag->SetTitle(E(p, "Title")->text());
    FileTag->SetArtist(E(p, "Artist")->text());
    FileTag->SetAlbum(E(p, "Album")->text());
    FileTag->SetComment(E(p, "Comments")->text());
    FileTag->SetYear(E(p, "Year")->text());
    FileTag->SetTrack(uint8_t(TrackFromText(E(p, "TrackNr")->text(), 255)));
    const int genre = GenreComboBox->currentIndex();
    FileTag->SetGenreID(genre <= 0 ? TID3v1::NoGenre : uint8_t(genre - 1));
    reportSave(QFileInfo(fFile).isFile() && FileTag->SaveToFile(fFile), &TEditTags::UpdateTagID3V1);
}

void TEditTags::SaveTag2Click() {
    const QWidget* p = findChild<QWidget*>("ID3V2Sheet");
    TID3v2& t = *FileTag2;
    t.SetTitle(E(p, "Title2")->text());
    t.SetArtist(E(p, "Artist2")->text());
    t.SetAlbum(E(p, "Album2")->text());
    t.SetYear(E(p, "Year2")->text());
    t.SetGenre(E(p, "Genre2")->text());
    t.SetComment(E(p, "Comments2")->text());
    t.SetCopyright(E(p, "Copyright2")->text());
    t.SetComposer(E(p, "Composer2")->text());
    t.SetOrigArtist(E(p, "OrigArtist2")->text());
    t.SetEncoder(E(p, "Encoder2")->text());
    t.SetLanguage(E(p, "Language2")->text());
    t.SetLink(E(p, "Link2")->text());
    t.SetTrack(uint16_t(TrackFromText(E(p, "TrackNr2")->text(), 65535)));
    reportSave(QFileInfo(fFile).isFile() && t.SaveToFile(fFile), &TEditTags::UpdateTagID3V2);
}

void TEditTags::SaveTagOGGClick() {
    const QWidget* p = findChild<QWidget*>("OGGVorbisSheet");
    TOggVorbis& t = *OGGTag;
    bool ok = false;
    const uint track = E(p, "TrackNoOgg")->text().trimmed().toUInt(&ok);
    t.Track = ok && track <= 65535 ? uint16_t(track) : 0;
    t.Title = E(p, "TitleOgg")->text();
    t.Artist = E(p, "ArtistOgg")->text();
    t.Album = E(p, "AlbumOgg")->text();
    t.Date = E(p, "DateOgg")->text();
    t.Genre = E(p, "GenreOgg")->text();
    t.Comment = M(p, "CommentOgg")->toPlainText();
    reportSave(t.SaveTag(fFile), nullptr);
}

bool TEditTags::PerformSaveWMA() {
    if (!QFileInfo(fFile).isFile()) return false;
    const QWidget* p = findChild<QWidget*>("WMASheet");
    TTagsData d;
    d.Encoder = E(p, "EncoderWMA")->text();
    d.Genre = E(p, "GenreWMA")->text();
    d.Author = E(p, "ArtistWMA")->text();
    d.Composer = E(p, "ComposerWMA")->text();
    d.Title = E(p, "TitleWMA")->text();
    d.Album = E(p, "AlbumWMA")->text();
    d.Year = E(p, "YearWMA")->text();
    d.Track = E(p, "TrackWMA")->text();
    d.Url = E(p, "UrlWMA")->text();
    d.CopyRight = E(p, "CopyrightWMA")->text();
    d.Comments = M(p, "CommentsWMA")->toPlainText();
    d.Lyrics = M(p, "LyricsWMA")->toPlainText();
    QString error;
    const bool ok = WriteWMATags(fFile, d, &error);
    if (ok && fItem) fItem->fHaveTag = false;
    if (ok && fItem) fItem->fHaveTag = false;
    if (!ok && !error.isEmpty()) message(error);
    return ok;
}

void TEditTags::SaveTagWMAClick() {
    reportSave(PerformSaveWMA(), &TEditTags::UpdateWMA);
}

void TEditTags::RemoveTagClick() {
    reportRemove(QFileInfo(fFile).isFile() && FileTag->RemoveFromFile(fFile),
                 &TEditTags::UpdateTagID3V1);
}

void TEditTags::RemoveTag2Click() {
    reportRemove(QFileInfo(fFile).isFile() && FileTag2->RemoveFromFile(fFile),
                 &TEditTags::UpdateTagID3V2);
}

void TEditTags::RemoveTagOGGClick() {
    reportRemove(QFileInfo(fFile).isFile() && OGGTag->ClearTag(fFile), &TEditTags::UpdateOGG);
}

void TEditTags::RemoveTagWMAClick() {
    if (!QFileInfo(fFile).isFile()) {
        messageWithFile(SCantRemoveFileTag);
        return;
    }
    ClearAllWMA();
    reportRemove(PerformSaveWMA(), &TEditTags::UpdateWMA);
}

// ---- walking the playlist ----

void TEditTags::PrevBtnClick() {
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

void TEditTags::LanguageControllerLanguageChanged() {
    TLanguages::instance().TranslateWindow(this, "TagEditor");
    DetectExtension();
}

bool TEditTags::eventFilter(QObject* watched, QEvent* e) {
    // Our title panel stands in for the caption: dragging it moves the window.
    if (watched->objectName() == "Panel2" && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    return QWidget::eventFilter(watched, e);
}

void TEditTags::ExtractTagForFile(const QString& path, TTagItem& tag) const {
    ::ExtractTagForFile(path, tag, fHost.ReadModuleTags);
}
