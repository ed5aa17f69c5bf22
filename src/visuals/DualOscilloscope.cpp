/*
 * Renders the stereo scope into a buffer capped at MaxWidth x MaxHeight and paints it centred on a
 * larger window. Labels caches the label font, its measures and the shaped text. Draw compares a
 * TStaticLook with the last one, and when it changes it rebuilds the cell masks of the centre row
 * and the label boxes. Those masks, TracesMeetStatic and KeepStatic decide whether the centre line
 * and labels stay in the buffer or are drawn again. SetResize has to run before the label
 * positions and ScopeOff follow a new size.
 */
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
    // A negative size is clamped to 0, which makes Draw return at once.
    AllocBuffer(std::clamp(width, 0, MaxWidth), std::clamp(height, 0, MaxHeight));
}

void TDualOscilloscope::SetResize(int myWidth, int myHeight) {
    WindowWidth = myWidth;
    WindowHeight = myHeight;
    AllocCapped(myWidth, myHeight);
    // ScopeOff is taken from the capped height, so at most it is 270.
    ScopeOff = VisBuff.height() / 4;
}

void TDualOscilloscope::SetBackColor(TColor v) {
    BkgColor = v;
    // The font colour is 153 parts of white or black, chosen by the background's darkness, mixed
    // into that background.
    FontColor = MixColor(v, IsDarkColor(v) ? clWhite : clBlack, 153);
}

const TDualOscilloscope::TLabels& TDualOscilloscope::Labels(int pixelSize) {
    const QString left = LangText(SLeft), right = LangText(SRight);
    // The text is read every call, so switching language rebuilds the cache even at the same size.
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
    labels_.height = fm.height();
    const QRect leftInk = fm.boundingRect(left), rightInk = fm.boundingRect(right);
    // The ink may start left of the pen or end past the advance, so each span is widened to cover
    // both.
    labels_.leftInk = std::min(leftInk.left(), 0);
    labels_.leftInkEnd = std::max(leftInk.right(), labels_.leftWidth);
    labels_.rightInk = std::min(rightInk.left(), 0);
    labels_.rightInkEnd = std::max(rightInk.right(), labels_.rightWidth);
    // Shaped once: a frame whose traces reach the labels draws them again.
    for (auto [text, shaped] : {std::pair{&left, &labels_.leftText}, std::pair{&right, &labels_.rightText}}) {
        *shaped = QStaticText(*text);
        shaped->setTextFormat(Qt::PlainText);
        shaped->setPerformanceHint(QStaticText::AggressiveCaching);
        shaped->prepare(QTransform(), labels_.font);
    }
    return labels_;
}

QPoint TDualOscilloscope::TargetOrigin() const {
    const int W = VisBuff.width(), H = VisBuff.height();
    // A 2560-wide window gets x = 1280 - 960 = 320. Up to the cap the buffer matches the window
    // and sits at 0.
    return QPoint(WindowWidth > MaxWidth ? WindowWidth / 2 - W / 2 : 0,
                  WindowHeight > MaxHeight ? WindowHeight / 2 - H / 2 : 0);
}

void TDualOscilloscope::DrawClear(QPainter* dc) {
    VisBuff.fill(ToPixel(BkgColor));
    // After a full fill nothing needs blurring.
    MarkAllClean();
    if (dc) dc->drawImage(TargetOrigin(), VisBuff);
}

