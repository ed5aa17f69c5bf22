#pragma once
// Per-user file associations the XDG way: a desktop entry under $XDG_DATA_HOME/applications,
// the user's defaults in $XDG_CONFIG_HOME/mimeapps.list, our own MIME types in
// $XDG_DATA_HOME/mime/packages. No administrator rights, no widgets.
//
// Only our desktop id is ever added or removed: another program's registration is never
// touched, and a type counts as ours only when its default is our id.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

inline constexpr char kOrvessaDesktopId[] = "orvessa.desktop";
inline constexpr char kOrvessaIconName[] = "orvessa";
inline constexpr int kAssociationIconCount = 4;

// One offered extension (lower case, no dot) and the MIME types that stand for it. The
// first type is the one file managers give the extension; the others are what content
// sniffing gives its files. Several extensions share a type (mid, midi, kar and rmi are all
// audio/midi): associating one associates the type for all of them.
struct TAssocExtension {
    QString ext;
    QStringList mimeTypes;
};

// The forty extensions in the order of the page.
const QList<TAssocExtension>& AssociationExtensions();
// By extension, without regard to case, with or without the dot; "mpplus" finds "mp+".
const TAssocExtension* FindAssociationExtension(QString ext);

// Where the files go and what they start.
struct TAssocEnv {
    QString dataHome;   // $XDG_DATA_HOME, else ~/.local/share
    QString configHome; // $XDG_CONFIG_HOME, else ~/.config
    QString program;    // absolute path of the player
    QStringList desktops; // $XDG_CURRENT_DESKTOP, lower case: their own mimeapps.list come first
    static TAssocEnv FromSystem(const QString& program);
};

// The Exec program word by the Desktop Entry rules: quoted when it needs it, with ", `, $
// and \ escaped inside the quotes, % doubled, and the string escapes of the file on top.
QString DesktopExecProgram(const QString& program);
QByteArray DesktopEntryText(const QString& program, const QStringList& mimeTypes);
// The mime-info package of the types (and extra globs) the shared database lacks, for those
// of mimeTypes that need one; empty when none does.
QByteArray OwnMimePackageText(const QStringList& mimeTypes);
// The program icon by position (0 to 3), drawn at size x size pixels.
QImage AssociationIcon(int index, int size);

// A mimeapps.list edited line by line: lines we do not change stay byte for byte, with
// their groups, comments, order and any syntax we do not understand.
class TMimeAppsList {
public:
    explicit TMimeAppsList(const QByteArray& text = {});
    // Puts id first in the type's [Default Applications] list and into its
    // [Added Associations] list, keeping every other id.
    void Associate(const QString& mimeType, const QString& id);
    // Takes id out of both lists of the type (a list left empty goes with its line).
    void Remove(const QString& mimeType, const QString& id);
    // The first id of the type's [Default Applications] entry, or "" without one.
    QString DefaultFor(const QString& mimeType) const;
    QStringList AddedFor(const QString& mimeType) const;
    QByteArray Text() const;
    bool Changed() const { return changed_; }

private:
    struct TEntry {
        int line;
        QByteArray key;
        QList<QByteArray> ids;
    };
    QList<TEntry> entries(const QByteArray& group, const QString& mimeType) const;
    void setIds(int line, const QList<QByteArray>& ids);
    void addToGroup(const QByteArray& group, const QString& mimeType, const QByteArray& id,
                    bool first);
    QList<QByteArray> lines_; // without their "\n"; a "\r" stays on its line
    bool finalNewline_ = true;
    bool changed_ = false;
};

struct TAssocState {
    QString ext;
    QString mime;
    bool ours = false;
};

class TAssociations {
public:
    explicit TAssociations(TAssocEnv env);
    const TAssocEnv& Env() const { return env_; }
    QString DesktopFile() const;
    QString MimeAppsFile() const;
    QString MimePackageFile() const;

    // The default for the type as the user's mimeapps.list files give it.
    QString DefaultFor(const QString& mimeType) const;
    // An extension is ours when the defaults of all its types are our desktop id.
    bool IsOurs(const TAssocExtension& ext) const;
    QList<TAssocState> States() const;

    // Associates the types of the ticked extensions and removes our id from the types of the
    // unticked ones (a type shared with a ticked extension stays associated). False when a
    // file could not be written; Errors() says which and why. Files written before a failure
    // stay, nothing is left half-written.
    bool Apply(const QStringList& ticked, const QStringList& unticked, int icon);
    const QStringList& Errors() const { return errors_; }

private:
    bool fail(const QString& text);
    bool writeFile(const QString& path, const QByteArray& data);
    bool installIcon(int icon);
    void runHelper(const QString& program, const QStringList& args);
    TAssocEnv env_;
    QStringList errors_;
};
