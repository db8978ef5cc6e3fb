#pragma once

#include <QMetaObject>

// What the user sees while a capture waits out its delay. The handler's own
// calls stay one straight sequence; the component calls whileWaiting() every
// few milliseconds of the wait, and there:
// - the program's windows repaint, so that a part which another window has
//   just uncovered shows the program's own pixels, on the screen and in the
//   capture, not what lay over it;
// - user input waits: keys and clicks reach the program once the command
//   has ended, so that no second command starts inside the first;
// - the pointer shows the busy cursor, until the program is idle again.
class WaitFeedback {
public:
    WaitFeedback() = default;
    WaitFeedback(const WaitFeedback&) = delete;
    WaitFeedback& operator=(const WaitFeedback&) = delete;
    ~WaitFeedback();

    // For the component's whileWaiting callback.
    void whileWaiting();

    // True from the first call of a wait until the program is idle again.
    bool busy() const { return busy_; }

private:
    void endBusy();

    bool busy_ = false;
    QMetaObject::Connection idle_;
};
