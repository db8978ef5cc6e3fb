/*
 * Turns pointer, button and key input into one rectangle. A left press or an arrow key leads from
 * Idle to Dragging, and releasing the left button or pressing Return ends the drag in Done or,
 * without area, in Cancelled. Both end states are final: later input changes nothing, and result()
 * yields a rectangle only from Done.
 */
#include "marking/AreaSelection.h"

#include <algorithm>
#include <cstdlib>

namespace tessagrab {

// Negative sizes become 0, because std::clamp needs its lower bound not to exceed its upper one.
// The pointer is set in the body, once both sizes that clamped() reads are in place.
AreaSelection::AreaSelection(int surfaceWidth, int surfaceHeight, Point pointer)
    : width_(std::max(surfaceWidth, 0)), height_(std::max(surfaceHeight, 0))
{
    pointer_ = clamped(pointer);
}

// The upper bounds are the sizes themselves, not one less: the free corner is excluded, so on a
// surface 1920 wide it must reach 1920 for column 1919 to be marked.
AreaSelection::Point AreaSelection::clamped(Point point) const
{
    return {std::clamp(point.x, 0, width_), std::clamp(point.y, 0, height_)};
}

void AreaSelection::pointerMoved(Point at)
{
    if (finished())
        return;
    // Kept up to date while idle too, since an arrow key starts its rectangle here.
    pointer_ = clamped(at);
    if (state_ == State::Dragging)
        free_ = pointer_;
}

void AreaSelection::buttonPressed(Button button, Point at)
{
    if (finished())
        return;
    if (button == Button::Right) {
        state_ = State::Cancelled;
        return;
    }
    // A second left press during a drag, for example one begun with the arrows, leaves the anchor
    // where it is.
    if (button != Button::Left || state_ != State::Idle)
        return;
    pointer_ = clamped(at);
    anchor_ = free_ = pointer_;
    state_ = State::Dragging;
}

void AreaSelection::buttonReleased(Button button)
{
    if (button == Button::Left && state_ == State::Dragging)
        finish();
}

void AreaSelection::keyPressed(Key key, bool shift)
{
    if (finished())
        return;
    const int step = shift ? shiftArrowStep : arrowStep;
    int dx = 0;
    int dy = 0;
    switch (key) {
    case Key::Escape: state_ = State::Cancelled; return;
    case Key::Return:
        if (state_ == State::Dragging)
            finish();
        return;
    case Key::Left: dx = -step; break;
    case Key::Right: dx = step; break;
    case Key::Up: dy = -step; break;
    case Key::Down: dy = step; break;
    case Key::Other: return;
    }
    // The first arrow both starts the drag and moves: with the pointer at (100, 100), Right leaves
    // the anchor there and puts the free corner at (101, 100). That has no height yet, so Return
    // at this point would cancel.
    if (state_ == State::Idle) {
        anchor_ = free_ = pointer_;
        state_ = State::Dragging;
    }
    free_ = clamped({free_.x + dx, free_.y + dy});
}

void AreaSelection::finish()
{
    // marked() has to be asked while the state is still Dragging, as it returns nothing once
    // Cancelled.
    state_ = marked() ? State::Done : State::Cancelled;
}

std::optional<Rect> AreaSelection::marked() const
{
    if (state_ == State::Idle || state_ == State::Cancelled)
        return std::nullopt;
    // Works for a drag in any direction: anchor (30, 20) and free corner (10, 10) give (10, 10, 20
    // x 10).
    const Rect rect{std::min(anchor_.x, free_.x), std::min(anchor_.y, free_.y),
                    std::abs(free_.x - anchor_.x), std::abs(free_.y - anchor_.y)};
    if (rect.width == 0 || rect.height == 0)
        return std::nullopt;
    return rect;
}

std::optional<Rect> AreaSelection::result() const
{
    return state_ == State::Done ? marked() : std::nullopt;
}

std::string AreaSelection::labelText(const Rect& rect)
{
    return std::to_string(rect.x) + ", " + std::to_string(rect.y) + "  " + std::to_string(rect.width) + " x " +
           std::to_string(rect.height);
}

} // namespace tessagrab
