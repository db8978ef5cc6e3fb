/*
 * Turns an X error into the short text that messages carry: its core protocol name, then its
 * number.
 */
#include "x11/XcbHandles.h"

#include <iterator>

namespace tessagrab {

std::string errorName(const xcb_generic_error_t* error)
{
    // takeReply() leaves the error null when the connection broke, so ask only after a failure.
    if (error == nullptr)
        return "the connection to the X server broke";
    static constexpr const char* coreNames[] = {
        "Success", "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom",
        "BadCursor", "BadFont", "BadMatch", "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor", "BadGC", "BadIDChoice", "BadName", "BadLength", "BadImplementation"};
    const unsigned code = error->error_code;
    // Extensions' codes start at 128, past this table's last, 17.
    const std::string name = code < std::size(coreNames) ? coreNames[code] : "X error";
    return name + " (" + std::to_string(code) + ")";
}

} // namespace tessagrab
