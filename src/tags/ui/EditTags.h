#pragma once
// The tag editor window: the tags of one playlist entry at a time, one page per kind of
// file, with Previous and Next walking the playlist.
//
// The window does not know the playlist window: whoever opens it hands over a TEditTagsHost
// with the playlist operations it needs (selected row, row count, entry of a row, extraction
// of a zipped entry) and the engine's module tag reader.

#include "Lang.h"
#include "TagEditorLogic.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TID3v1;
class TID3v2;
class TOggVorbis;
class TWAVfile;
class TWMAfile;

struct TEditTagsHost {
    std::function<int()> SelectedIndex; // lbPlaylist's selected row, -1 when none
    std::function<int()> RowCount;      // lbPlaylist's row count
    std::function<pPlaylistItem(int)> ReturnPlItem;
    std::function<QString(pPlaylistItem)> ExtractZipTempFile;
    TModuleTagReader ReadModuleTags;
    // A save or a removal rewrote the entry's file: the list shows its new tags.
    std::function<void(pPlaylistItem)> TagsChanged;
    // Shows a message box; tests catch the texts here. Unset: a QMessageBox.
    std::function<void(const QString& text)> ShowMessage;
};

// The controls of each page, kept when they are made. The object names (those of the
// members) stay: language files and tests address the controls by them.
struct TID3v1Page {
    QWidget* Sheet = nullptr;
    QLineEdit *TagExists = nullptr, *TagVersion = nullptr, *Title = nullptr, *Artist = nullptr,
              *Album = nullptr, *Year = nullptr, *TrackNr = nullptr, *Comments = nullptr;
    QComboBox* GenreComboBox = nullptr;
};
struct TID3v2Page {
    QWidget* Sheet = nullptr;
    QLineEdit *TagExists2 = nullptr, *Size2 = nullptr, *TagVersion2 = nullptr, *Title2 = nullptr,
              *Artist2 = nullptr, *Album2 = nullptr, *TrackNr2 = nullptr, *Year2 = nullptr,
              *Genre2 = nullptr, *Comments2 = nullptr, *Copyright2 = nullptr,
              *Composer2 = nullptr, *OrigArtist2 = nullptr, *Encoder2 = nullptr,
              *Language2 = nullptr, *Link2 = nullptr;
};
struct TWMAPage {
    QWidget* Sheet = nullptr;
    QLabel *lbSizeWMAValue = nullptr, *lbLengthWMAValue = nullptr, *lbBitrateWMAValue = nullptr,
           *lbSamplingrateWMAValue = nullptr, *lbChannelsWMAValue = nullptr,
           *lbVBRWMAValue = nullptr, *lbVersionWMAValue = nullptr;
    QLineEdit *EncoderWMA = nullptr, *CopyrightWMA = nullptr, *ArtistWMA = nullptr,
              *TitleWMA = nullptr, *AlbumWMA = nullptr, *GenreWMA = nullptr, *YearWMA = nullptr,
              *TrackWMA = nullptr, *ComposerWMA = nullptr, *UrlWMA = nullptr;
    QPlainTextEdit *CommentsWMA = nullptr, *LyricsWMA = nullptr;
};
struct TOggPage {
    QWidget* Sheet = nullptr;
    QLineEdit *TitleOgg = nullptr, *ArtistOgg = nullptr, *AlbumOgg = nullptr,
              *TrackNoOgg = nullptr, *DateOgg = nullptr, *GenreOgg = nullptr;
    QPlainTextEdit* CommentOgg = nullptr;
    QLabel *lbLengthOggValue = nullptr, *lbAverageBitrateOGGValue = nullptr,
           *lbFileSizeOGGValue = nullptr, *lbNominalBitrateOGGValue = nullptr,
           *lbChannelsOGGValue = nullptr, *lbSamplingRateOGGValue = nullptr,
           *lbSerialNoOGGValue = nullptr, *lbVersionOGGValue = nullptr,
           *lbVendor1OGGValue = nullptr, *lbVendor2OGGValue = nullptr;
};
struct TMusicPage {
    QWidget* Sheet = nullptr;
    QLineEdit* MusicNameXM = nullptr;
    QPlainTextEdit* MusicMessageXM = nullptr;
    QListWidget *SamplesXM = nullptr, *InstrumentsXM = nullptr;
};
struct TWAVPage {
    QWidget* Sheet = nullptr;
    QLineEdit *ValidHeaderWAV = nullptr, *FormatWAV = nullptr, *ChannelModeWAV = nullptr,
              *SampleRateWAV = nullptr, *BytesPerSecondWAV = nullptr, *BlockAlignWAV = nullptr,
              *BitsPerSampleWAV = nullptr, *HeaderSizeWAV = nullptr, *FileSizeWAV = nullptr,
              *DurationWAV = nullptr;
};
// The save and remove buttons of the pages that write tags.
struct TTagButtons {
    QPushButton *SaveTag = nullptr, *RemoveTag = nullptr, *SaveTag2 = nullptr,
                *RemoveTag2 = nullptr, *SaveTagOGG = nullptr, *RemoveTagOGG = nullptr,
                *SaveTagWMA = nullptr, *RemoveTagWMA = nullptr;
};

