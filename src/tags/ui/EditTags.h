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

class QCheckBox;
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
    // Shows a message box; tests catch the texts here. Unset: a QMessageBox.
    std::function<void(const QString& text)> ShowMessage;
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
    QWidget* page(const QString& name, const QString& caption, const QString& suffix,
                  bool saveAndRemove);
    void addRow(QWidget* page, const QString& name, const QString& label, QWidget* field);
    QLineEdit* edit(QWidget* page, const QString& name, const QString& label,
                    bool readOnly = false);
    QLabel* value(QWidget* page, const QString& name, const QString& label);
    QPlainTextEdit* memo(QWidget* page, const QString& name, const QString& label);
    QPushButton* button(const QString& name) const;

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
    QComboBox* GenreComboBox = nullptr;
    QListWidget* SamplesXM = nullptr;
    QListWidget* InstrumentsXM = nullptr;
};
