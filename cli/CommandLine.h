#pragma once

#include <tessagrab/Capturer.h>
#include <tessagrab/Rect.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessagrab::cli {

enum class FileFormat { Png, Bmp };

// What one run of the tool is asked to do, as the command line says it.
struct Invocation {
    enum class Action { Capture, ListMonitors, Help, Version };
    enum class Source { Desktop, Window, ActiveWindow, Selection, Monitor };

    Action action = Action::Capture;
    Source source = Source::Desktop;
    std::optional<Rect> region;
    WindowId window = 0;           // with Source::Window
    Frame frame = Frame::Include;  // with Source::ActiveWindow
    std::string monitor;           // with Source::Monitor: a number or a name
    std::chrono::milliseconds delay{0};
    bool pointer = false;
    bool clipboard = false;
    bool sound = false;
    std::optional<FileFormat> format;  // --format; else from the file's name
    std::optional<std::string> file;   // "-": standard output; none: the default name
};

// A command line that cannot be carried out; what() is one line for stderr.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the options and the file name (getopt_long, GNU conventions: options
// and the name in any order, "--" ends the options). Throws UsageError.
Invocation parseCommandLine(int argc, char* argv[]);

// The --help text.
std::string usageText(const std::string& programName);

// WxH+X+Y, the X geometry syntax of xwininfo and slop; nothing when `text`
// is not one, or its width or height is not positive.
std::optional<Rect> parseGeometry(const std::string& text);

// The format that `file` asks for by its extension (.png, .bmp, any case);
// PNG for a name without one and for standard output. Throws UsageError for
// another extension.
FileFormat formatOfFile(const std::string& file);

} // namespace tessagrab::cli
