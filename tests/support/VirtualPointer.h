#pragma once

#include <cstdint>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace tessagrab::testing {

// A pointer device the test adds to a compositor's seat through the wlroots
// virtual-pointer protocol; it goes with the object. Positions are absolute,
// in the layout's pixels.
class VirtualPointer {
public:
    // On the compositor in $WAYLAND_DISPLAY, whose layout is this large.
    VirtualPointer(int layoutWidth, int layoutHeight);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    void moveTo(int x, int y);
    // Linux button codes: BTN_LEFT (0x110), BTN_RIGHT (0x111).
    void press(std::uint32_t button);
    void release(std::uint32_t button);
    void click(std::uint32_t button);

private:
    void send();

    int width_;
    int height_;
    std::uint32_t time_ = 0;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

} // namespace tessagrab::testing
