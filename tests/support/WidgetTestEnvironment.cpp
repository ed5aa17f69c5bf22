// One widget application for every test of a program that links this file, the program's
// lists built, and the data folder pointed at a fresh temporary folder.
#include "CommonProc.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class TWidgetTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Home = std::make_unique<QTemporaryDir>();
        qputenv("ORVESSA_HOME", Home->path().toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "orvessa_widget_tests";
        static char* argv[] = {name, nullptr};
        App = std::make_unique<QApplication>(argc, argv);
        InitCommon();
    }
    void TearDown() override {
        App.reset();
        Home.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> Home;
    std::unique_ptr<QApplication> App;
};
[[maybe_unused]] const auto* Registered =
    ::testing::AddGlobalTestEnvironment(new TWidgetTestEnvironment);
} // namespace
