#include "FileNames.h"

#include <gtest/gtest.h>

namespace {
QByteArray bytes(std::initializer_list<unsigned char> b) {
    QByteArray out;
    for (unsigned char c : b)
        out.append(char(c));
    return out;
}
} // namespace

TEST(FileNames, DecodesValidUtf8UnchangedAndEscapesEveryOtherByte) {
    struct Case {
        QByteArray in;
        QString want;
    };
    const Case cases[] = {
        {"plain.mp3", "plain.mp3"},
        {QString("Café – 東京 🎵.ogg").toUtf8(), QString("Café – 東京 🎵.ogg")},
        // Latin-1 "é" alone, a stray continuation byte, a lead byte at the end
        {bytes({'C', 'a', 'f', 0xE9, '.', 'm', 'p', '3'}), QString("Caf") + QChar(0xDCE9) + ".mp3"},
        {bytes({0x80}), QString(QChar(0xDC80))},
        {bytes({'a', 0xC3}), QString("a") + QChar(0xDCC3)},
        // overlong "/" and an encoded surrogate are not UTF-8: every byte escaped
        {bytes({0xC0, 0xAF}), QString(QChar(0xDCC0)) + QChar(0xDCAF)},
        {bytes({0xED, 0xB2, 0x80}), QString(QChar(0xDCED)) + QChar(0xDCB2) + QChar(0xDC80)},
        {bytes({0xF4, 0x90, 0x80, 0x80}),
         QString(QChar(0xDCF4)) + QChar(0xDC90) + QChar(0xDC80) + QChar(0xDC80)},
        // valid and invalid mixed: "é" in UTF-8, then in Latin-1
        {bytes({0xC3, 0xA9, '-', 0xE9}), QString(QChar(0xE9)) + "-" + QChar(0xDCE9)},
    };
    for (const Case& c : cases) {
        const QString got = FileNameFromBytes(c.in);
        EXPECT_EQ(got, c.want) << c.in.toHex().constData();
        EXPECT_EQ(FileNameBytes(got), c.in) << c.in.toHex().constData();
        EXPECT_EQ(HasEscapedBytes(got), c.in != c.want.toUtf8()) << c.in.toHex().constData();
    }
}

TEST(FileNames, EveryByteValueRoundTrips) {
    for (int b = 1; b <= 255; ++b) {
        const QByteArray one = bytes({'x', static_cast<unsigned char>(b), 'y'});
        EXPECT_EQ(FileNameBytes(FileNameFromBytes(one)), one) << b;
    }
    QByteArray all;
    for (int b = 1; b <= 255; ++b)
        all.append(char(b));
    EXPECT_EQ(FileNameBytes(FileNameFromBytes(all)), all);
}

TEST(FileNames, TextFromElsewhereEncodesAsUtf8) {
    const QString text = QString("Ünïcode 🎵");
    EXPECT_EQ(FileNameBytes(text), text.toUtf8());
    // a lone surrogate no name maps to has no byte of its own
    EXPECT_EQ(FileNameBytes(QString(QChar(0xD812))), QString(QChar(0xFFFD)).toUtf8());
    EXPECT_FALSE(HasEscapedBytes(text));
}

TEST(FileNames, DisplayShowsWhatIsNotTextAsReplacementAndKeepsTheRest) {
    const QChar r(QChar::ReplacementCharacter);
    struct Case {
        QString in, want;
    };
    const Case cases[] = {
        {"", ""},
        {"plain.mp3", "plain.mp3"},
        {QString("Café 東京 🎵.ogg"), QString("Café 東京 🎵.ogg")},
        {FileNameFromBytes(bytes({'c', 'a', 'f', 0xE9, '.', 'm', 'p', '3'})),
         QString("caf") + r + ".mp3"},
        // each byte its own mark, also at either end
        {FileNameFromBytes(bytes({0xFF, 0xFE, 'x', 0x80})), QString(r) + r + "x" + r},
        // a valid pair whose low half looks like an escape stays one character
        {FileNameFromBytes(bytes({0xF0, 0x9F, 0x83, 0xA9})), QString::fromUcs4(U"\U0001F0E9")},
        // halves of pairs from elsewhere
        {QString(QChar(0xD812)) + "x", QString(r) + "x"},
        {QString("x") + QChar(0xDC10), QString("x") + r},
    };
    for (const Case& c : cases) {
        const QString shown = DisplayFileName(c.in);
        EXPECT_EQ(shown, c.want) << FileNameBytes(c.in).toHex().constData();
        // What is shown is valid text: it survives UTF-8 both ways.
        EXPECT_EQ(QString::fromUtf8(shown.toUtf8()), shown);
    }
}
