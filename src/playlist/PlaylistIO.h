#pragma once
// The three playlist formats: the own binary format (.opl), PLS and M3U, chosen by the
// file's extension. No list of its own: the caller hands out and takes in records through
// callbacks. Reading never trusts a stored length or count.

#include "CommonProc.h"
#include "Lang.h"

#include <QByteArray>
#include <functional>
#include <memory>

using TGetItemFunc = std::function<pPlaylistItem(int row)>; // nullptr: the row is left out
// The reader refills its entry for the next record after each call: the callee may take
// the entry's contents (move them into a record of its own) instead of copying them.
using TAddItemFunc = std::function<void(TPlaylistItem& entry)>;
using TAddRawFileFunc = std::function<void(const QString& fileName)>;
using TProgressFunc = std::function<void(int percent)>;
using TShowMessageFunc = std::function<void(const QString& text)>;

enum class TPlaylistIOStatus {
    Ok,
    WrongFormat, // own format without its header: the message was shown, nothing added
    CannotOpen,  // the file could not be opened for reading
    Truncated,   // own format cut short: the entries before the cut have been added
    CannotWrite, // the file could not be written; the old file is untouched
};

struct TPlaylistIOResult {
    TPlaylistIOStatus Status = TPlaylistIOStatus::Ok;
    QString Message; // for the user (language text) or the system's reason
    int Entries = 0; // entries handed to the callbacks, or written
    bool Ok() const { return Status == TPlaylistIOStatus::Ok; }
};

struct TPlaylistIOHooks {
    TShowMessageFunc ShowMessage; // the message box of the caller; nothing shown when empty
    TProgressFunc Progress;       // own-format writing: percent, called when it changes
};

// Writes GetItem(0) ... GetItem(count - 1) by the file's extension; other extensions write
// nothing. Every format is built in memory and replaces the file in one atomic rename.
TPlaylistIOResult WritePlaylistFile(const QString& fileName, int count, const TGetItemFunc& getItem,
                                    const TLangConst& errorName,
                                    const TPlaylistIOHooks& hooks = {});
// Reads fileName by its extension; other extensions read nothing.
TPlaylistIOResult ReadPlaylistFile(const QString& fileName, const TAddItemFunc& addItem,
                                   const TAddRawFileFunc& addRawFile, const TLangConst& errorName,
                                   const TPlaylistIOHooks& hooks = {});

// ---- the formats on bytes in memory (the file functions, the fuzz targets and the tool) ----
// folder: the playlist file's folder with its trailing "/", for path resolution.
QByteArray BuildOplImage(int count, const TGetItemFunc& getItem, const TProgressFunc& progress);
// Ok, WrongFormat (nothing added; no message shown here) or Truncated.
TPlaylistIOStatus ParseOplImage(const QByteArray& bytes, const QString& folder,
                                const TAddItemFunc& addItem, int* entries = nullptr);
QByteArray BuildPlsText(int count, const TGetItemFunc& getItem);
int ParsePlsText(const QByteArray& bytes, const QString& folder, const TAddItemFunc& addItem);
QByteArray BuildM3uText(int count, const TGetItemFunc& getItem);
int ParseM3uText(const QByteArray& bytes, const QString& folder, const TAddItemFunc& addItem,
                 const TAddRawFileFunc& addRawFile);

// Writes a playlist one entry at a time, by the file's extension, with the same bytes as
// WritePlaylistFile: for lists too large to hold twice. Kept in a temporary file beside the
// target until Finish() replaces the target in one step; nothing changes on failure.
class TReplaceFile;
class TPlaylistStreamWriter {
public:
    explicit TPlaylistStreamWriter(QString fileName);
    ~TPlaylistStreamWriter();
    bool Open(QString* error);
    bool Add(const TPlaylistItem& entry);
    bool Finish(QString* error);
    int Count() const { return Count_; }

private:
    bool flush(bool force);
    QString FileName;
    QString Format;
    std::unique_ptr<TReplaceFile> File;
    QByteArray Buffer;
    int Count_ = 0;
    bool Failed = false;
};

// The header of the own format: a length byte 4 and "opl2".
inline constexpr char OplHeader[5] = {4, 'o', 'p', 'l', '2'};
