// Video tests: a GUI application (queued calls from the pipeline's threads arrive through
// its event loop) on the offscreen platform, and a fresh program folder.
#include "CommonProc.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("ORVESSA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    InitCommon();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
