// A QApplication (widgets) for the tests of a program that links this file (see the header).
#include "TestApplicationEnvironment.h"

#include <QApplication>

namespace {
[[maybe_unused]] const auto* Registered =
    ::testing::AddGlobalTestEnvironment(new TTestApplicationEnvironment<QApplication>);
} // namespace
