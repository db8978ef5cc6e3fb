#include "QtTestMain.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessagrab::testing {

int runQtTests(int argc, char** argv, const QtTestSetup& setup)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    std::optional<XvfbServer> server;
    if (setup.server) {
        server.emplace(*setup.server);
        server->exportDisplay();
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // As in the program: asking a widget for its window handle makes only that widget native.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}

} // namespace tessagrab::testing
