#include "frmMain.h"

#include "AppIcon.h"
#include "CompactStyle.h"
#include "Layout.h"
#include "OptionsPanel.h"
#include "PictureBox.h"
#include "PictureKeeping.h"
#include "WindowSizing.h"
#include "Workspace.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

#include <stdexcept>

using tessagrab::Variant;

namespace {

// The font the layout was drawn for, or the closest the system has.
QFont layoutFont(int pointSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(pointSize);
    return font;
}

} // namespace

QString windowTitleFor(const Variant& version)
{
    if (!version.isText() && !version.isEmpty())
        throw tessagrab::ConversionError(std::string("the version is not text but ") +
                                         Variant::tagName(version.tag()));
    return QStringLiteral("Tessagrab ActiveX dll V") + QString::fromStdString(version.toText()) +
           QStringLiteral(" this is a sample program for software developers to test all the functions.");
}

frmMain::frmMain(ComponentFactory createComponent, ErrorGuard& guard)
    : createComponent_(std::move(createComponent)), guard_(guard)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tessagrab ActiveX dll  Demo"));
    setWindowIcon(appIcon());
    // No menu of toolbars to hide: the toolbar is always there.
    setContextMenuPolicy(Qt::NoContextMenu);

    createMenus();
    createToolbar();
    createPictureArea();
    arrangeTabOrder();

    resize(layout::pixels(layout::clientArea.width),
           menuBar()->sizeHint().height() + layout::pixels(layout::clientArea.height));
    sizing_ = std::make_unique<tessagrab::WindowSizing>(
        *this, *Picture1,
        tessagrab::TwipsSize{layout::minimumOuterSize.width, layout::minimumOuterSize.height});
}

frmMain::~frmMain() = default;

void frmMain::MDIForm_Resize()
{
    sizing_->resizeStep();
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (sizing_)
        guard_.run([this] {
            sizing_->updateSizeHint();
            MDIForm_Resize();
        });
}

// Qt tells of minimising and maximising by a state change, not a resize; the
// step runs on both, as it must on every change of size or state.
void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (!sizing_)
        return;
    if (event->type() == QEvent::WindowStateChange)
        guard_.run([this] { MDIForm_Resize(); });
    // The window manager activates a window once it has framed it, so the
    // frame's margins are known by then even when no move came with them.
    if (event->type() == QEvent::ActivationChange)
        guard_.run([this] {
            sizing_->updateSizeHint();
            centreFrameOnce();
        });
}

// The window manager's frame, and with it the margins that the size hint
// needs, usually arrives with a move.
void frmMain::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (sizing_)
        guard_.run([this] {
            sizing_->updateSizeHint();
            centreFrameOnce();
        });
}

void frmMain::createMenus()
{
    QMenuBar* bar = menuBar();
    // Inside the window, where the captures see it.
    bar->setNativeMenuBar(false);

    const auto item = [](QMenu* menu, const char* name, const char* caption) {
        QAction* action = menu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };

    QMenu* mnuFile = bar->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileExit = item(mnuFile, "mnuFileExit", "E&xit");

    QMenu* mnuCapture = bar->addMenu(QStringLiteral("&Capture"));
    mnuCapture->setObjectName(QStringLiteral("mnuCapture"));
    mnuFullScreen = item(mnuCapture, "mnuFullScreen", "&Desktop");
    mnuActive = item(mnuCapture, "mnuActive", "&Active Window");
    mnuArea = item(mnuCapture, "mnuArea", "&Rectangular Area");

    QMenu* mnuadv = bar->addMenu(QStringLiteral("&AdvancedCapture"));
    mnuadv->setObjectName(QStringLiteral("mnuadv"));
    mnuAreadesktop = item(mnuadv, "mnuAreadesktop", "Desktop Region");
    mnuAreawindow = item(mnuadv, "mnuAreawindow", "Window Region");
    mnubyhwnd = item(mnuadv, "mnubyhwnd", "By hwnd");
    mnuregionbyhwnd = item(mnuadv, "mnuregionbyhwnd", "Region By hwnd");
    mnuregionbyhwndx = item(mnuadv, "mnuregionbyhwndx", "Region By hwnd xtimes ");
    mnuAreadesktopx = item(mnuadv, "mnuAreadesktopx", "Desktop Region xtimes");

    connect(mnuFileExit, &QAction::triggered, this, guard_.slot([this] { mnuFileExit_Click(); }));
}

