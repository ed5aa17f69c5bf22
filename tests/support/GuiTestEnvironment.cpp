// A QGuiApplication for the tests of a program that links this file (see the header).
#include "TestApplicationEnvironment.h"

#include <QGuiApplication>

namespace {
[[maybe_unused]] const auto* Registered =
    ::testing::AddGlobalTestEnvironment(new TTestApplicationEnvironment<QGuiApplication>);
} // namespace
