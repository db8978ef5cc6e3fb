/*
 * Builds the real main window on a recording component and checks what the user and the component
 * see of it. The load tests follow one path: each setting is read, put into its control, and the
 * control's change handler writes it back, so the log shows which controls really changed. The
 * failure tests break that path at one point and check that later steps and the showing of the
 * window do not happen. The rest checks layout, focus order, menus, toolbar, icon and closing,
 * mostly on a loaded window, since sizes and focus settle only with loading and showing.
 */
#include "WindowWithRecorder.h"

#include <AppIcon.h>
#include <OptionsPanel.h>
#include <PictureBox.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QToolBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

using tessagrab::Variant;
using tessagrab::testing::RecordingComponent;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Window = tessagrab::testing::WindowWithRecorder<>;

namespace {

struct LoadCase {
    const char* name;
    // May be empty, which leaves the component at its starting values.
    std::function<void(RecordingComponent&)> prepare;
    QLocale::Language language;
    std::vector<std::string> log;
    // What the box shows, in the form of the case's language; the log keeps the component's own
    // form, so the two can differ.
    QString delayText;
    std::array<bool, 4> checked;
};

class LoadStep : public ::testing::TestWithParam<LoadCase> {
protected:
    // The default locale belongs to the whole process; left on German it would change the number
    // texts of later tests.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(LoadStep, ReadsEachSettingAndWritesBackOnlyWhatTheControlsChanged)
{
    const LoadCase& c = GetParam();
    // Set before the window is built, so that both building and loading work under the case's
    // language.
    QLocale::setDefault(QLocale(c.language));
    Window w(c.prepare);

    ASSERT_TRUE(w.window.LoadAndShow());

    // The whole log is compared, so one extra write or a changed order already fails the case.
    EXPECT_THAT(w.component->logLines(), ElementsAreArray(c.log));
    EXPECT_EQ(w.window.Text1->text(), c.delayText);
    const std::array<QCheckBox*, 4> boxes{w.window.Check1, w.window.Check2, w.window.Check3, w.window.Check4};
    for (std::size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(boxes[i]->isChecked(), c.checked[i]) << "Check" << i + 1;
    EXPECT_TRUE(w.errors.empty());
    EXPECT_TRUE(w.window.isVisible());
}

const std::vector<std::string> flagsReadFalse{
    "read PlaySound Boolean False", "read ClientAreaOnly Boolean False",
    "read CaptureMousePointer Boolean False", "read CopyToClipboard Boolean False"};

// Puts the lines of a log together from pieces, so that cases in which no flag is set can share
// flagsReadFalse.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(ComponentStates, LoadStep, ::testing::Values(
    LoadCase{"DelayZeroAllFlagsFalse", {}, QLocale::English,
             join({{"read Delay Int32 0", "write Delay Double 0"}, flagsReadFalse,
                   {"read Version Text 1.0.0"}}),
             "0", {false, false, false, false}},
    LoadCase{"PlaySoundTrue",
             [](RecordingComponent& c) { c.preset("PlaySound", Variant::boolean(true)); },
             QLocale::English,
             {"read Delay Int32 0", "write Delay Double 0", "read PlaySound Boolean True",
              "write PlaySound Boolean True", "read ClientAreaOnly Boolean False",
              "read CaptureMousePointer Boolean False", "read CopyToClipboard Boolean False",
              "read Version Text 1.0.0"},
             "0", {true, false, false, false}},
    LoadCase{"FlagsAsNumbers",
             [](RecordingComponent& c) {
                 // Of the numbers used here only -1 checks a box, whether it comes as Int32 or
                 // Double; 1 leaves the box clear and so causes no write.
                 c.preset("ClientAreaOnly", Variant::int16(1));
                 c.preset("CaptureMousePointer", Variant::int32(-1));
                 c.preset("CopyToClipboard", Variant::real(-1));
             },
             QLocale::English,
             {"read Delay Int32 0", "write Delay Double 0", "read PlaySound Boolean False",
              "read ClientAreaOnly Int16 1", "read CaptureMousePointer Int32 -1",
              "write CaptureMousePointer Boolean True", "read CopyToClipboard Double -1",
              "write CopyToClipboard Boolean True", "read Version Text 1.0.0"},
             "0", {false, false, true, true}},
    LoadCase{"DelayAs16BitInteger",
             [](RecordingComponent& c) { c.preset("Delay", Variant::int16(250)); },
             QLocale::English,
             join({{"read Delay Int16 250", "write Delay Double 250"}, flagsReadFalse,
                   {"read Version Text 1.0.0"}}),
             "250", {false, false, false, false}},
    LoadCase{"NegativeDelay",
             [](RecordingComponent& c) { c.preset("Delay", Variant::int32(-40)); },
             QLocale::English,
             join({{"read Delay Int32 -40", "write Delay Double -40"}, flagsReadFalse,
                   {"read Version Text 1.0.0"}}),
             "-40", {false, false, false, false}},
    LoadCase{"LargeWholeDelayAsPlainDigits",
             [](RecordingComponent& c) { c.preset("Delay", Variant::real(123456789012345678.0)); },
             QLocale::German,
             join({{"read Delay Double 123456789012345680", "write Delay Double 123456789012345680"},
                   flagsReadFalse, {"read Version Text 1.0.0"}}),
             "123456789012345680", {false, false, false, false}},
    LoadCase{"FractionalDelayUnderADecimalComma",
             [](RecordingComponent& c) { c.preset("Delay", Variant::real(2.5)); },
             QLocale::German,
             join({{"read Delay Double 2.5", "write Delay Double 2"}, flagsReadFalse,
                   {"read Version Text 1.0.0"}}),
             "2,5", {false, false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TitleCase {
    Variant version;
    QString title;
};

class WindowTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitle, JoinsTheVersionText)
{
    Window w([](RecordingComponent& c) { c.preset("Version", GetParam().version); });
    ASSERT_TRUE(w.window.LoadAndShow());
    EXPECT_EQ(w.window.windowTitle(), GetParam().title);
}

// An empty Variant is treated like an empty text: the "V" stays in the title with nothing behind
// it.
INSTANTIATE_TEST_SUITE_P(Versions, WindowTitle, ::testing::Values(
    TitleCase{Variant::text("2.0"),
              "Tessagrab ActiveX dll V2.0 this is a sample program for software developers to test all the functions."},
    TitleCase{Variant::text(""),
              "Tessagrab ActiveX dll V this is a sample program for software developers to test all the functions."},
    TitleCase{Variant(),
              "Tessagrab ActiveX dll V this is a sample program for software developers to test all the functions."}));

// A number or a Boolean is not turned into text for the title. Version is the last setting read,
// so by then the controls are filled, yet the window must stay hidden.
TEST(LoadStepFailure, AVersionThatIsNotTextFailsTheLoadAndTheWindowIsNeverShown)
{
    for (const Variant& version : {Variant::int32(2), Variant::real(2.5), Variant::boolean(true)}) {
        Window w([&](RecordingComponent& c) { c.preset("Version", version); });
        EXPECT_FALSE(w.window.LoadAndShow());
        EXPECT_FALSE(w.window.isVisible());
        ASSERT_EQ(w.errors.size(), 1u);
        // Still the title from before the load, so the failed step left nothing half joined.
        EXPECT_EQ(w.window.windowTitle(), "Tessagrab ActiveX dll  Demo");
    }
}

TEST(LoadStepFailure, AComponentThatCannotBeCreatedEndsBeforeAnyWindow)
{
    std::vector<QString> errors;
    ErrorGuard guard([&](const QString& message) { errors.push_back(message); });
    // The window gets a function that makes the component, so a failure to make one can be
    // reported by the guard like any other error.
    frmMain window([]() -> std::unique_ptr<tessagrab::CaptureComponent> {
        throw tessagrab::CaptureError("CaptureComponent", "cannot open the display");
    }, guard);
    EXPECT_FALSE(window.LoadAndShow());
    EXPECT_FALSE(window.isVisible());
    // The text joins both arguments of CaptureError, the member first and then the reason.
    EXPECT_THAT(errors, ElementsAre("CaptureComponent: cannot open the display"));
    // With no component made there is nothing to hand out, and asking for it is an error of its
    // own.
    EXPECT_THROW(window.component(), std::logic_error);
}

TEST(LoadStepFailure, AFailedWriteDuringTheFillStopsTheRemainingSteps)
{
    // The first use of Delay is the read, the second the write from Text1's handler.
    Window w([](RecordingComponent& c) {
        c.preset("PlaySound", Variant::boolean(true));
        c.failOn("Delay", 2);
    });
    EXPECT_FALSE(w.window.LoadAndShow());
    // The read succeeded and is logged; the failed write leaves no line. PlaySound was preset to
    // True, so a load that went on would show its read here and check Check1.
    EXPECT_THAT(w.component->logLines(), ElementsAre("read Delay Int32 0"));
    EXPECT_THAT(w.errors, ElementsAre("Delay: failure injected by the test"));
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_FALSE(w.window.Check1->isChecked());
}

TEST(LoadStepFailure, ADelayWithNoTextFormFails)
{
    // A picture can be stored in a Variant but not shown in a text box, so filling Text1 has to
    // fail.
    Window w([](RecordingComponent& c) { c.preset("Delay", Variant::picture(tessagrab::Picture())); });
    EXPECT_FALSE(w.window.LoadAndShow());
    EXPECT_EQ(w.errors.size(), 1u);
}

TEST(Layout, ControlsStandAtTheirPlaces)
{
    Window w;
    frmMain& f = w.window;
    ASSERT_TRUE(f.LoadAndShow());

    // The client area under the menu bar is 842 x 530; both bars span its width.
    EXPECT_EQ(f.width(), 842);
    // The menu bar's height depends on style and font, so it is taken out here and added wherever
    // a position is given in window coordinates.
    EXPECT_EQ(f.height() - f.menuBar()->height(), 530);
    EXPECT_EQ(f.Toolbar1->geometry(), QRect(0, f.menuBar()->height(), 842, 56));
    EXPECT_EQ(f.Picture1->mapTo(&f, QPoint(0, 0)), QPoint(0, f.menuBar()->height() + 56));
    // The resize step makes the picture area as high as the whole window, so
    // that it reaches the bottom edge; the rest is cut off there.
    EXPECT_EQ(f.Picture1->size(), QSize(842, f.frameGeometry().height()));

    // geometry() counts from the parent's corner, not the window's. Label2 lies in the picture
    // area, whose border moves it, hence the shift by the corner of the contents.
    const std::vector<std::pair<QWidget*, QRect>> places{
        {f.Frame1, QRect(120, 8, 625, 57)},
        {f.Label1[0], QRect(0, 0, 97, 17)},    {f.Text1, QRect(104, 0, 81, 19)},
        {f.Label1[1], QRect(0, 24, 97, 17)},   {f.Check1, QRect(104, 24, 17, 13)},
        {f.Label1[2], QRect(208, 0, 201, 17)}, {f.Check2, QRect(408, 0, 17, 13)},
        {f.Label1[3], QRect(208, 16, 185, 17)}, {f.Check3, QRect(408, 16, 17, 13)},
        {f.Label1[4], QRect(208, 32, 185, 17)}, {f.Check4, QRect(408, 32, 17, 13)},
        {f.Label2, QRect(568, 376, 169, 25).translated(f.Picture1->contentsRect().topLeft())},
    };
    for (const auto& [widget, place] : places)
        EXPECT_EQ(widget->geometry(), place) << widget->objectName().toStdString();
    EXPECT_EQ(f.Frame1->parentWidget(), f.Toolbar1);
    EXPECT_EQ(f.Label2->parentWidget(), f.Picture1);
    // The toolbar's edge cuts off Frame1's lowest 135 twips (9 pixels).
    EXPECT_EQ(f.Frame1->geometry().bottom() - f.Toolbar1->rect().bottom(), 9);
}

TEST(Layout, CaptionsFitTheirLabels)
{
    Window w;
    ASSERT_TRUE(w.window.LoadAndShow());
    std::vector<QLabel*> labels(w.window.Label1.begin(), w.window.Label1.end());
    labels.push_back(w.window.Label2);
    // The labels have fixed sizes, so a wider font or a longer caption would be cut off without
    // any other sign.
    for (const QLabel* label : labels)
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
            << label->text().toStdString();
    EXPECT_EQ(w.window.Label1[2]->text(), "Capture only Client Area of a Window");
    EXPECT_TRUE(w.window.Label2->text().endsWith(".example"));
    EXPECT_TRUE(w.window.Label2->font().bold());
    EXPECT_EQ(w.window.Label2->font().pointSize(), 12);
}

TEST(Layout, StartsCentredInTheNormalState)
{
    Window w;
    ASSERT_TRUE(w.window.LoadAndShow());
    EXPECT_EQ(w.window.windowState(), Qt::WindowNoState);
    // The platform may keep a window on the screen, so only the middle counts.
    const QPoint offset = w.window.frameGeometry().center() - w.window.screen()->availableGeometry().center();
    // Sum of the horizontal and vertical distance in pixels; the small allowance covers rounding
    // of the two centres.
    EXPECT_LE(offset.manhattanLength(), 4);
}

TEST(Layout, TabOrderRunsFromThePictureAreaThroughTheToolbarAndTheOptions)
{
    Window w;
    frmMain& f = w.window;
    ASSERT_TRUE(f.LoadAndShow());
    const std::vector<QWidget*> expected{f.Picture1, f.CaptureImageButton, f.Text1,
                                         f.Check1,   f.Check2,             f.Check3, f.Check4};
    std::vector<QWidget*> order;
    QWidget* widget = f.Picture1;
    // The focus chain is a ring that also holds widgets Tab does not stop at, so those are
    // filtered out. The walk ends when it is back at the picture area; the limit of 20 stops it if
    // the chain adds widgets without coming back there.
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            order.push_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget != f.Picture1 && order.size() < 20);
    EXPECT_EQ(order, expected);
}

// What the user's Tab key does from the focus the window starts with.
TEST(Layout, FocusStartsOnThePictureAreaAndTabWalksTheWholeOrder)
{
    Window w;
    frmMain& f = w.window;
    ASSERT_TRUE(f.LoadAndShow());
    // Only an active window has a focus widget; without this wait the first entry could be null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // The picture area stands at both ends, because Tab on the last check box must lead back to
    // the start.
    const std::vector<QWidget*> expected{f.Picture1, f.CaptureImageButton, f.Text1, f.Check1,
                                         f.Check2,   f.Check3,             f.Check4, f.Picture1};
    std::vector<QWidget*> order{QApplication::focusWidget()};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        // The key goes to whichever widget the previous Tab reached, so one wrong stop shows in
        // all that follow.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(order, expected);
}

TEST(Layout, EveryControlHasItsNameAndEveryFocusableOneAnAccessibleName)
{
    Window w;
    frmMain& f = w.window;
    for (const char* name : {"Toolbar1", "Frame1", "Picture1", "Label2", "Text1", "Check1", "Check2", "Check3",
                             "Check4"})
        EXPECT_EQ(f.findChildren<QWidget*>(QString::fromLatin1(name)).size(), 1) << name;
    // The five captions share one object name, so a search by name finds them together; the
    // window's Label1 array tells them apart.
    EXPECT_EQ(f.findChildren<QLabel*>(QStringLiteral("Label1")).size(), 5);
    for (const QWidget* widget : f.findChildren<QWidget*>())
        if (widget->focusPolicy() & Qt::TabFocus) {
            // Qt names a button by its text; anything else needs a name of its own.
            const auto* button = qobject_cast<const QAbstractButton*>(widget);
            const QString name = !widget->accessibleName().isEmpty() ? widget->accessibleName()
                                 : button                            ? button->text()
                                                                     : QString();
            EXPECT_FALSE(name.isEmpty()) << widget->objectName().toStdString();
        }
}

// The window is not loaded here: the menus must be complete as soon as it is built.
TEST(Menus, CaptionsAndItemsAsGiven)
{
    Window w;
    const QList<QAction*> menus = w.window.menuBar()->actions();
    std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> seen;
    for (QAction* top : menus) {
        std::vector<std::pair<QString, QString>> items;
        for (QAction* item : top->menu()->actions()) {
            items.emplace_back(item->objectName(), item->text());
            EXPECT_FALSE(item->isSeparator());
            EXPECT_TRUE(item->shortcut().isEmpty()) << item->text().toStdString();
            EXPECT_TRUE(item->isEnabled() && item->isVisible() && !item->isCheckable());
        }
        seen.emplace_back(top->text(), items);
    }
    using Items = std::vector<std::pair<QString, QString>>;
    // Order counts, and captions are compared with their "&" marks and the trailing blank of
    // "Region By hwnd xtimes ".
    const decltype(seen) expected{
        {"&File", Items{{"mnuFileExit", "E&xit"}}},
        {"&Capture", Items{{"mnuFullScreen", "&Desktop"}, {"mnuActive", "&Active Window"},
                           {"mnuArea", "&Rectangular Area"}}},
        {"&AdvancedCapture", Items{{"mnuAreadesktop", "Desktop Region"}, {"mnuAreawindow", "Window Region"},
                                   {"mnubyhwnd", "By hwnd"}, {"mnuregionbyhwnd", "Region By hwnd"},
                                   {"mnuregionbyhwndx", "Region By hwnd xtimes "},
                                   {"mnuAreadesktopx", "Desktop Region xtimes"}}},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(w.window.mnuregionbyhwndx->text(), "Region By hwnd xtimes ");
}

TEST(Toolbar, OneFixedDropDownButtonWithThreeKeyedEntries)
{
    Window w;
    frmMain& f = w.window;
    ASSERT_TRUE(f.LoadAndShow());
    EXPECT_FALSE(f.Toolbar1->isMovable());
    EXPECT_FALSE(f.Toolbar1->isFloatable());
    EXPECT_EQ(f.CaptureImageButton->parentWidget(), f.Toolbar1);
    EXPECT_EQ(f.CaptureImageButton->text(), "Capture Image");
    EXPECT_EQ(f.CaptureImageButton->toolTip(), "Capture Image");
    // In this mode only the arrow opens the menu; a press on the face is an ordinary click.
    EXPECT_EQ(f.CaptureImageButton->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(f.CaptureImageButton->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(f.CaptureImageButton->iconSize(), QSize(32, 32));
    // The toolbar holds the whole button, to the left of the options panel.
    EXPECT_EQ(f.CaptureImageButton->height(), 54);
    EXPECT_TRUE(f.Toolbar1->rect().contains(f.CaptureImageButton->geometry()));
    EXPECT_LT(f.CaptureImageButton->geometry().right(), f.Frame1->geometry().left());
    EXPECT_GE(f.CaptureImageButton->width(), f.CaptureImageButton->sizeHint().width());
    EXPECT_EQ(f.CaptureImageButton->menu(), f.CaptureImageMenu);
    // A default action would be run by a click on the face and would lend the button its own text
    // and icon.
    EXPECT_EQ(f.CaptureImageButton->defaultAction(), nullptr);

    std::vector<std::pair<QString, QString>> entries;
    // The key in each entry's data is separate from its caption: "Active Window" carries "Active".
    for (const QAction* entry : f.CaptureImageMenu->actions())
        entries.emplace_back(entry->text(), entry->data().toString());
    EXPECT_EQ(entries, (std::vector<std::pair<QString, QString>>{
                           {"Desktop", "Desktop"}, {"Active Window", "Active"}, {"Rectangular Area", "Area"}}));
}

TEST(Toolbar, PressingTheButtonFaceRunsNothing)
{
    Window w;
    ASSERT_TRUE(w.window.LoadAndShow());
    // Removes the lines of the load, so anything in the log afterwards comes from the click.
    w.component->clearLog();
    QSignalSpy chosen(w.window.CaptureImageMenu, &QMenu::triggered);
    w.window.CaptureImageButton->click();
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_TRUE(w.component->log().empty());
}

TEST(Icon, The16IsSixteenColoursWithAMaskAndEachLargerSizeIsItsOwnDrawing)
{
    const QImage small = appIconImage(16);
    ASSERT_EQ(small.size(), QSize(16, 16));
    // Holds the opaque colours only; transparent pixels are noted by the flag beside it.
    std::set<QRgb> colours;
    bool transparent = false;
    int navy = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = small.pixel(x, y);
            ASSERT_TRUE(qAlpha(p) == 0 || qAlpha(p) == 255) << x << ", " << y << ": a mask, not blending";
            transparent |= qAlpha(p) == 0;
            if (qAlpha(p) == 255)
                colours.insert(p);
            navy += p == qRgb(0, 0, 0x80);
        }
    EXPECT_TRUE(transparent);
    // Transparency takes one of the sixteen entries, which leaves at most 15 for opaque colours.
    EXPECT_LE(colours.size() + 1, 16u);
    EXPECT_GE(navy, 16); // the title bar

    // Keeps each drawing by its size, so that a later one can be compared with the one half as
    // large, such as 32 with 16. This needs the smaller size to come first in appIconSizes().
    std::map<int, QImage> drawn;
    for (const int size : appIconSizes()) {
        const QImage image = appIconImage(size);
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(size - 1, 0)), 0) << size << ": the top-right corner is clear";
        if (size > 16) {
            bool blended = false;
            for (int y = 0; y < size && !blended; ++y)
                for (int x = 0; x < size && !blended; ++x)
                    blended = qAlpha(image.pixel(x, y)) > 0 && qAlpha(image.pixel(x, y)) < 255;
            EXPECT_TRUE(blended) << size << ": antialiased edges";
        }
        // Fast scaling only repeats pixels, so an image equal to the scaled half would be a mere
        // enlargement. Sizes without a half in the map skip this check.
        if (const auto half = drawn.find(size / 2); half != drawn.end()) {
            EXPECT_NE(image, half->second.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation))
                << size << " is the " << size / 2 << " doubled";
        }
        drawn[size] = image;
    }
    // 24 is not among the offered sizes, and such a size is refused rather than scaled.
    EXPECT_THROW(appIconImage(24), std::invalid_argument);

    // The window offers every size; the toolbar button shows the 32 x 32 drawing.
    Window w;
    QList<QSize> offered;
    for (const int size : appIconSizes())
        offered.append(QSize(size, size));
    EXPECT_EQ(w.window.windowIcon().availableSizes(), offered);
    // Comparing images also compares their formats, and a pixmap may come back in another one,
    // hence the conversion. The ratio 1.0 asks for 32 real pixels whatever the screen's scaling.
    EXPECT_EQ(w.window.CaptureImageButton->icon().pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32),
              appIconImage(32));
}

class Closing : public ::testing::TestWithParam<const char*> {
protected:
    // This switch holds for the whole application. It is on only for these tests, because
    // elsewhere closing a window must not ask the application to quit.
    void SetUp() override { QApplication::setQuitOnLastWindowClosed(true); }
    void TearDown() override { QApplication::setQuitOnLastWindowClosed(false); }
};

TEST_P(Closing, ExitAndTheCloseButtonBothEndTheProgram)
{
    Window w;
    ASSERT_TRUE(w.window.LoadAndShow());
    // Waits for the event loop: a quit asked for before exec() has started would be lost.
    QTimer::singleShot(0, &w.window, [&] {
        if (std::string_view(GetParam()) == "Exit")
            w.window.mnuFileExit->trigger();
        else
            w.window.close(); // what the close button and the system menu do
    });
    // If neither way ends the loop, this does so with status 2, and the check for 0 fails instead
    // of the test hanging.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_TRUE(w.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, Closing, ::testing::Values("Exit", "CloseButton"));

} // namespace
