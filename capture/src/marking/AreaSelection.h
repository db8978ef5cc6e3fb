#pragma once

#include <tessagrab/Rect.h>

#include <optional>
#include <string>

namespace tessagrab {

// The marking of a rectangle on the frozen screen, as a state machine without
// any X in it, so that every rule can be tested without a display.
//
// A rectangle runs from the anchor (where the left button went down) to the
// free corner (where the pointer is now), the free corner's row and column
// excluded: a drag from (10, 10) to (30, 20) marks 20 x 10 pixels. The free
// corner stays on the surface, [0, width] x [0, height].
//
// A click without a drag, or any rectangle without area, cancels: the user
// never gets a 0 x 0 picture, and a stray click captures nothing unasked.
class AreaSelection {
public:
    enum class State { Idle, Dragging, Done, Cancelled };
    enum class Key { Left, Right, Up, Down, Return, Escape, Other };
    enum class Button { Left, Middle, Right, Other };

    struct Point {
        int x = 0;
        int y = 0;
        bool operator==(const Point&) const = default;
    };

    // Pixels an arrow key moves the free corner, without and with Shift.
    static constexpr int arrowStep = 1;
    static constexpr int shiftArrowStep = 10;

    // A marking on a surface of this size, the pointer starting at `pointer`.
    AreaSelection(int surfaceWidth, int surfaceHeight, Point pointer);
    AreaSelection(int surfaceWidth, int surfaceHeight) : AreaSelection(surfaceWidth, surfaceHeight, Point{0, 0}) {}

    State state() const { return state_; }
    bool finished() const { return state_ == State::Done || state_ == State::Cancelled; }

    // The pointer moved: while dragging, it carries the free corner.
    void pointerMoved(Point at);
    // The left button starts a drag at `at`; the right one cancels.
    void buttonPressed(Button button, Point at);
    // Releasing the left button ends the drag where the free corner is.
    void buttonReleased(Button button);
    // Arrows move the free corner (starting a drag at the pointer when idle),
    // Return accepts, Escape cancels.
    void keyPressed(Key key, bool shift);

    // Where the free corner is (while dragging) or the pointer (while idle).
    Point freeCorner() const { return state_ == State::Dragging ? free_ : pointer_; }
    // The marked rectangle so far; empty while idle or when it has no area.
    std::optional<Rect> marked() const;
    // The result: the rectangle once Done, nothing otherwise.
    std::optional<Rect> result() const;

    // The label shown next to the rectangle: its top-left corner and its
    // size, "500, 200  300 x 300".
    static std::string labelText(const Rect& rect);

private:
    Point clamped(Point point) const;
    void finish();

    int width_;
    int height_;
    State state_ = State::Idle;
    Point pointer_;
    Point anchor_;
    Point free_;
};

} // namespace tessagrab
