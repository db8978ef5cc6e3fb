// A window of one colour that takes its time to repaint: on every Expose it
// waits the given milliseconds before it fills itself, like a busy program.
// Its background is None, so until then the server leaves whatever was there.
// Prints its window id once it has painted for the first time.
//
//   slow_repaint_window X Y WIDTH HEIGHT RRGGBB DELAY_MS
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};

void setPositionHints(xcb_connection_t* c, xcb_window_t window, int x, int y, int width, int height)
{
    // WM_SIZE_HINTS (ICCCM 4.1.2.3): flags USPosition | USSize, then x, y, width, height.
    std::uint32_t hints[18] = {1 | 2, std::uint32_t(x), std::uint32_t(y), std::uint32_t(width),
                               std::uint32_t(height)};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT RRGGBB DELAY_MS\n", argv[0]);
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const auto width = static_cast<std::uint16_t>(std::atoi(argv[3]));
    const auto height = static_cast<std::uint16_t>(std::atoi(argv[4]));
    const auto colour = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 16));
    const std::chrono::milliseconds delay(std::atoi(argv[6]));

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;

    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    setPositionHints(c, window, x, y, width, height);
    const std::string title = "slow repaint";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());

    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND, &colour);
    xcb_map_window(c, window);
    xcb_flush(c);

    bool announced = false;
    while (std::unique_ptr<xcb_generic_event_t, Free> event{xcb_wait_for_event(c)}) {
        if ((event->response_type & 0x7f) != XCB_EXPOSE
            || reinterpret_cast<xcb_expose_event_t*>(event.get())->count != 0)
            continue;
        std::this_thread::sleep_for(delay);
        const xcb_rectangle_t all{0, 0, width, height};
        xcb_poly_fill_rectangle(c, window, gc, 1, &all);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (!announced) {
            std::printf("%u\n", window);
            std::fflush(stdout);
            announced = true;
        }
    }
    xcb_disconnect(c);
    return 0;
}