void frmMain::createToolbar()
{
    Toolbar1 = new QToolBar(QStringLiteral("Toolbar1"), this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setFixedHeight(layout::toPixels(layout::toolbar1).height());
    Toolbar1->setIconSize(QSize(32, 32));
    auto* compact = new CompactStyle(this);
    Toolbar1->setStyle(compact);
    // The desktop's own font is often larger, and would cut the captions off
    // at their fixed widths.
    Toolbar1->setFont(layoutFont(8));
    addToolBar(Qt::TopToolBarArea, Toolbar1);

    CaptureImageMenu = new QMenu(this);
    CaptureImageMenu->setObjectName(QStringLiteral("CaptureImageMenu"));
    static constexpr struct {
        const char* text;
        const char* key;
    } entries[] = {{"Desktop", "Desktop"}, {"Active Window", "Active"}, {"Rectangular Area", "Area"}};
    for (const auto& entry : entries)
        CaptureImageMenu->addAction(QString::fromLatin1(entry.text))->setData(QString::fromLatin1(entry.key));

    // The face starts nothing; the arrow beside it opens the entries.
    CaptureImageButton = new QToolButton(Toolbar1);
    CaptureImageButton->setObjectName(QStringLiteral("Capture"));
    CaptureImageButton->setText(QStringLiteral("Capture Image"));
    CaptureImageButton->setToolTip(QStringLiteral("Capture Image"));
    // The window's icon, already decoded: each of its sizes is a PNG to inflate.
    CaptureImageButton->setIcon(windowIcon());
    CaptureImageButton->setIconSize(QSize(32, 32));
    CaptureImageButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    CaptureImageButton->setPopupMode(QToolButton::MenuButtonPopup);
    CaptureImageButton->setMenu(CaptureImageMenu);
    // As high as the table gives; as wide as its caption needs in this font,
    // which the table's 85 pixels would cut short.
    CaptureImageButton->setFixedHeight(layout::toPixels(layout::captureButton).height());
    Toolbar1->addWidget(CaptureImageButton);

    const auto component = [this]() -> tessagrab::CaptureComponent& { return this->component(); };
    Frame1 = new OptionsPanel(component, guard_, Toolbar1);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setAccessibleName(QStringLiteral("Options"));
    Label1 = Frame1->Label1;
    Text1 = Frame1->Text1;
    Check1 = Frame1->Check1;
    Check2 = Frame1->Check2;
    Check3 = Frame1->Check3;
    Check4 = Frame1->Check4;
    for (QCheckBox* box : {Check1, Check2, Check3, Check4})
        box->setStyle(compact);
}

void frmMain::createPictureArea()
{
    auto* workspace = new Workspace(this);
    setCentralWidget(workspace);

    Picture1 = new PictureBox(workspace);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAccessibleName(QStringLiteral("Captured picture"));
    const QRect place = layout::toPixels(layout::picture1);
    // Under the toolbar, which the main window places; only the height counts here.
    Picture1->resize(place.width(), place.height());
    workspace->setTopBar(Picture1);
    connect(Picture1->savePictureAction, &QAction::triggered, this,
            guard_.slot([this] { savePictureAs(*this, Picture1->picture()); }));
    connect(Picture1->copyPictureAction, &QAction::triggered, this,
            guard_.slot([this] { copyPicture(Picture1->picture()); }));

    Label2 = new QLabel(QStringLiteral("tessagrab.example"), Picture1);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont font = layoutFont(12);
    font.setBold(true);
    Label2->setFont(font);
    Label2->setBackgroundRole(QPalette::Button);
    Label2->setForegroundRole(QPalette::ButtonText);
    Label2->setAutoFillBackground(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setGeometry(layout::toPixels(layout::label2).translated(Picture1->contentsRect().topLeft()));
}

void frmMain::arrangeTabOrder()
{
    // The labels take no focus, Label2 included, so it comes last by itself.
    QWidget* const order[] = {Picture1, CaptureImageButton, Text1, Check1, Check2, Check3, Check4};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

bool frmMain::LoadAndShow()
{
    if (!guard_.run([this] { Load(); }))
        return false;
    centreOnScreen();
    setWindowState(Qt::WindowNoState);
    // First in the tab order, so first to have the focus; Qt would otherwise
    // give it to the first widget it was built with, the toolbar's button.
    Picture1->setFocus();
    show();
    return true;
}

void frmMain::Load()
{
    component_ = createComponent_();
    FillOptionsPanel();
    setWindowTitle(windowTitleFor(component().Version()));
}

void frmMain::FillOptionsPanel()
{
    Frame1->Fill();
}

tessagrab::CaptureComponent& frmMain::component()
{
    if (!component_)
        throw std::logic_error("the capture component is used before the window has loaded");
    return *component_;
}

void frmMain::mnuFileExit_Click()
{
    // The same as the close button: the window goes, and with it the program.
    close();
}

// Before the first show the frame's size is not known, so this centres the
// client size; centreFrameOnce() corrects it once the frame is there.
void frmMain::centreOnScreen()
{
    const QScreen* target = screen();
    if (!target)
        return;
    QRect place(QPoint(0, 0), size());
    place.moveCenter(target->availableGeometry().center());
    move(place.topLeft());
}

// The window manager frames the window after it is mapped and only then
// publishes the frame's margins (_NET_FRAME_EXTENTS); from then on Qt's
// frame geometry holds them, and the whole frame is centred, once. A window
// in another state, or without a frame (offscreen), stays where it is.
void frmMain::centreFrameOnce()
{
    if (frameCentred_ || !isVisible() || windowState() != Qt::WindowNoState)
        return;
    const QRect frame = frameGeometry();
    const QScreen* target = screen();
    if (frame == geometry() || !target)
        return;
    frameCentred_ = true;
    QRect place(QPoint(0, 0), frame.size());
    place.moveCenter(target->availableGeometry().center());
    if (place.topLeft() != frame.topLeft())
        move(place.topLeft());
}
