// The window as a user meets it, on a private Xvfb with openbox, driven with
// xdotool: where it starts, where the focus starts and where Tab takes it,
// a click on a caption, and the picture area's context menu.
#include "PictureFiles.h"
#include "QtTestMain.h"
#include "TestConnection.h"
#include "WindowWithRecorder.h"

#include <CaptureCommands.h>
#include <DisplayStep.h>
#include <OptionsPanel.h>
#include <PictureBox.h>
#include <WaitFeedback.h>

#include <tessagrab/CaptureComponent.h>
#include <tessagrab/Capturer.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace {

using tessagrab::Picture;
using tessagrab::Variant;
using tessagrab::testing::samePixels;
using Window = tessagrab::testing::WindowWithRecorder<>;

// xdotool sends its input to the server and ends; it waits for nothing of ours.
void xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

void click(QWidget& widget, QPoint at, int button = 1)
{
    const QPoint global = widget.mapToGlobal(at);
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
             QStringLiteral("click"), QString::number(button)});
}

void key(const QString& keys)
{
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"), keys});
}

// Steps that go on from a timer, so that they also run inside the event loop
// of a menu or a dialog that an earlier step opened: each waits until its
// condition holds, then sends its input.
class Steps {
public:
    void add(std::function<bool()> ready, std::function<void()> input)
    {
        steps_.push_back({std::move(ready), std::move(input)});
    }

    // Runs them all, and waits until `done` holds too.
    bool run(const std::function<bool()>& done, int milliseconds = 20000)
    {
        QTimer timer;
        std::size_t next = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (next < steps_.size() && steps_[next].ready()) {
                timer.stop(); // no second tick while the input goes out
                steps_[next++].input();
                timer.start();
            }
        });
        timer.start(20);
        return QTest::qWaitFor([&] { return next == steps_.size() && done(); }, milliseconds);
    }

private:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> input;
    };
    std::vector<Step> steps_;
};

bool popupShown()
{
    QWidget* popup = QApplication::activePopupWidget();
    return popup && popup->windowHandle() && popup->windowHandle()->isExposed();
}

QFileDialog* activeFileDialog()
{
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isActiveWindow() ? dialog : nullptr;
}

// The outer rectangle of a top-level window as the server has it: that of
// the root's child that holds it, border included.
QRect serverFrame(xcb_window_t window)
{
    const tessagrab::testing::TestConnection connection;
    xcb_connection_t* c = connection.get();
    tessagrab::XcbError error;
    for (;;) {
        const auto tree = tessagrab::takeReply(xcb_query_tree_reply, c, xcb_query_tree(c, window), error);
        if (!tree || tree->parent == tree->root)
            break;
        window = tree->parent;
    }
    const auto g = tessagrab::takeReply(xcb_get_geometry_reply, c, xcb_get_geometry(c, window), error);
    if (!g)
        return {};
    return QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
}

class WindowInUse : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(w.window.LoadAndShow());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.window.frameGeometry() != w.window.geometry(); }, 5000));
    }

    Window w;
};

TEST_F(WindowInUse, StartsWithItsFrameCentredOnTheScreen)
{
    const QPoint middle = w.window.screen()->availableGeometry().center();
    // The frame comes a moment after the map, and the window is moved then.
    const auto offCentre = [&] { return serverFrame(xcb_window_t(w.window.winId())).center() - middle; };
    EXPECT_TRUE(QTest::qWaitFor([&] { return offCentre().manhattanLength() <= 1; }, 5000))
        << offCentre().x() << ", " << offCentre().y();
    EXPECT_LE((w.window.frameGeometry().center() - middle).manhattanLength(), 1);
    EXPECT_EQ(w.window.windowState(), Qt::WindowNoState);
}

TEST_F(WindowInUse, TheFocusStartsOnThePictureAreaAndTabWalksTheOrder)
{
    frmMain& f = w.window;
    const std::vector<QWidget*> expected{f.Picture1, f.CaptureImageButton, f.Text1, f.Check1,
                                         f.Check2,   f.Check3,             f.Check4, f.Picture1};
    std::vector<QWidget*> order{QApplication::focusWidget()};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        QWidget* before = QApplication::focusWidget();
        key(QStringLiteral("Tab"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, 5000));
        order.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(order, expected);
}

