/*
 * Checks the skin icon set through SkinIcons: each listed icon must exist as a resource and render
 * at its list's design size as a drawing, with enough ink and enough transparent space around it.
 * Icons are painted in one flat colour taken from the skin TDataModule1 loads, hue turn included.
 * They are drawn at the device pixel ratio rather than scaled up. Buttons given an icon by Set
 * drop their text, remember the icon id and repaint when the colour changes. The icon colour is
 * process-wide state, so TearDown puts it back to gray after every test.
 */
#include "CommonProc.h"
#include "SkinIcons.h"
#include "Skins.h"
#include "TDataModule1.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
class SkinIconsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "skin_icons_tests";
        static char* argv[] = {name, nullptr};
        // Made only once per process and never deleted, so later suites in the same binary find it
        // through instance().
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void TearDown() override { SkinIcons::SetColor(Qt::gray); }
};

// Pixels sorted into three bins by alpha: 255, 0, or anything between.
struct TAlphaCounts {
    int opaque = 0, partial = 0, clear = 0;
};

// Converting to ARGB32 first makes qAlpha read real alpha whatever format the pixmap came in; a
// 21x21 image yields counts that sum to 441.
TAlphaCounts countAlpha(const QImage& image) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    TAlphaCounts n;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(img.pixel(x, y));
            (a == 255 ? n.opaque : a == 0 ? n.clear : n.partial)++;
        }
    return n;
}

// Every fully opaque pixel of the image, as a set of colours.
QSet<QRgb> opaqueColors(const QImage& image) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colors;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) == 255) colors.insert(img.pixel(x, y));
    return colors;
}
} // namespace

TEST_F(SkinIconsTest, EveryIconIsADrawingOfItsListSize) {
    for (const SkinIcons::TIconEntry& e : SkinIcons::All()) {
        SCOPED_TRACE(e.id);
        EXPECT_TRUE(QFile::exists(SkinIcons::ResourcePath(e.id)));
        const QIcon icon = SkinIcons::Icon(e.id);
        ASSERT_FALSE(icon.isNull());
        const QSize size = SkinIcons::DesignSize(e.list);
        const QImage img = icon.pixmap(size).toImage();
        EXPECT_EQ(img.size(), size);
        // Something drawn, and not a filled box.
        const TAlphaCounts n = countAlpha(img);
        // Integer division: for a 21x21 icon (441 pixels) this needs at least 23 inked pixels and
        // at least 89 clear ones, so an empty image and a filled box both fail.
        EXPECT_GT(n.opaque + n.partial, size.width() * size.height() / 20);
        EXPECT_GT(n.clear, size.width() * size.height() / 5);
    }
    EXPECT_TRUE(SkinIcons::Icon("no such icon").isNull());
    EXPECT_EQ(SkinIcons::DesignSize(SkinIcons::TIconList::Border), QSize(12, 12));
    EXPECT_EQ(SkinIcons::DesignSize(SkinIcons::TIconList::LargePlayer), QSize(31, 21));
}

TEST_F(SkinIconsTest, IconsTakeTheTintOfTheSkinBeingApplied) {
    QTemporaryDir dir;
    // The global AppDir points at a throwaway folder before TDataModule1 is built, so skin loading
    // works inside it.
    AppDir = dir.path() + "/";
    TDataModule1 skins;
    struct TCase {
        const char* skin;
        bool dark; // light text on dark panels
    };
    // Indexed by the case's dark flag: tint[1] ends up as graphite's colour and tint[0] as
    // WMP11's.
    QColor tint[2];
    for (const TCase& c : {TCase{"graphite (internal)", true}, TCase{"WMP11 (internal)", false}}) {
        SCOPED_TRACE(c.skin);
        ASSERT_TRUE(skins.LoadSkin(c.skin, 0, 0));
        const QColor expected = SkinIconColor(skins.CurrentSkin());
        EXPECT_EQ(SkinIcons::Color(), expected);
        for (const char* id : {"Play_but", "Hide", "next_but", "SearchNext", "FontSearch"}) {
            const QImage img = SkinIcons::Icon(id).pixmap(QSize(21, 21)).toImage();
            // A set holding one colour means every opaque pixel has exactly the skin's tint, with
            // no second shade.
            EXPECT_EQ(opaqueColors(img), QSet<QRgb>{expected.rgba()}) << id;
        }
        tint[c.dark] = expected;
    }
    // A dark skin's icons are pale, a light skin's darker.
    EXPECT_GT(tint[1].lightness(), 150);
    EXPECT_LT(tint[0].lightness(), tint[1].lightness());
    // A hue turn turns the icons too.
    ASSERT_TRUE(skins.LoadSkin("WMP11 (internal)", 180, 0));
    // tint[0] is WMP11 without a turn, so a 180 turn of the same skin must move the hue.
    EXPECT_NE(SkinIcons::Color().hslHue(), tint[0].hslHue());
    EXPECT_EQ(opaqueColors(SkinIcons::Icon("Stop_but").pixmap(QSize(21, 21)).toImage()),
              QSet<QRgb>{SkinIcons::Color().rgba()});
}

