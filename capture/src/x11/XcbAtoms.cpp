/*
 * Interns the program's atoms in two steps, so that the whole set costs one round trip. The
 * request step sends every name and returns the cookies; the constructor takes the replies on the
 * same connection and stores each atom under its enum index.
 */
#include "x11/XcbAtoms.h"

#include "core/CaptureFailure.h"
#include "x11/XcbHandles.h"

#include <cstring>
#include <string>

namespace tessagrab {

namespace {

// In the order of XcbAtoms::Atom.
constexpr std::array<const char*, XcbAtoms::AtomCount> atomNames{
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_ACTIVE_WINDOW",
    "_NET_FRAME_EXTENTS",
    "_GTK_FRAME_EXTENTS",
    "CLIPBOARD",
    "TARGETS",
    "TIMESTAMP",
    "MULTIPLE",
    "ATOM_PAIR",
    "INCR",
    "image/png",
    "image/bmp",
    "CLIPBOARD_MANAGER",
    "SAVE_TARGETS",
    "_TESSAGRAB_CLIPBOARD",
};

} // namespace

XcbAtoms::Cookies XcbAtoms::request(xcb_connection_t* connection)
{
    // Cookie i belongs to name i, an order the constructor relies on. The 0 asks the server to
    // create an atom that doesn't exist yet.
    Cookies cookies;
    for (std::size_t i = 0; i < AtomCount; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(atomNames[i])),
                                     atomNames[i]);
    return cookies;
}

XcbAtoms::XcbAtoms(xcb_connection_t* connection, const Cookies& cookies)
{
    for (std::size_t i = 0; i < AtomCount; ++i) {
        XcbError error;
        auto reply = takeReply(xcb_intern_atom_reply, connection, cookies[i], error);
        if (!reply) {
            // Collect the remaining replies so that none is left waiting.
            for (std::size_t j = i + 1; j < AtomCount; ++j)
                xcb_discard_reply(connection, cookies[j].sequence);
            throw CaptureFailure(std::string("cannot intern the atom ") + atomNames[i] + ": " +
                                 errorName(error.get()));
        }
        // Reached only with a reply, so a constructed object has every atom filled in.
        atoms_[i] = reply->atom;
    }
}

} // namespace tessagrab
