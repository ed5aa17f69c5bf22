// The lens: where it reads and sits near the screen's edges, and that it reads the screen only
// while it is shown. Runs inside playlist_ui_tests (that program owns the application).
#include "ScreenMagnifier.h"
#include "TPlaylist.h"

#include <QCursor>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
class TNoTransport : public TTransportControl {
public:
    void PlayEntry(pPlaylistItem) override {}
    void PauseResume() override {}
    bool IsRepeating() const override { return false; }
    void RepeatIt(bool) override {}
    bool IsShuffling() const override { return false; }
    void ShuffleIt(bool) override {}
    bool IsReversed() const override { return false; }
    void ReverseIt(bool) override {}
    void EntryReleased(const TPlaylistItem*) override {}
};
} // namespace

TEST(ScreenMagnifier, TheLensReadsAroundThePointerAndNeverCoversWhatItReads) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize lens(260, 170);
    struct Case {
        QPoint pointer;
        QRect source;  // expected read area (lens / 2, centred, kept on the screen)
        QPoint lensAt; // expected top-left of the lens
    } cases[] = {
        {{500, 400}, {435, 358, 130, 85}, {577, 455}},   // room below and to the right
        {{1915, 400}, {1790, 358, 130, 85}, {1518, 455}}, // right edge: read area kept on, lens flips left
        {{500, 1075}, {435, 995, 130, 85}, {577, 813}},  // bottom edge: lens flips up
        {{0, 0}, {0, 0, 130, 85}, {142, 97}},            // corner: read area starts at the corner
    };
    for (const Case& c : cases) {
        const TLensGeometry g = LensGeometry(c.pointer, screen, lens, 2);
        EXPECT_EQ(g.source, c.source) << c.pointer.x() << "," << c.pointer.y();
        EXPECT_EQ(g.lens.topLeft(), c.lensAt) << c.pointer.x() << "," << c.pointer.y();
        EXPECT_EQ(g.lens.size(), lens);
        EXPECT_TRUE(screen.contains(g.lens));
        EXPECT_FALSE(g.lens.intersects(g.source)) << c.pointer.x() << "," << c.pointer.y();
    }
    // A screen smaller than the lens: everything stays on it.
    const TLensGeometry tiny = LensGeometry({10, 10}, QRect(0, 0, 100, 60), lens, 2);
    EXPECT_TRUE(QRect(0, 0, 100, 60).contains(tiny.source));
}

TEST(ScreenMagnifier, TheMenuItemShowsTheLensWhichReadsTheScreenOnlyWhileShown) {
    TNoTransport transport;
    TPlaylist pl({}, &transport);
    QCursor::setPos(300, 300);
    pl.Magnifier->setChecked(true);
    auto* lens = pl.findChild<TScreenMagnifier*>("ScreenMagnifier");
    ASSERT_NE(lens, nullptr);
    if (!lens->IsActive()) {
        // A display that refuses to be read closes the lens and clears the item.
        EXPECT_FALSE(pl.Magnifier->isChecked());
        GTEST_SKIP() << "this display cannot be read";
    }
    EXPECT_TRUE(lens->FrameTimer()->isActive());
    EXPECT_FALSE(lens->geometry().contains(QCursor::pos()));
    pl.Magnifier->setChecked(false);
    EXPECT_FALSE(lens->isVisible());
    EXPECT_FALSE(lens->FrameTimer()->isActive()) << "nothing is read while the lens is hidden";
}
