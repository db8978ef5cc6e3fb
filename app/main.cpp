// tessagrab-demo: one window whose menus and toolbar try each capture
// function of the tessagrab library.

#include <CaptureCommands.h>
#include <ErrorGuard.h>
#include <RegionCommands.h>
#include <RepeatedCommands.h>
#include <WaitFeedback.h>
#include <frmMain.h>

#include <tessagrab/CaptureComponent.h>
#include <tessagrab/Capturer.h>

#include <ScreenSettling.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

bool inWaylandSession()
{
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (wayland && *wayland) || (session && std::string_view(session) == "wayland");
}

} // namespace

int main(int, char** argv)
{
    // The capture component speaks X11, so the window must be an X11 window
    // too: under Wayland that means XWayland.
    if (!displayReachable()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "%s: cannot open the X display %s%s%s; run it inside an X11 or XWayland session\n",
                     argv[0], display ? "\"" : "(DISPLAY is not set)", display ? display : "",
                     display ? "\"" : "");
        return 1;
    }
    if (inWaylandSession())
        std::fprintf(stderr, "%s: running through XWayland; only X11 windows can be captured here\n",
                     argv[0]);
    useX11Platform();
    // Asking the toolbar for its window handle then makes only the toolbar native.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);

    // The program takes no arguments; Qt gets only the program's name.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);

    ErrorGuard guard;
    WaitFeedback feedback;
    frmMain window(
        [&feedback] {
            return tessagrab::createCaptureComponent(tessagrab::Capturer::openX11(),
                                                     [&feedback] { feedback.whileWaiting(); });
        },
        guard);
    new CaptureCommands(window);
    new RegionCommands(window);
    new RepeatedCommands(window);
    if (!window.LoadAndShow())
        return 1;
    return application.exec();
}
