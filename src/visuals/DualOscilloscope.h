#pragma once
// Two traces, left channel above and right below, with a centre line and channel labels: the
// visualizer's picture while nothing else occupies it. The buffer is capped at 1920 x 1080 so
// the blur costs the same on any screen; a larger area gets the picture centred.

#include "ScopeRenderer.h"

#include <QFont>
#include <QStaticText>
#include <QString>

class TDualOscilloscope : public TScopeRenderer {
public:
    static constexpr int MaxWidth = 1920;
    static constexpr int MaxHeight = 1080;

    TDualOscilloscope(int Width, int Height);
    void SetResize(int myWidth, int myHeight);
    void Draw(QPainter* dc, const TWaveData& WaveData);
    void DrawClear(QPainter* dc);

    // Also sets FontColor: the background mixed towards white (dark backgrounds) or black.
    void SetBackColor(TColor v);
    TColor BackColor() const { return BkgColor; }
    // Where Draw puts the buffer on the target area.
    QPoint TargetOrigin() const;

    TColor FontColor = clWhite;
    int WindowWidth = 0;
    int WindowHeight = 0;

private:
    void AllocCapped(int width, int height);
    // The labels' font and measures, made again only when the size or the language changes
    // (building a font and shaping its text every frame cost more than the traces).
    struct TLabels {
        int pixelSize = 0;
        QString left, right;
        QFont font;
        QStaticText leftText, rightText;
        int leftWidth = 0, rightWidth = 0, height = 0;
        int leftInk = 0, leftInkEnd = 0, rightInk = 0, rightInkEnd = 0; // from the pen position
    };
    const TLabels& Labels(int pixelSize);
    TLabels labels_;
    // What the centre line and the labels look like: while it stays the same they are kept
    // in the buffer from frame to frame.
    struct TStaticLook {
        int width = -1, height = -1;
        QRgb back = 0, font = 0;
        int pixelSize = 0;
        QString left, right;
        bool operator==(const TStaticLook&) const = default;
    };
    TStaticLook staticLook_;
};
