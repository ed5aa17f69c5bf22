#pragma once
// Named equalizer settings in "eqpreset.ini": [EqPresets] Count=n and sections Preset1 ...
// Presetn, each with Name, EQ1 ... EQ10 (raw band slider positions) and Reverb. The file is
// the store: every operation opens it, works key by key and closes it. Row i of the preset
// list is section Preset(i + 1). The pre-amp gain is not part of a preset.

#include "EqMath.h"

#include <QString>
#include <QStringList>
#include <array>

struct TEqPreset {
    QString Name;
    std::array<int, EqBandCount> Bands{}; // Trackbar1 ... Trackbar10 positions
    int Reverb = 0;
};

class TEqPresets {
public:
    // A hand-edited Count beyond this is read as this many.
    static constexpr int MaxPresets = 1000;

    explicit TEqPresets(QString path) : path_(std::move(path)) {}
    // AppDir + "eqpreset.ini".
    static QString DefaultPath();
    // The twelve presets written when the file is missing.
    static const std::array<TEqPreset, 12>& BuiltIn();

    const QString& FileName() const { return path_; }
    bool FileExists() const;
    // Writes the built-in presets and Count = 12.
    void WriteDefaultPresets();

    int Count() const;         // 0 when missing
    QStringList Names() const; // the list rows, "no name" for a missing name
    // Row i (0-based); missing keys give "no name" and 0.
    TEqPreset Load(int index) const;
    // Overwrites the preset whose name matches (ignoring case) in place, renaming it to the
    // name as given, or appends a new one. Returns the row written.
    int Save(const TEqPreset& preset);
    // Removes row i and renumbers the rest densely; false when there is no such row.
    bool Delete(int index);

private:
    static QString Section(int k) { return QString("Preset%1").arg(k); }
    void WritePreset(int k, const TEqPreset& p);
    void ErasePresetKeys(int k);

    QString path_;
};
