/*
 * Turns equalizer slider positions and widget sizes into engine values, readout texts, arrow-key
 * results and pixel positions. Every function is pure and reads only its arguments and the band
 * table.
 */
#include "EqMath.h"
#include "VisColor.h"

const std::array<TEqBand, EqBandCount> EqBandTable = {{
    {30, "30", "30Hz", 4, "lbl31h"},
    {60, "60", "60Hz", 4, "lbl62h"},
    {180, "180", "180Hz", 0, "lbl125h"},
    {360, "360", "360Hz", 0, "lbl250h"},
    {600, "600", "600Hz", 0, "lbl500h"},
    {1000, "1k", "1000Hz", 4, "lbl1kh"},
    {3000, "3k", "3000Hz", 4, "lbl2kh"},
    {6000, "6k", "6000Hz", 4, "lbl4kh"},
    {12000, "12k", "12000Hz", 4, "lbl8kh"},
    {16000, "16k", "16000Hz", 2, "lbl16kh"},
}};

// Example with max 16: position 16 gives 0 dB, 12 gives -0.768 dB and 0 gives -49.152 dB.
float ReverbMixDb(int position, int max) {
    const int d = max - position;
    return float(-0.012 * d * d * d);
}

// The position is negated for display, so hint "60Hz" at position 4 reads "60Hz -4 db".
QString BandReadout(const QString& hint, int position) {
    return hint + " " + QString::number(-position) + " " + "db";
}

QString ReverbReadout(const QString& hint, int position, int max) {
    return hint + " " + QString::number(ReverbPercent(position, max)) + "%";
}

// Positions are inverted, so Right subtracts. Up and Down give nullopt, and no result is clamped
// here.
std::optional<int> BandSliderKey(int position, TArrowKey key, int lineSize) {
    switch (key) {
    case TArrowKey::Right:
        return position - lineSize;
    case TArrowKey::Left:
        return position + lineSize;
    default:
        return std::nullopt;
    }
}

int ReverbSliderKey(int position, TArrowKey key, int lineSize) {
    return key == TArrowKey::Right || key == TArrowKey::Up ? position + lineSize
                                                           : position - lineSize;
}

// Each band gets a tenth of the graph, and its slider is centred in that tenth. With width 400,
// left 10 and slider width 20, the step is 40, x0 is 20 and band 3 sits at 140.
TEqBandLayout LayoutBands(int graphWidth, int indicatorLeft, int sliderWidth) {
    TEqBandLayout l{};
    const double step = graphWidth / 10.0;
    const int x0 = indicatorLeft + RoundEven((step - sliderWidth) / 2);
    for (int n = 0; n < EqBandCount; ++n) {
        l.SliderLeft[size_t(n)] = x0 + RoundEven(step * n);
        l.CaptionLeft[size_t(n)] = l.SliderLeft[size_t(n)] + EqBandTable[size_t(n)].CaptionOffset;
    }
    return l;
}

// Example: a 100 by 200 container, a 20 by 60 label, a 30-pixel switch and a 10-pixel grip give
// left 72 and top 80.
TReverbLabelPos PlaceReverbLabel(int containerWidth, int containerHeight, int labelWidth,
                                 int labelHeight, int switchHeight, int resizerHeight) {
    return {containerWidth - labelWidth - 8,
            switchHeight + (containerHeight - switchHeight - resizerHeight - labelHeight) / 2};
}