TEST_F(SkinIconsTest, DrawnAtTheDevicePixelSizeNotScaledUp) {
    // The stop square lies on whole pixels: at 1x and 2x every pixel is either in or out.
    const QIcon stop = SkinIcons::Icon("Stop_but");
    for (qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        const QPixmap pm = stop.pixmap(QSize(21, 21), dpr);
        EXPECT_EQ(pm.size(), QSize(21, 21) * dpr);
        EXPECT_EQ(pm.devicePixelRatio(), dpr);
        const TAlphaCounts n = countAlpha(pm.toImage());
        EXPECT_EQ(n.partial, 0);
        // The square is 11x11 at 1x, which gives 121 opaque pixels, and 484 at 2x; partial is 0
        // because the edges fall on whole device pixels.
        EXPECT_EQ(n.opaque, int(11 * 11 * dpr * dpr));
    }
    // A wide icon asked for at a square size keeps its shape.
    EXPECT_EQ(SkinIcons::Icon("previous_but").actualSize(QSize(21, 21)), QSize(21, 14));
}

TEST_F(SkinIconsTest, ButtonsShowTheIconAndRepaintWhenTheColourChanges) {
    QToolButton button;
    button.setText("|<");
    SkinIcons::Set(&button, "Stop_but");
    EXPECT_TRUE(button.text().isEmpty());
    EXPECT_EQ(button.iconSize(), QSize(21, 21));
    EXPECT_EQ(SkinIcons::IdOf(&button), "Stop_but");
    button.resize(30, 30);
    button.show();
    // Lets the first paint finish before the filter goes in, so paints.count only counts repaints
    // caused by SetColor.
    QCoreApplication::processEvents();

    struct TPaints : QObject {
        int count = 0;
        // Returning false lets the paint go through; the filter only counts it.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;
    button.installEventFilter(&paints);
    SkinIcons::SetColor(QColor(200, 0, 0));
    QCoreApplication::processEvents();
    EXPECT_GT(paints.count, 0);
    EXPECT_TRUE(opaqueColors(button.grab().toImage()).contains(QColor(200, 0, 0).rgba()));
    SkinIcons::SetColor(QColor(0, 0, 200));
    // grab() renders the button on the spot, so this check needs no processEvents.
    const QSet<QRgb> now = opaqueColors(button.grab().toImage());
    EXPECT_TRUE(now.contains(QColor(0, 0, 200).rgba()));
    EXPECT_FALSE(now.contains(QColor(200, 0, 0).rgba()));
    // Switching the icon (mute and sound on) keeps a size the caller chose.
    QToolButton small;
    SkinIcons::Set(&small, "UnMute", QSize(16, 16));
    // Set without a size keeps the 16x16 that the earlier call chose, instead of falling back to
    // 21x21.
    SkinIcons::Set(&small, "Mute");
    EXPECT_EQ(small.iconSize(), QSize(16, 16));
    EXPECT_EQ(SkinIcons::IdOf(&small), "Mute");
    // A disabled button's icon is faded, not hidden.
    const QImage disabled =
        button.icon().pixmap(QSize(21, 21), 1.0, QIcon::Disabled).toImage();
    const TAlphaCounts n = countAlpha(disabled);
    // Disabled mode fades the icon: no pixel stays fully opaque, yet more than 100 remain partly
    // visible.
    EXPECT_EQ(n.opaque, 0);
    EXPECT_GT(n.partial, 100);
}
