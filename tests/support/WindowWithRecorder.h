#pragma once

#include "RecordingComponent.h"

#include <ErrorGuard.h>
#include <frmMain.h>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tessagrab::testing {

// The main window over a recording component (or a test's variant of it),
// with the error box replaced by a list of the messages that reached it.
// `prepare` presets the component when the load step creates it. The window
// is not loaded yet: call window.LoadAndShow().
template <typename Component = RecordingComponent>
struct WindowWithRecorder {
    explicit WindowWithRecorder(std::function<void(Component&)> prepare = {})
        : guard([this](const QString& message) { errors.push_back(message); }),
          window(
              [this, prepare = std::move(prepare)] {
                  auto created = std::make_unique<Component>();
                  component = created.get();
                  if (prepare)
                      prepare(*created);
                  return created;
              },
              guard)
    {
    }

    std::vector<QString> errors;
    Component* component = nullptr; // owned by the window, from the load step on
    ErrorGuard guard;
    frmMain window;
};

} // namespace tessagrab::testing
