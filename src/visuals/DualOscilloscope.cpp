#include "DualOscilloscope.h"
#include "PixelCanvas.h"
#include "VisualsLang.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>

TDualOscilloscope::TDualOscilloscope(int Width, int Height) {
    DrawRes = 2;
    ScopeOff = 50;
    AllocCapped(Width, Height);
}

void TDualOscilloscope::AllocCapped(int width, int height) {
    AllocBuffer(std::clamp(width, 0, MaxWidth), std::clamp(height, 0, MaxHeight));
}

void TDualOscilloscope::SetResize(int myWidth, int myHeight) {
    WindowWidth = myWidth;
    WindowHeight = myHeight;
    AllocCapped(myWidth, myHeight);
    ScopeOff = VisBuff.height() / 4;
}

void TDualOscilloscope::SetBackColor(TColor v) {
    BkgColor = v;
    FontColor = MixColor(v, IsDarkColor(v) ? clWhite : clBlack, 153);
}

const TDualOscilloscope::TLabels& TDualOscilloscope::Labels(int pixelSize) {
    const QString left = LangText(SLeft), right = LangText(SRight);
    if (labels_.pixelSize == pixelSize && labels_.left == left && labels_.right == right)
        return labels_;
    labels_.pixelSize = pixelSize;
    labels_.left = left;
    labels_.right = right;
    labels_.font = QFont("Arial");
    labels_.font.setBold(true);
    labels_.font.setPixelSize(pixelSize);
    const QFontMetrics fm(labels_.font);
    labels_.leftWidth = fm.horizontalAdvance(left);
    labels_.rightWidth = fm.horizontalAdvance(right);
    labels_.ascent = fm.ascent();
    labels_.height = fm.height();
    const QRect leftInk = fm.boundingRect(left), rightInk = fm.boundingRect(right);
    labels_.leftInk = std::min(leftInk.left(), 0);
    labels_.leftInkEnd = std::max(leftInk.right(), labels_.leftWidth);
    labels_.rightInk = std::min(rightInk.left(), 0);
    labels_.rightInkEnd = std::max(rightInk.right(), labels_.rightWidth);
    return labels_;
}

QPoint TDualOscilloscope::TargetOrigin() const {
    const int W = VisBuff.width(), H = VisBuff.height();
    return QPoint(WindowWidth > MaxWidth ? WindowWidth / 2 - W / 2 : 0,
                  WindowHeight > MaxHeight ? WindowHeight / 2 - H / 2 : 0);
}

void TDualOscilloscope::DrawClear(QPainter* dc) {
    VisBuff.fill(ToPixel(BkgColor));
    MarkAllClean();
    if (dc) dc->drawImage(TargetOrigin(), VisBuff);
}

void TDualOscilloscope::Draw(QPainter* dc, const TWaveData& WaveData) {
    const int W = VisBuff.width(), H = VisBuff.height();
    if (W <= 0 || H <= 0) return;
    TWaveData wave;
    std::copy(WaveData, WaveData + 2049, wave);

    TPixelCanvas canvas(VisBuff);
    {
        if (FrmClear) ClearFrame(canvas);
        canvas.Line(0, H / 2, W, H / 2, ToPixel(FontColor));

        const double step = W / 256.0;
        const int yT = H / 4, yB = RoundEven(H * 0.75);
        const QRgb pen = ToPixel(PenColor);
        if (DrawType == 1) {
            canvas.Line(0, yT, W, yT, pen);
            canvas.Line(0, yB, W, yB, pen);
        }
        std::array<QPoint, 256> top, bottom;
        for (int i = 0; i < 256; ++i) {
            const uint32_t w = Word(wave, i, DrawRes);
            const int x = RoundEven(i * step);
            const int l = int(LeftSample(w) / 65535.0 * ScopeOff);
            const int r = int(RightSample(w) / 65535.0 * ScopeOff);
            const bool edge = DrawType == 1 && (i == 0 || i == 255);
            top[size_t(i)] = QPoint(x, edge ? yT : yT + l);
            bottom[size_t(i)] = QPoint(x, edge ? yB : yB + r);
            if (DrawType == 2) {
                canvas.FillRect(x, yT + l, x + 2, yT + l + 2, pen);
                canvas.FillRect(x, yB + r, x + 2, yB + r + 2, pen);
            }
        }
        DrawTrace(canvas, top.data(), pen);
        DrawTrace(canvas, bottom.data(), pen);
    }

    const int u = RoundEven(double(W) * H / 68000 - 1);
    // Point sizes at the 96 dpi the sizes were chosen for.
    const TLabels& labels = Labels(std::max(1, RoundEven((u + 8) * 96.0 / 72.0)));
    QPainter p(&VisBuff);
    p.setFont(labels.font);
    p.setPen(QColor::fromRgb(ToPixel(FontColor)));
    const int leftX = W - labels.leftWidth - u / 2 - 8, rightX = W - labels.rightWidth - u / 2 - 8;
    p.drawText(leftX, 5 + labels.ascent, labels.left);
    p.drawText(rightX, H / 2 + 5 + labels.ascent, labels.right);
    p.end();
    // Antialiased glyphs may reach a pixel past their ink and a row past the font's height.
    canvas.Touch(leftX + labels.leftInk - 2, 5, leftX + labels.leftInkEnd + 2, 5 + labels.height + 2);
    canvas.Touch(rightX + labels.rightInk - 2, H / 2 + 5, rightX + labels.rightInkEnd + 2,
                 H / 2 + 5 + labels.height + 2);

    BlurDrawnRows(canvas);
    if (dc) dc->drawImage(TargetOrigin(), VisBuff);
}
