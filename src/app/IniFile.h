#pragma once
// A settings file with the rules of a Windows profile file: case-insensitive sections and
// keys, a missing file or key gives the caller's default, booleans are written 1/0 and read
// true for any non-zero number, values that do not parse as numbers give the default.
//
// The file is read once into memory, shared by every object on the same path while any of
// them exists (read again when the file changes on disk); nothing keeps it open. The writes made
// through one object form a batch: they are visible to every reader at once and reach the disk in
// one atomic replacement when the object goes away or UpdateFile() is called.
//
// Only a regular file of at most MaxIniFileBytes is read. A larger one is moved aside as
// "<name>.bad" (logged) and the defaults apply; a pipe or a device reads as empty.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

inline constexpr qint64 MaxIniFileBytes = 4 << 20;

struct TIniDocument;

class TIniFile {
public:
    explicit TIniFile(QString path);
    TIniFile(const TIniFile& other);
    TIniFile& operator=(const TIniFile& other);
    ~TIniFile();
    const QString& FileName() const { return path_; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    double ReadFloat(const QString& section, const QString& key, double def) const;

    // Each write returns false when the file cannot be written (its folder is missing or
    // an earlier save failed); the program goes on (the first failure per file is logged).
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);
    bool WriteFloat(const QString& section, const QString& key, double value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSection(const QString& section) const; // the keys, in file order
    QStringList ReadSections() const;
    bool EraseSection(const QString& section);
    bool DeleteKey(const QString& section, const QString& key);

    // Writes the pending changes now; true when there were none or they were saved.
    bool UpdateFile();

private:
    bool lookup(const QString& section, const QString& key, QString* value) const;
    bool rewrite(const QString& section, const QString& key, const QString* value,
                 bool eraseSection = false);
    QString path_;
    std::shared_ptr<TIniDocument> doc_;
    bool pending_ = false;
};

// The lines of a settings text as the reader sees them: encoding detected (BOM, UTF-8,
// else Windows-1252), any line break style.
QStringList ParseIniText(const QByteArray& bytes);

// The program's "config.ini" in AppDir.
TIniFile ConfigIni();