class TEditTags : public QWidget {
    Q_OBJECT
public:
    explicit TEditTags(TEditTagsHost host, QWidget* owner = nullptr);
    ~TEditTags() override;

    void DetectExtension();
    void UpdateTagID3V1(const QString& file);
    void UpdateTagID3V2(const QString& file);
    void UpdateOGG(const QString& file);
    void UpdateWMA(const QString& file);
    void UpdateWAV(const QString& file);
    void UpdateXM(const QString& file);
    void ClearAll();
    void ClearAll2();
    void ClearAllOGG();
    void ClearAllWMA();
    void ClearAllWAV();
    void ClearAllXM();
    bool PerformSaveWMA();
    void ExtractTagForFile(const QString& path, TTagItem& tag) const;

    int CurrentIndex() const { return fIndex; }
    QString CurrentFile() const { return fFile; }
    QTabWidget* Pages() const { return fPages; }
    // The title panel's text: the editor's name and the file it edits.
    QString Caption() const;

public slots:
    void PrevBtnClick();
    void NextBtnClick();
    void SaveTagClick();
    void SaveTag2Click();
    void SaveTagOGGClick();
    void SaveTagWMAClick();
    void RemoveTagClick();
    void RemoveTag2Click();
    void RemoveTagOGGClick();
    void RemoveTagWMAClick();
    void Eq_HideClick();
    void LanguageControllerLanguageChanged();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    using TRefill = void (TEditTags::*)(const QString& file);
    void reportSave(bool saved, TRefill refill);
    void reportRemove(bool removed, TRefill refill);
    void message(const QString& text);
    bool readable(bool read, const QString& file); // reports a tag that cannot be read
    void messageWithFile(const TLangConst& text);
    void enableButtons(unsigned buttons);
    void updateCaption();
    void tagsChanged();
    QWidget* page(const QString& name, const QString& caption, const QString& suffix,
                  QPushButton** save = nullptr, QPushButton** remove = nullptr);
    void addRow(QWidget* page, const QString& name, const QString& label, QWidget* field);
    QLineEdit* edit(QWidget* page, const QString& name, const QString& label,
                    bool readOnly = false);
    QLabel* value(QWidget* page, const QString& name, const QString& label);
    QPlainTextEdit* memo(QWidget* page, const QString& name, const QString& label);

    TEditTagsHost fHost;
    std::unique_ptr<TID3v1> FileTag;
    std::unique_ptr<TID3v2> FileTag2;
    std::unique_ptr<TOggVorbis> OGGTag;
    std::unique_ptr<TWMAfile> WMATag;
    std::unique_ptr<TWAVfile> WAVTag;
    int fIndex = -1;
    pPlaylistItem fItem = nullptr;
    QString fFile;
    QTabWidget* fPages = nullptr;
    QLabel* fCaption = nullptr;
    TID3v1Page fV1;
    TID3v2Page fV2;
    TWMAPage fWMA;
    TOggPage fOgg;
    TMusicPage fMusic;
    TWAVPage fWAV;
    TTagButtons fButtons;
};
