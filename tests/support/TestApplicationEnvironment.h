#pragma once
// One application object of type TApp for every test of a program (queued calls, fonts,
// widgets when TApp is QApplication), the program's lists built, and the data folder pointed
// at a fresh temporary folder. GuiTestEnvironment.cpp and WidgetTestEnvironment.cpp register it.
#include "CommonProc.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

template <class TApp>
class TTestApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Home = std::make_unique<QTemporaryDir>();
        qputenv("ORVESSA_HOME", Home->path().toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "orvessa_tests";
        static char* argv[] = {name, nullptr};
        App = std::make_unique<TApp>(argc, argv);
        InitCommon();
    }
    void TearDown() override {
        App.reset();
        Home.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> Home;
    std::unique_ptr<TApp> App;
};
