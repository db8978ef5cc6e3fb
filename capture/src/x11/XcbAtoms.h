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

    // Sends every InternAtom request before waiting for the first reply.
    // Throws CaptureFailure when the server refuses one.
    explicit XcbAtoms(xcb_connection_t* connection);

    xcb_atom_t operator[](Atom atom) const { return atoms_[atom]; }

private:
    std::array<xcb_atom_t, AtomCount> atoms_{};
};

} // namespace tessagrab
