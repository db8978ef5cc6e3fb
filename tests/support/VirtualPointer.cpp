/*
 * Opens a Wayland connection of its own, collects the seat and the virtual pointer manager from
 * the registry and creates a pointer with them. Moves and button changes are queued as requests,
 * and send() closes them as one frame and waits for the compositor. When a call returns, the
 * compositor has thus handled its requests.
 */
#include "VirtualPointer.h"

#include <wayland-client.h>
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <cstring>
#include <stdexcept>

namespace tessagrab::testing {

VirtualPointer::VirtualPointer(int layoutWidth, int layoutHeight) : width_(layoutWidth), height_(layoutHeight)
{
    display_ = wl_display_connect(nullptr);
    if (!display_)
        throw std::runtime_error("no compositor for the virtual pointer");
    static const wl_registry_listener listener{
        .global = [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
            auto& self = *static_cast<VirtualPointer*>(data);
            // The first seat announced is kept; further ones are ignored.
            if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self.seat_)
                self.seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
                self.manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
                    wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        },
        .global_remove = [](void*, wl_registry*, std::uint32_t) {},
    };
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // The globals are announced during this roundtrip, so manager_ can be judged only after it.
    wl_display_roundtrip(display_);
    if (!manager_) {
        // No destructor runs for an object whose constructor throws, so what was bound so far is
        // released here.
        this->~VirtualPointer();
        throw std::runtime_error("the compositor offers no virtual pointer");
    }
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, seat_);
    wl_display_roundtrip(display_);
}

VirtualPointer::~VirtualPointer()
{
    if (pointer_)
        zwlr_virtual_pointer_v1_destroy(pointer_);
    if (manager_)
        zwlr_virtual_pointer_manager_v1_destroy(manager_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (registry_)
        wl_registry_destroy(registry_);
    if (display_) {
        // Disconnecting does not flush: the roundtrip gets the destroy requests above to the
        // compositor before the connection closes.
        wl_display_roundtrip(display_);
        wl_display_disconnect(display_);
    }
    pointer_ = nullptr;
    manager_ = nullptr;
    seat_ = nullptr;
    registry_ = nullptr;
    display_ = nullptr;
}

void VirtualPointer::send()
{
    zwlr_virtual_pointer_v1_frame(pointer_);
    if (wl_display_roundtrip(display_) < 0)
        throw std::runtime_error("the compositor closed the virtual pointer's connection");
}

void VirtualPointer::moveTo(int x, int y)
{
    // The position goes out as a share of the layout: x = 640 of width 1280 is the middle. time_
    // grows by 10 ms with each request, so timestamps rise.
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, time_ += 10, static_cast<std::uint32_t>(x),
                                            static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(width_),
                                            static_cast<std::uint32_t>(height_));
    send();
}

void VirtualPointer::press(std::uint32_t button)
{
    zwlr_virtual_pointer_v1_button(pointer_, time_ += 10, button, WL_POINTER_BUTTON_STATE_PRESSED);
    send();
}

void VirtualPointer::release(std::uint32_t button)
{
    zwlr_virtual_pointer_v1_button(pointer_, time_ += 10, button, WL_POINTER_BUTTON_STATE_RELEASED);
    send();
}

void VirtualPointer::click(std::uint32_t button)
{
    press(button);
    release(button);
}

} // namespace tessagrab::testing
