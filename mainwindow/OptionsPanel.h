#pragma once

#include <tessagrab/CaptureComponent.h>

#include <QFrame>

#include <array>
#include <functional>

class ErrorGuard;
class QCheckBox;
class QLabel;
class QLineEdit;

// The strip of options inside the toolbar (Frame1): the delay and four
// switches of the capture component. Fill() shows the component's values
// once; from then on every change of a control, by the user or by code,
// writes its one property at once, through the handlers below.
class OptionsPanel : public QFrame {
    Q_OBJECT
public:
    using ComponentAccess = std::function<tessagrab::CaptureComponent&()>;

    OptionsPanel(ComponentAccess component, ErrorGuard& guard, QWidget* parent);

    std::array<QLabel*, 5> Label1{};
    QLineEdit* Text1 = nullptr;
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check4 = nullptr;

    // Shows the delay and the four switches read from the component. The
    // component is written only by the handlers that the assignments set off.
    void Fill();

    void Text1_Change();
    void Check1_Click();
    void Check2_Click();
    void Check3_Click();
    void Check4_Click();

private:
    void checkIfTrue(QCheckBox* box, const tessagrab::Variant& value);

    ComponentAccess component_;
    ErrorGuard& guard_;
};

// A check box's value as the component takes it: true only when checked.
tessagrab::Variant checkedValue(const QCheckBox& box);
