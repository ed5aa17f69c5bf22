// A skin change reaches every window's widgets: windows shown, hidden, made later, and a list
// polished before it was put into its window. A window with a sheet of its own keeps it.
#include "CommonProc.h"
#include "TDataModule1.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {
class SkinSheetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "skin_sheets_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        AppDir = dir.path() + "/";
    }
    QTemporaryDir dir;
};

// A window with a list below a plain strip: the strip shows the window colour, the list the
// colour of lists.
struct TWindow {
    std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
    QWidget* strip = new QWidget(w.get());
    QListWidget* list = nullptr;
    explicit TWindow(QListWidget* own = nullptr) {
        auto* v = new QVBoxLayout(w.get());
        strip->setFixedHeight(20);
        v->addWidget(strip);
        list = own ? own : new QListWidget;
        v->addWidget(list);
        w->resize(120, 120);
    }
    QRgb Strip() const { return w->grab().toImage().pixel(60, 5); }
    QRgb List() const {
        const QImage img = list->grab().toImage();
        return img.pixel(img.width() / 2, img.height() / 2);
    }
};
} // namespace

TEST_F(SkinSheetsTest, EveryWindowFollowsTheSkin) {
    TDataModule1 skins;
    ASSERT_TRUE(skins.LoadSkin("graphite (internal)", 0, 0));
    TWindow shown;
    shown.w->show();
    TWindow hidden;
    hidden.w->ensurePolished();
    // Polished while it was a window of its own, then placed in one.
    auto* early = new QListWidget;
    early->ensurePolished();
    TWindow placed(early);
    placed.w->show();
    QApplication::processEvents();
    EXPECT_EQ(shown.Strip(), skins.CurrentSkin().window.rgb());
    EXPECT_EQ(placed.List(), skins.CurrentSkin().base.rgb());
    TWindow own;
    own.w->setStyleSheet("QWidget { background-color: #010203; }");
    own.w->show();

    for (const auto& [skin, hue] : {std::pair{"WMP11 (internal)", 0}, std::pair{"WMP11 (internal)", 120},
                                    std::pair{"Garnet II (internal)", 0}}) {
        SCOPED_TRACE(std::string(skin) + " " + std::to_string(hue));
        ASSERT_TRUE(skins.LoadSkin(skin, hue, 0));
        QApplication::processEvents();
        const QRgb window = skins.CurrentSkin().window.rgb(), base = skins.CurrentSkin().base.rgb();
        TWindow later;
        later.w->show();
        for (const TWindow* t : {&shown, &hidden, &placed, &later}) {
            EXPECT_EQ(t->Strip(), window);
            EXPECT_EQ(t->List(), base);
        }
        EXPECT_EQ(own.Strip(), qRgb(1, 2, 3));
    }
}
