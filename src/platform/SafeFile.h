#pragma once
// Reading and replacing files without trusting what sits at a path. Every file the program
// replaces (tags rewritten into a media file, settings, playlists, presets) goes through
// TReplaceFile; every settings or playlist file is read through ReadRegularFile.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>

enum class TPathKind { Missing, Regular, Directory, Fifo, Socket, CharDevice, BlockDevice, Other };

// What the path names, links followed.
TPathKind PathKindOf(const QString& path);
// "a directory", "a named pipe", ... for messages; empty for a regular or missing file.
QString PathKindText(TPathKind kind);

enum class TReadStatus { Ok, Missing, NotRegular, TooLarge, Failed };

// Reads the whole of a regular file of at most maxBytes. A FIFO, a device or a socket is
// never opened for reading (no hang, no endless read); a file over the bound is not read.
TReadStatus ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* data,
                            QString* error = nullptr);

// Replaces a file in one step. Open() creates a new temporary file beside the target
// (exclusively, under a fresh name, never through a link) with the target's permissions;
// Commit() flushes it to the disk, renames it over the target and flushes the folder, so
// after a crash the target holds either the old or the new content in full.
// A symbolic link is kept: the file it points to is the one replaced. A file with more than
// one hard link is refused: replacing it would silently part it from its other names, and
// writing into it in place could leave it half-written.
class TReplaceFile {
public:
    // followLinks false: a link at the target is itself replaced (our own scratch folders,
    // where a link can only have been planted).
    explicit TReplaceFile(QString target, bool followLinks = true);
    ~TReplaceFile(); // removes the temporary file unless committed
    TReplaceFile(const TReplaceFile&) = delete;
    TReplaceFile& operator=(const TReplaceFile&) = delete;

    // mustExist: the target has to be an existing regular file (a rewrite of a media file).
    bool Open(bool mustExist = false);
    QFile& Temp() { return *temp_; } // open for reading and writing; use TempName() for its name
    QString TempName() const { return tempName_; }
    QString TargetName() const { return realTarget_; } // the target with links resolved
    bool Commit();
    void Cancel();
    const QString& ErrorString() const { return error_; }

private:
    bool fail(const QString& text);
    QString target_;
    QString realTarget_;
    QString tempName_;
    std::unique_ptr<QFile> temp_;
    QString error_;
    bool followLinks_ = true;
};

// The whole content at once: true when fileName now holds data.
bool ReplaceFileContents(const QString& fileName, const QByteArray& data, QString* error = nullptr);

// Enough of a file's identity to notice that it changed on disk.
struct TFileStamp {
    bool Exists = false;
    quint64 Device = 0, Inode = 0;
    qint64 Size = 0, ModifiedNs = 0;
    bool operator==(const TFileStamp&) const = default;
};
TFileStamp FileStampOf(const QString& path);

// Bytes free for an unprivileged writer in the folder that holds path; -1 when unknown.
int64_t FreeSpaceAt(const QString& path);
