// main() for the tests of the window and the commands over the recording
// component: a QApplication on the offscreen platform.
#include "QtTestMain.h"

int main(int argc, char** argv)
{
    return tessagrab::testing::runQtTests(argc, argv, {});
}
