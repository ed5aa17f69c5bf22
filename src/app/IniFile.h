#pragma once
// A settings file with the rules of a Windows profile file: case-insensitive sections and
// keys, every write goes to disk at once, a missing file or key gives the caller's default,
// booleans are written 1/0 and read true for any non-zero number, values that do not parse
// as numbers give the default. Nothing keeps the file open between calls.

#include <QString>
#include <QStringList>

class TIniFile {
public:
    explicit TIniFile(QString path) : path_(std::move(path)) {}
    const QString& FileName() const { return path_; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    double ReadFloat(const QString& section, const QString& key, double def) const;

    // Each write returns false when the file could not be written; the program goes on
    // (the first failure per file is logged).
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

private:
    bool lookup(const QString& section, const QString& key, QString* value) const;
    bool rewrite(const QString& section, const QString& key, const QString* value,
                 bool eraseSection = false);
    QString path_;
};

// The program's "config.ini" in AppDir.
TIniFile ConfigIni();
