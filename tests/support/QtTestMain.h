#pragma once

#include "XvfbServer.h"

#include <optional>

namespace tessagrab::testing {

// Where the tests' QApplication shows its windows.
struct QtTestSetup {
    // Empty: the offscreen platform. Otherwise a private Xvfb with these
    // options, which DISPLAY then names for the whole process (Qt and any
    // connection of the code under test open $DISPLAY), and Qt's X11 platform.
    std::optional<XvfbServer::Options> server;
};

// The whole main() of a test binary whose tests need a QApplication.
// GoogleTest parses its flags first; when it is only asked to list the tests
// this returns at once, with no server and no QApplication, so that test
// discovery needs no display.
int runQtTests(int argc, char** argv, const QtTestSetup& setup);

} // namespace tessagrab::testing