void TDualOscilloscope::Draw(QPainter* dc, const TWaveData& WaveData) {
    const int W = VisBuff.width(), H = VisBuff.height();
    if (W <= 0 || H <= 0) return;
    TWaveData wave;
    std::copy(WaveData, WaveData + 2049, wave);

    // For 1920x1080, u = RoundEven(29.49) = 29 and the label pixel size is RoundEven(49.33) = 49.
    const int u = RoundEven(double(W) * H / 68000 - 1);
    // Point sizes at the 96 dpi the sizes were chosen for.
    const TLabels& labels = Labels(std::max(1, RoundEven((u + 8) * 96.0 / 72.0)));
    const QRgb font = ToPixel(FontColor);
    // Both labels are right-aligned to the same edge, inset by u / 2 + 8.
    const int leftX = W - labels.leftWidth - u / 2 - 8, rightX = W - labels.rightWidth - u / 2 - 8;
    // Antialiased glyphs may reach a pixel past their ink and a row past the font's height.
    const QRect leftBox(QPoint(leftX + labels.leftInk - 2, 5),
                        QPoint(leftX + labels.leftInkEnd + 2, 5 + labels.height + 2));
    const QRect rightBox(QPoint(rightX + labels.rightInk - 2, H / 2 + 5),
                         QPoint(rightX + labels.rightInkEnd + 2, H / 2 + 5 + labels.height + 2));

    // Without a clear the labels and the line smoke like the traces: nothing is kept.
    if (!FrmClear) {
        DropStatic();
    } else {
        const TStaticLook look{W, H, ToPixel(BkgColor), font, labels.pixelSize, labels.left, labels.right};
        // Any change in size, colours, font size or label text rebuilds the masks of the cells the
        // static parts cover: the whole centre row and both label boxes.
        if (!(look == staticLook_)) {
            staticLook_ = look;
            const int shift = TPixelCanvas::CellShiftFor(W);
            std::vector<uint64_t> drawn(size_t(H), 0);
            drawn[size_t(H / 2)] |= TPixelCanvas::CellMask(0, W, shift);
            for (const QRect& box : {leftBox, rightBox}) {
                const uint64_t cells = TPixelCanvas::CellMask(std::max(box.left(), 0), std::min(box.right() + 1, W), shift);
                for (int y = std::max(box.top(), 0); y <= std::min(box.bottom(), H - 1); ++y)
                    drawn[size_t(y)] |= cells;
            }
            SetStaticCells(drawn);
        }
    }

    // The 256 points are spread over the full width, e.g. 7.5 pixels apart at 1920.
    const double step = W / 256.0;
    const int yT = H / 4, yB = RoundEven(H * 0.75);
    const QRgb pen = ToPixel(PenColor);
    std::array<QPoint, 256> top, bottom;
    for (int i = 0; i < 256; ++i) {
        const uint32_t w = Word(wave, i, DrawRes);
        const int x = RoundEven(i * step);
        // Each sample is divided by 65535 and scaled by ScopeOff, and int() truncates toward zero.
        // The traces are centred on yT and yB, a quarter of the height apart.
        const int l = int(LeftSample(w) / 65535.0 * ScopeOff);
        const int r = int(RightSample(w) / 65535.0 * ScopeOff);
        // For DrawType 1 the first and last points sit on the baselines, joining the trace to the
        // straight lines drawn there.
        const bool edge = DrawType == 1 && (i == 0 || i == 255);
        top[size_t(i)] = QPoint(x, edge ? yT : yT + l);
        bottom[size_t(i)] = QPoint(x, edge ? yB : yB + r);
    }
    TPixelCanvas canvas(VisBuff);
    auto traces = [&] {
        if (DrawType == 1) {
            canvas.Line(0, yT, W, yT, pen);
            canvas.Line(0, yB, W, yB, pen);
        } else if (DrawType == 2) {
            for (int i = 0; i < 256; ++i) {
                const QPoint& a = top[size_t(i)];
                const QPoint& b = bottom[size_t(i)];
                canvas.FillRect(a.x(), a.y(), a.x() + 2, a.y() + 2, pen);
                canvas.FillRect(b.x(), b.y(), b.x() + 2, b.y() + 2, pen);
            }
        }
        DrawTrace(canvas, top.data(), pen);
        DrawTrace(canvas, bottom.data(), pen);
    };
    auto centreLine = [&] { canvas.Line(0, H / 2, W, H / 2, font); };

    if (FrmClear) ClearFrame(canvas);
    bool met = true;
    if (FrmClear) {
        traces();
        met = TracesMeetStatic(canvas);
        if (met) {
            // Drawn again in their order, the line under the traces and the labels over them.
            ClearStatic();
            centreLine();
            traces();
        } else if (!StaticKept()) {
            centreLine();
        }
    } else {
        centreLine();
        traces();
    }
    // The labels are drawn with QPainter rather than the pixel canvas, so their boxes are touched
    // by hand to be blurred.
    if (!StaticKept()) { // the labels go over the traces
        QPainter p(&VisBuff);
        p.setFont(labels.font);
        p.setPen(QColor::fromRgb(font));
        p.drawStaticText(leftX, 5, labels.leftText); // from the top of the line
        p.drawStaticText(rightX, H / 2 + 5, labels.rightText);
        p.end();
        canvas.Touch(leftBox.left(), leftBox.top(), leftBox.right(), leftBox.bottom());
        canvas.Touch(rightBox.left(), rightBox.top(), rightBox.right(), rightBox.bottom());
    }

    BlurDrawnRows(canvas);
    // Without a clear no static content is tracked, so only clearing frames report whether the
    // traces met it.
    if (FrmClear) KeepStatic(met);
    if (dc) dc->drawImage(TargetOrigin(), VisBuff);
}