TEST_F(WindowInUse, AClickOnACaptionActsOnItsControl)
{
    frmMain& f = w.window;
    const QPoint onText(4, f.Label1[1]->height() / 2);
    click(*f.Label1[1], onText);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Check1->isChecked(); }, 5000));
    EXPECT_TRUE(w.component->setting("PlaySound").isTrue());
    EXPECT_EQ(QApplication::focusWidget(), f.Check1);

    click(*f.Label1[4], onText);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Check4->isChecked(); }, 5000));
    EXPECT_TRUE(w.component->setting("CopyToClipboard").isTrue());

    click(*f.Label1[0], onText);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == f.Text1; }, 5000));
    EXPECT_TRUE(f.Check1->isChecked());
    EXPECT_TRUE(w.errors.empty());
}

// The picture area's context menu, opened by the right button or by the
// Menu key, with "Save Picture As...": the proposed name, or one typed in.
struct SaveCase {
    const char* name;
    bool byMenuKey;
    bool picturesFolder;      // the user has one: the name is proposed there
    const char* typedName;    // empty: the proposed name is taken
    const char* savedName;    // empty: the proposed one
    bool bmp;
    friend void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }
};

class SavePicture : public WindowInUse, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SavePicture, WritesTheShownPictureWhereTheUserSaid)
{
    const SaveCase& c = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    const QString folder = c.picturesFolder ? home.filePath(QStringLiteral("Pictures")) : home.path();
    ASSERT_TRUE(QDir().mkpath(folder));

