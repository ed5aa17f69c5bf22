#pragma once
// The interface languages: "*.lng" files found under AppDir/Lang. A language file is an
// INI-style text file (UTF-8):
//
//   [Language]
//   Name=Français
//   [Constants]
//   SPlay=Lecture
//   [Main]                      ; one section per window, named as the window's section
//   btnPlay.toolTip=Lecture     ; objectName.property=text
//
// Index 0 is always the built-in English; files follow in name order.

#include <QHash>
#include <QObject>
#include <QStringList>

class QObject;

// The sections of a language file's text: lower-case section -> key -> text.
QHash<QString, QHash<QString, QString>> ParseLanguageText(const QByteArray& bytes);

class TLanguages : public QObject {
    Q_OBJECT
public:
    static TLanguages& instance();

    // Registers every "*.lng" below folder (sub-folders included).
    void ScanFolder(const QString& folder);
    int Count() const { return int(files_.size()) + 1; }
    QString NameAt(int index) const;
    int CurrentIndex() const { return current_; }
    // Makes the language at index current (0 = English) and tells every window.
    void SetCurrent(int index);

    // The translation of a constant, or "" when the current language has none.
    QString ConstantText(const QString& name) const;
    // Applies the current language's section to a window's children ("objectName.property").
    // Properties listed in neverTranslated ("lbl.*", "*.SkinSection", "x.y") are left alone.
    void TranslateWindow(QObject* window, const QString& section,
                         const QStringList& neverTranslated = {}) const;

signals:
    void LanguageChanged();

private:
    struct File {
        QString path;
        QString name;
    };
    QList<File> files_;
    int current_ = 0;
    QHash<QString, QHash<QString, QString>> sections_; // lower-case section -> key -> text
};
