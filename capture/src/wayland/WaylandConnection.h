#pragma once

#include "core/Rect.h"
#include "wayland/WaylandHandles.h"

#include <wayland-client.h>
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessagrab {

// One output of the compositor, as wl_output and xdg-output describe it.
struct WaylandOutput {
    std::uint32_t globalName = 0;
    ProxyHolder<wl_output> output{nullptr, wl_output_release};
    ProxyHolder<zxdg_output_v1> xdgOutput{nullptr, zxdg_output_v1_destroy};
    std::string name;       // "HEADLESS-1"
    Rect logical;           // position and size in the compositor's layout
    int modeWidth = 0;      // the current mode, in buffer pixels
    int modeHeight = 0;
    std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int scale = 1;

    // Buffer pixels per layout pixel: 2 on an output of scale 2.
    double bufferScale() const;
};

// The backend's connection to a Wayland compositor, with the globals it
// binds once at the start and the outputs it keeps up to date.
class WaylandConnection {
public:
    // Connects to `displayName` (null: $WAYLAND_DISPLAY, else wayland-0).
    // Throws CaptureFailure when no compositor answers there.
    explicit WaylandConnection(const char* displayName);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    const std::string& displayName() const { return displayName_; }
    // The compositor's program name ("sway"), as the kernel tells of the
    // process at the other end of the socket; empty when it does not.
    const std::string& compositorName() const { return compositorName_; }

    // Sends what is queued and waits until the compositor has handled it.
    // Throws CaptureFailure when the connection has broken.
    void roundtrip();
    // Handles events until `done` is true. Throws CaptureFailure when the
    // connection breaks before that.
    void dispatchUntil(const std::function<bool()>& done);
    // Handles the events that have come already, without waiting: outputs
    // that came, went or changed since. Throws CaptureFailure when the
    // connection has broken.
    void dispatchArrived();
    // Handles the events that come next, waiting for them. Throws
    // CaptureFailure when the connection has broken.
    void dispatch();
    // The same, but returns as well when `other` (a file descriptor of the
    // caller's, such as a timer) becomes readable: true when it has.
    bool dispatchOrWake(int other);
    // Throws CaptureFailure when the connection has broken.
    void checkConnection() const;

    wl_shm* shm() const { return shm_.get(); }
    wl_compositor* compositor() const { return compositor_.get(); }
    wl_seat* seat() const { return seat_.get(); }
    // The same seat on a proxy of the caller's own, to listen to: a proxy
    // takes one listener for its life. Null where there is no seat.
    ProxyHolder<wl_seat> bindSeat() const;
    // Null where the compositor lacks the protocol.
    zwlr_screencopy_manager_v1* screencopy() const { return screencopy_.get(); }
    zwlr_layer_shell_v1* layerShell() const { return layerShell_.get(); }
    zwlr_data_control_manager_v1* dataControl() const { return dataControl_.get(); }
    bool hasXdgOutput() const { return xdgOutputManager_ != nullptr; }

    // The outputs in the order the compositor announced them.
    const std::vector<std::unique_ptr<WaylandOutput>>& outputs() const { return outputs_; }
    // Their bounding box in the layout.
    Rect layoutBounds() const;

private:
    static void globalAdded(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                            std::uint32_t version);
    static void globalRemoved(void* data, wl_registry* registry, std::uint32_t name);
    void addOutput(std::uint32_t name, std::uint32_t version);
    void describeOutput(WaylandOutput& output);
    // Reads what has come, waiting up to `timeoutMilliseconds` (-1: as long
    // as it takes) for the display or `other` (-1: none) to become
    // readable, and handles it; true when `other` has.
    bool readAndDispatch(int other, int timeoutMilliseconds);
    [[noreturn]] void throwBroken() const;
    void disconnect();

    wl_display* display_ = nullptr;
    std::string displayName_;
    std::string compositorName_;
    ProxyHolder<wl_registry> registry_{nullptr, wl_registry_destroy};
    ProxyHolder<wl_shm> shm_{nullptr, wl_shm_destroy};
    ProxyHolder<wl_compositor> compositor_{nullptr, wl_compositor_destroy};
    ProxyHolder<wl_seat> seat_{nullptr, wl_seat_release};
    ProxyHolder<zxdg_output_manager_v1> xdgOutputManager_{nullptr, zxdg_output_manager_v1_destroy};
    ProxyHolder<zwlr_screencopy_manager_v1> screencopy_{nullptr, zwlr_screencopy_manager_v1_destroy};
    ProxyHolder<zwlr_layer_shell_v1> layerShell_{nullptr, zwlr_layer_shell_v1_destroy};
    ProxyHolder<zwlr_data_control_manager_v1> dataControl_{nullptr, zwlr_data_control_manager_v1_destroy};
    std::vector<std::unique_ptr<WaylandOutput>> outputs_;
    std::uint32_t seatName_ = 0;
    std::uint32_t seatVersion_ = 0;
};

} // namespace tessagrab