    const Picture picture = tessagrab::testing::noisePicture(120, 80, 7);
    displayPicture(*w.window.Picture1, Variant::picture(picture));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    Steps steps;
    QString proposed;
    steps.add([] { return true; }, [&] {
        if (c.byMenuKey)
            key(QStringLiteral("Menu")); // the focus starts on the picture area
        else
            click(*w.window.Picture1, QPoint(200, 100), 3);
    });
    steps.add(popupShown, [] { key(QStringLiteral("s")); });
    steps.add([] { return activeFileDialog() != nullptr; }, [&] {
        proposed = activeFileDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        if (*c.typedName) {
            key(QStringLiteral("ctrl+a"));
            xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"),
                     QDir(folder).filePath(QString::fromLatin1(c.typedName))});
        }
        key(QStringLiteral("Return"));
    });
    const auto saved = [&] { return QDir(folder).entryList(QDir::Files); };
    ASSERT_TRUE(steps.run([&] { return !activeFileDialog() && saved().size() == 1; })) << saved().join(", ").toStdString();

    // The name proposed has the date and time of the save in it.
    const QRegularExpressionMatch stamp =
        QRegularExpression(QStringLiteral("^tessagrab-(\\d{4}-\\d\\d-\\d\\d-\\d{6})\\.png$")).match(proposed);
    ASSERT_TRUE(stamp.hasMatch()) << proposed.toStdString();
    const QDateTime when = QDateTime::fromString(stamp.captured(1), QStringLiteral("yyyy-MM-dd-HHmmss"));
    EXPECT_GE(when, before);
    EXPECT_LE(when, QDateTime::currentDateTime());

    const QString file = QDir(folder).filePath(saved().front());
    EXPECT_EQ(saved().front(), *c.savedName ? QString::fromLatin1(c.savedName) : proposed);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    if (c.bmp) {
        // Qt writes 24 bits a pixel, which the test's own decoder does not read.
        EXPECT_TRUE(bytes.startsWith("BM"));
        EXPECT_EQ(QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32),
                  imageOf(picture).convertToFormat(QImage::Format_RGB32));
    } else {
        EXPECT_TRUE(samePixels(tessagrab::testing::decodePng({bytes.begin(), bytes.end()}), picture));
    }
    EXPECT_TRUE(w.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, SavePicture, ::testing::Values(
    SaveCase{"RightButtonProposedNameInThePicturesFolder", false, true, "", "", false},
    SaveCase{"RightButtonProposedNameInTheHomeFolder", false, false, "", "", false},
    SaveCase{"MenuKeyTypedBmpName", true, false, "kept.BMP", "kept.BMP", true},
    SaveCase{"MenuKeyTypedNameWithoutSuffix", true, true, "kept", "kept.png", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowInUse, CopyPutsTheShownPictureOnTheClipboard)
{
    const Picture picture = tessagrab::testing::noisePicture(90, 60, 3);
    displayPicture(*w.window.Picture1, Variant::picture(picture));

    Steps steps;
    steps.add([] { return true; }, [&] { click(*w.window.Picture1, QPoint(50, 50), 3); });
    steps.add(popupShown, [] { key(QStringLiteral("c")); });
    ASSERT_TRUE(steps.run([] { return !QApplication::activePopupWidget(); }));

    // Another program pastes it; this one serves it meanwhile.
    QProcess paste;
    paste.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-o")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return paste.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(paste.exitCode(), 0) << paste.readAllStandardError().toStdString();
    const QByteArray bytes = paste.readAllStandardOutput();
    EXPECT_TRUE(samePixels(tessagrab::testing::decodePng({bytes.begin(), bytes.end()}), picture));
    EXPECT_TRUE(w.errors.empty());
}

// The program's window over the real component, whose waits go through a
// hook of the test and then to the window's own WaitFeedback.
struct RealProgram {
    RealProgram()
        : guard([this](const QString& message) { errors.push_back(message); }),
          window(
              [this] {
                  return tessagrab::createCaptureComponent(tessagrab::Capturer::openX11(), [this] {
                      if (onWait)
                          onWait();
                      feedback.whileWaiting();
                  });
              },
              guard)
    {
        new CaptureCommands(window);
    }

    std::vector<QString> errors;
    std::function<void()> onWait;
    WaitFeedback feedback;
    ErrorGuard guard;
    frmMain window;
};

// A window of one colour over the others, drawn by the server itself.
xcb_window_t coverWith(const tessagrab::testing::TestConnection& connection, const QRect& place, std::uint32_t colour)
{
    xcb_connection_t* c = connection.get();
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {colour, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection.root(), std::int16_t(place.x()),
                      std::int16_t(place.y()), std::uint16_t(place.width()), std::uint16_t(place.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, connection.screen().root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    connection.sync();
    return window;
}

QImage shoot(const tessagrab::testing::TestConnection& connection, const QRect& area)
{
    std::vector<std::uint32_t> pixels = connection.rootPixels(area.x(), area.y(), area.width(), area.height());
    return QImage(reinterpret_cast<const uchar*>(pixels.data()), area.width(), area.height(), area.width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

int countColour(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return count;
}

TEST(CaptureDelay, AWindowThatClosesOverTheProgramDuringTheDelayLeavesNoTraceInThePicture)
{
    RealProgram p;
    ASSERT_TRUE(p.window.LoadAndShow());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.window.frameGeometry() != p.window.geometry(); }, 5000));
    p.window.Text1->setText(QStringLiteral("700"));

    // Over the menu bar and the toolbar, as a menu or a dialog of another
    // program would be.
    constexpr QRgb magenta = 0xff00ff;
    const tessagrab::testing::TestConnection screen;
    const QRect top(p.window.geometry().topLeft(), QSize(p.window.width(), p.window.Picture1->y() + 20));
    std::optional<xcb_window_t> cover = coverWith(screen, top, magenta);

    // At the start of the wait the window over it goes, and the user clicks
    // a caption; each look during the wait notes what the user sees.
    int looks = 0;
    bool alwaysBusy = true;
    bool clickTakenDuringTheWait = false;
    p.onWait = [&] {
        if (cover) {
            xcb_destroy_window(screen.get(), *cover);
            screen.sync();
            cover.reset();
            click(*p.window.Label1[1], QPoint(4, 4));
        }
        ++looks;
        alwaysBusy &= p.feedback.busy() || looks == 1;
        clickTakenDuringTheWait |= p.window.Check1->isChecked();
    };
    p.window.mnuFullScreen->trigger();
    p.onWait = nullptr;

    EXPECT_GT(looks, 10);
    EXPECT_TRUE(alwaysBusy);
    EXPECT_TRUE(QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor);
    EXPECT_FALSE(clickTakenDuringTheWait);

    // The desktop's picture shows this window's own menu bar and toolbar, as
    // the screen shows them now, not the window that lay over them.
    const QImage picture = p.window.Picture1->picture().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(1280, 800));
    const QRect menuAndButton(top.topLeft(), QSize(p.window.Frame1->x(), top.height() - 20));
    EXPECT_EQ(countColour(picture, magenta), 0);
    EXPECT_EQ(picture.copy(menuAndButton), shoot(screen, menuAndButton));

    // Once the command has ended and the program waits for the user again
    // (an event loop that blocks, as QTest::qWaitFor's does not), the click
    // arrives and the cursor is back.
    QEventLoop idle;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (p.window.Check1->isChecked() && !QGuiApplication::overrideCursor())
            idle.quit();
    });
    look.start(20);
    QTimer::singleShot(5000, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_TRUE(p.window.Check1->isChecked());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(p.feedback.busy());
    EXPECT_TRUE(p.errors.empty());
}

} // namespace

int main(int argc, char** argv)
{
    // Without backing store, as many X servers run: a window that another
    // one uncovers must repaint that part itself.
    return tessagrab::testing::runQtTests(argc, argv,
                                          {.server = {{.width = 1280,
                                                       .height = 800,
                                                       .windowManager = true,
                                                       .windowsManaged = true,
                                                       .extraArguments = {"-bs"}}}});
}
