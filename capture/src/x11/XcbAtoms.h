#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstddef>

namespace tessagrab {

// Every atom the library uses, interned together on each connection that
// needs them.
class XcbAtoms {
public:
    enum Atom : std::size_t {
        NetSupportingWmCheck,
        NetActiveWindow,
        NetFrameExtents,
        GtkFrameExtents,
        // The clipboard's.
        Clipboard,
        Targets,
        Timestamp,
        Multiple,
        AtomPair,
        Incr,
        ImagePng,
        ImageBmp,
        ClipboardManager,
        SaveTargets,
        OwnProperty, // on our own windows: for the server's time, the SAVE_TARGETS list
        AtomCount
    };

    using Cookies = std::array<xcb_intern_atom_cookie_t, AtomCount>;

    // Sends every InternAtom request, without waiting: the connection sends
    // its other first requests with them and waits once for all.
    static Cookies request(xcb_connection_t* connection);

    // Reads the replies to `cookies`. Throws CaptureFailure when the server
    // refuses one.
    XcbAtoms(xcb_connection_t* connection, const Cookies& cookies);

    xcb_atom_t operator[](Atom atom) const { return atoms_[atom]; }

private:
    std::array<xcb_atom_t, AtomCount> atoms_{};
};

} // namespace tessagrab
