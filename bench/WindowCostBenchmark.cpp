// What the demo's window adds around its captures, side by side in one run
// on a private 1280 x 800 Xvfb: the settle before every command next to one
// plain repaint of the window; "Desktop Region xtimes" chosen from its menu
// (settle, handler, final paint) next to its handler called directly; and
// the demo's start-up next to a plain Qt window with the same menus,
// toolbar and labels.

#include "SideBySide.h"
#include "XvfbServer.h"

#include <ErrorGuard.h>
#include <RepeatedCommands.h>
#include <ScreenSettling.h>
#include <AppIcon.h>
#include <frmMain.h>

#include <tessagrab/CaptureComponent.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using tessagrab::bench::SideBySide;

// Until the X server has done everything Qt has sent it so far.
void waitForServer()
{
    xcb_connection_t* qt = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
}

// Shown, laid out and painted, and drawn by the server.
void showAndSettle(QWidget& window)
{
    window.show();
    QCoreApplication::processEvents();
    window.repaint();
    waitForServer();
}

// The demo's window as the program makes it: the window, the commands, the
// load step with its component.
struct Demo {
    Demo() : window([] { return tessagrab::createX11CaptureComponent(); }, guard)
    {
        new RepeatedCommands(window);
    }
    ErrorGuard guard{[](const QString& message) {
        std::fprintf(stderr, "error: %s\n", qPrintable(message));
        std::exit(1);
    }};
    frmMain window;
};

// A Qt window with what the demo's window shows: the same menus with the
// same items, a toolbar with one drop-down button with the same entries and
// icon, and the same labels, check boxes and text box at the same places.
// No component, no sizing rules. Like any program with that icon it decodes
// its drawings once; borrowing the demo's decoded icon would leave out the
// inflating of six PNGs that each start-up of either pays.
std::unique_ptr<QMainWindow> plainWindowLike(const frmMain& demo)
{
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(demo.windowTitle());
    window->setWindowIcon(appIcon());
    for (const QAction* item : demo.menuBar()->actions()) {
        QMenu* menu = window->menuBar()->addMenu(item->text());
        if (item->menu())
            for (const QAction* entry : item->menu()->actions())
                menu->addAction(entry->text());
    }
    auto* toolbar = window->addToolBar(QString());
    toolbar->setMovable(false);
    toolbar->setIconSize(demo.Toolbar1->iconSize());
    auto* button = new QToolButton(toolbar);
    button->setIcon(window->windowIcon());
    button->setPopupMode(QToolButton::MenuButtonPopup);
    auto* entries = new QMenu(button);
    for (const QAction* entry : demo.CaptureImageMenu->actions())
        entries->addAction(entry->text());
    button->setMenu(entries);
    toolbar->addWidget(button);
    auto* central = new QWidget(window.get());
    window->setCentralWidget(central);
    for (const QWidget* control : demo.findChildren<QWidget*>()) {
        QWidget* copy = nullptr;
        if (const auto* label = qobject_cast<const QLabel*>(control))
            copy = new QLabel(label->text(), central);
        else if (const auto* check = qobject_cast<const QCheckBox*>(control))
            copy = new QCheckBox(check->text(), central);
        else if (const auto* text = qobject_cast<const QLineEdit*>(control))
            copy = new QLineEdit(text->text(), central);
        if (copy)
            copy->setGeometry(control->geometry());
    }
    window->resize(demo.size());
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    tessagrab::testing::XvfbServer server({.width = 1280, .height = 800});
    server.exportDisplay();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    Demo demo;
    if (!demo.window.LoadAndShow())
        return 1;
    showAndSettle(demo.window);
    auto* repeated = demo.window.findChild<RepeatedCommands*>();
    // Every menu open once and closed, as before a command chosen from it:
    // the settle puts back what they covered.
    for (QAction* item : demo.window.menuBar()->actions())
        if (QMenu* menu = item->menu()) {
            menu->popup(demo.window.mapToGlobal(demo.window.menuBar()->actionGeometry(item).bottomLeft()));
            QCoreApplication::processEvents();
            menu->hide();
        }
    demo.window.CaptureImageMenu->popup(demo.window.mapToGlobal(demo.window.CaptureImageButton->geometry().bottomLeft()));
    QCoreApplication::processEvents();
    demo.window.CaptureImageMenu->hide();
    showAndSettle(demo.window);

    SideBySide rows;
    rows.add("settle before a command", [&] { settleScreen(demo.window); });
    rows.add("one plain repaint of the window", [&] {
        demo.window.repaint();
        waitForServer();
    });
    rows.addRatio("settle / one plain repaint", "settle before a command", "one plain repaint of the window", 1.2);

    rows.add("Desktop Region xtimes from the menu, painted", [&] {
        demo.window.mnuAreadesktopx->trigger();
        QCoreApplication::processEvents();
        waitForServer();
    });
    rows.add("Desktop Region xtimes handler alone", [&] {
        repeated->mnuAreadesktopx_Click();
        QCoreApplication::processEvents();
        waitForServer();
    });
    rows.addRatio("Desktop Region xtimes: from the menu / handler alone", "Desktop Region xtimes from the menu, painted",
                  "Desktop Region xtimes handler alone");

    rows.add("start-up of the demo, shown", [&] {
        Demo started;
        if (!started.window.LoadAndShow())
            std::exit(1);
        showAndSettle(started.window);
    });
    rows.add("start-up of a plain Qt window like it, shown", [&] {
        const auto plain = plainWindowLike(demo.window);
        showAndSettle(*plain);
    });
    rows.addRatio("start-up: demo / plain Qt window", "start-up of the demo, shown",
                  "start-up of a plain Qt window like it, shown", 1.15);

    rows.run(rounds, 0.05);
    return 0;
}
