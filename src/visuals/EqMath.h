#pragma once
// The equalizer's numbers: the band table, what each slider position means to the engine,
// the readout texts, the keyboard and snap rules, and where the sliders and captions go.
// Slider positions are raw: a band slider at -15 is at the top and means +15 (a boost).

#include <QString>
#include <array>
#include <optional>

constexpr int EqBandCount = 10;
constexpr int EqSliderMin = -15, EqSliderMax = 15; // bands and pre-amp
constexpr int EqReverbMax = 16;

struct TEqBand {
    int Frequency; // centre, Hz
    const char* Caption;
    const char* Hint;
    int CaptionOffset; // caption label left = slider left + this
    const char* LabelName;
};
// Trackbar1 ... Trackbar10, in order.
extern const std::array<TEqBand, EqBandCount> EqBandTable;

// Band value (what the curve and the readout show) for a band slider position.
constexpr int BandValueFromPosition(int position) {
    return -position;
}
// The band's gain: a third of the band value in whole decibels (1 and 2 give 0 dB).
constexpr float BandGainDb(int bandValue) {
    return float(bandValue / 3);
}
// The pre-amp gain: half the negated position in whole decibels, -7 to +7.
constexpr float PreampGainDb(int gainPosition) {
    return float(-gainPosition / 2);
}
// The reverb mix: 0 dB at the top, falling with the cube of the distance from it.
float ReverbMixDb(int position, int max = EqReverbMax);
constexpr int ReverbPercent(int position, int max = EqReverbMax) {
    return max > 0 ? position * 100 / max : 0;
}

// "60Hz -4 db": the slider value, not the engine gain.
QString BandReadout(const QString& hint, int position);
// "Reverb 50%".
QString ReverbReadout(const QString& hint, int position, int max = EqReverbMax);

// A band or gain slider near the centre snaps to it when the mouse moves over it.
constexpr int SnapToCentre(int position) {
    return position >= -1 && position <= 1 ? 0 : position;
}

enum class TArrowKey { Left, Right, Up, Down };
// New position for an arrow key on a band or gain slider (Right raises the band value), or
// nothing when the key keeps its standard behaviour.
std::optional<int> BandSliderKey(int position, TArrowKey key, int lineSize = 1);
// New position for an arrow key on the reverb slider (every arrow is handled).
int ReverbSliderKey(int position, TArrowKey key, int lineSize = 1);

// Horizontal placement of the band sliders under their points on the curve.
struct TEqBandLayout {
    std::array<int, EqBandCount> SliderLeft;
    std::array<int, EqBandCount> CaptionLeft;
};
TEqBandLayout LayoutBands(int graphWidth, int indicatorLeft, int sliderWidth);

// The vertical "Reverb" label: right-aligned in the container, centred between the on/off
// switch and the resize grip.
struct TReverbLabelPos {
    int Left, Top;
};
TReverbLabelPos PlaceReverbLabel(int containerWidth, int containerHeight, int labelWidth,
                                 int labelHeight, int switchHeight, int resizerHeight);
