/*
 * Builds the captions, the text box and the check boxes, and ties them to the capture component.
 * The constructor makes the controls first and connects them last; Fill then puts the component's
 * values into them. Its assignments set off the same handlers as a user's change, each run through
 * the guard. The component is fetched only when Fill or a handler runs, not during construction.
 */
#include "OptionsPanel.h"

#include "CaptionLabel.h"
#include "ErrorGuard.h"
#include "Layout.h"
#include "DelayText.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <limits>

using tessagrab::Variant;

namespace {

QCheckBox* newCheckBox(QWidget* parent, const char* name, layout::TwipsRect place)
{
    // Only the square shows at this width; the label beside it carries the text.
    auto* box = new QCheckBox(QStringLiteral("Check1"), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(layout::toPixels(place));
    return box;
}

} // namespace

Variant checkedValue(const QCheckBox& box)
{
    return Variant::boolean(box.checkState() == Qt::Checked);
}

// The connected slots keep the guard's address, so the guard must outlive them.
OptionsPanel::OptionsPanel(ComponentAccess component, ErrorGuard& guard, QWidget* parent)
    : QFrame(parent), component_(std::move(component)), guard_(guard)
{
    setFrameStyle(QFrame::NoFrame);
    setGeometry(layout::toPixels(layout::frame1));

    // Each caption names its control (its buddy), for a click on it and for
    // screen readers, which would otherwise read the boxes' hidden "Check1".
    static constexpr const char* captions[] = {
        "Delay in ms",
        "Play Sound",
        "Capture only Client Area of a Window",
        "Capture with Mouse Pointer",
        "Copy to Clipboard",
    };
    for (std::size_t i = 0; i < Label1.size(); ++i) {
        Label1[i] = new CaptionLabel(QString::fromLatin1(captions[i]), this);
        Label1[i]->setObjectName(QStringLiteral("Label1"));
        Label1[i]->setGeometry(layout::toPixels(layout::label1[i]));
    }

    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(layout::toPixels(layout::text1));
    Text1->setMaxLength(std::numeric_limits<int>::max()); // no limit of its own
    Check1 = newCheckBox(this, "Check1", layout::check1);
    Check2 = newCheckBox(this, "Check2", layout::check2);
    Check3 = newCheckBox(this, "Check3", layout::check3);
    Check4 = newCheckBox(this, "Check4", layout::check4);

    // The order must match the captions and layout::label1, since the index alone pairs a caption
    // with its control.
    const std::array<QWidget*, 5> controls{Text1, Check1, Check2, Check3, Check4};
    for (std::size_t i = 0; i < Label1.size(); ++i) {
        Label1[i]->setBuddy(controls[i]);
        controls[i]->setAccessibleName(Label1[i]->text());
    }

    // textChanged and toggled fire on every change, from code too; the Fill
    // relies on that.
    connect(Text1, &QLineEdit::textChanged, this, guard_.slot([this] { Text1_Change(); }));
    connect(Check1, &QCheckBox::toggled, this, guard_.slot([this] { Check1_Click(); }));
    connect(Check2, &QCheckBox::toggled, this, guard_.slot([this] { Check2_Click(); }));
    connect(Check3, &QCheckBox::toggled, this, guard_.slot([this] { Check3_Click(); }));
    connect(Check4, &QCheckBox::toggled, this, guard_.slot([this] { Check4_Click(); }));
}

void OptionsPanel::Fill()
{
    tessagrab::CaptureComponent& component = component_();
    const QString decimalSeparator = QLocale().decimalPoint();
    // When the text differs from what the box holds, Text1_Change runs before setText returns and
    // writes the delay back.
    Text1->setText(QString::fromStdString(component.Delay().toText(decimalSeparator.toStdString())));
    // An error in that handler was kept by the guard. Raising it here ends Fill before any switch
    // is read.
    guard_.raisePending();
    checkIfTrue(Check1, component.PlaySound());
    checkIfTrue(Check2, component.ClientAreaOnly());
    checkIfTrue(Check3, component.CaptureMousePointer());
    checkIfTrue(Check4, component.CopyToClipboard());
}

void OptionsPanel::checkIfTrue(QCheckBox* box, const Variant& value)
{
    // Relies on the boxes starting unchecked: a false value changes nothing, sets off no handler
    // and never clears a box.
    if (!value.isTrue())
        return;
    box->setChecked(true);
    guard_.raisePending();
}

void OptionsPanel::Text1_Change()
{
    // Runs at each edit, so typing 250 writes 2, then 25, then 250. An emptied box writes 0.
    component_().Delay(Variant::real(DelayFromText(Text1->text())));
}

void OptionsPanel::Check1_Click()
{
    // toggled is emitted after the box has changed, so this reads the new state; the other three
    // handlers work the same way.
    component_().PlaySound(checkedValue(*Check1));
}

void OptionsPanel::Check2_Click()
{
    component_().ClientAreaOnly(checkedValue(*Check2));
}

void OptionsPanel::Check3_Click()
{
    component_().CaptureMousePointer(checkedValue(*Check3));
}

void OptionsPanel::Check4_Click()
{
    component_().CopyToClipboard(checkedValue(*Check4));
}
