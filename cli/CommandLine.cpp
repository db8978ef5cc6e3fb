/*
 * Turns argv into an Invocation, or throws UsageError with a message for the user.
 * parseCommandLine() runs getopt_long and converts each value as it comes, with parsers that
 * accept a text only as a whole. Two sources that exclude each other are refused inside the loop;
 * the other rules between options wait until it ends, so that the order of the options does not
 * matter. The option tables, the switch and the usage text describe the same options and must
 * change together. getopt keeps its state in globals, so two threads must not parse at once.
 */
#include "CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

namespace tessagrab::cli {

namespace {

// Long-only options get codes past any character.
enum LongOnly { Clipboard = 256, Sound, ListMonitors };

// The leading colon makes getopt return ':' for a missing value, which the switch tells apart from
// '?'. A colon after a letter means that the option takes a value.
constexpr const char* shortOptions = ":r:w:acsm:d:pf:hV";
// A long option returns its short letter, so one case serves both spellings. The entry of nulls
// ends the table.
const option longOptions[] = {
    {"region", required_argument, nullptr, 'r'},
    {"window", required_argument, nullptr, 'w'},
    {"active", no_argument, nullptr, 'a'},
    {"client", no_argument, nullptr, 'c'},
    {"select", no_argument, nullptr, 's'},
    {"monitor", required_argument, nullptr, 'm'},
    {"delay", required_argument, nullptr, 'd'},
    {"pointer", no_argument, nullptr, 'p'},
    {"format", required_argument, nullptr, 'f'},
    {"clipboard", no_argument, nullptr, Clipboard},
    {"sound", no_argument, nullptr, Sound},
    {"list-monitors", no_argument, nullptr, ListMonitors},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The longest wait Capturer takes.
constexpr std::int64_t maxDelayMs = 60'000;

// A whole number in `base` that fills `text` and fits T.
template <typename T>
std::optional<T> wholeNumber(std::string_view text, int base = 10)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character it cannot use, so "12ms" is caught by `end`, and a
    // number too large for T by `error`.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<WindowId> parseWindowId(std::string_view text)
{
    std::optional<WindowId> id;
    // from_chars does not take the "0x" itself, so it is cut off: "0x3a" is read as "3a", 58. A
    // bare "0x" goes to the decimal branch and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        id = wholeNumber<WindowId>(text.substr(2), 16);
    else if (!text.empty() && text[0] != '+')
        id = wholeNumber<WindowId>(text);
    // Zero is X's "no window". An id that failed to parse is empty, not equal to zero, and is
    // returned empty below.
    if (id == WindowId{0})
        return std::nullopt;
    return id;
}

std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// The option as given, for messages: "--region" or "-r".
std::string spelling(int option, int longIndex)
{
    // longIndex is -1 for a short option. The codes from 256 up belong to long options alone, so
    // the cast to char below never meets one.
    if (longIndex >= 0)
        return std::string("--") + longOptions[longIndex].name;
    return std::string("-") + static_cast<char>(option);
}

// An argument as written, up to an "=value".
std::string written(const char* argument)
{
    std::string text = argument;
    // "--delay=5" becomes "--delay"; an argument with a single dash stays whole.
    if (const auto equals = text.find('='); text.starts_with("--") && equals != std::string::npos)
        text.resize(equals);
    return text;
}

std::string sourceOption(Invocation::Source source)
{
    switch (source) {
    case Invocation::Source::Window: return "--window";
    case Invocation::Source::ActiveWindow: return "--active";
    case Invocation::Source::Selection: return "--select";
    case Invocation::Source::Monitor: return "--monitor";
    // No option names the desktop, which is what is captured when no source is given.
    case Invocation::Source::Desktop: break;
    }
    return "";
}

void chooseSource(Invocation& invocation, Invocation::Source source)
{
    // Desktop counts as nothing chosen yet. The same source may come twice: in "-w 1 -w 2" the
    // later window holds.
    if (invocation.source != Invocation::Source::Desktop && invocation.source != source)
        throw UsageError(sourceOption(invocation.source) + " and " + sourceOption(source) +
                         " exclude each other: capture one thing at a time");
    invocation.source = source;
}

} // namespace

// Reads the text from left to right, each step taking its part off the front of `rest`, so the
// steps must keep the order of the text. "640x480+100+-10" gives x 100, y -10, width 640 and
// height 480.
std::optional<Rect> parseGeometry(const std::string& text)
{
    std::string_view rest(text);
    // Digits, after a minus where `signed` allows one; they must fit 32 bits.
    const auto number = [&](bool isSigned) -> std::optional<std::int32_t> {
        // The minus is taken off before the digits are read, so the lowest offset is -2147483647:
        // the digits of -2147483648 do not fit, and negating the value cannot overflow.
        const bool negative = isSigned && rest.starts_with('-');
        const std::size_t start = negative ? 1 : 0;
        std::size_t end = start;
        while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end])))
            ++end;
        // With no digits the piece is empty, which wholeNumber() refuses.
        const auto value = wholeNumber<std::int32_t>(rest.substr(start, end - start));
        rest.remove_prefix(end);
        if (!value)
            return std::nullopt;
        return negative ? -*value : *value;
    };
    const auto expect = [&](char c) {
        if (!rest.starts_with(c))
            return false;
        rest.remove_prefix(1);
        return true;
    };
    // The offsets take a minus after their plus ("+-10"), as xwininfo writes a
    // window that reaches past the screen's left edge.
    const auto width = number(false);
    if (!width || !expect('x'))
        return std::nullopt;
    const auto height = number(false);
    if (!height || !expect('+'))
        return std::nullopt;
    const auto x = number(true);
    if (!x || !expect('+'))
        return std::nullopt;
    const auto y = number(true);
    // Text left over after the last number, or a side of zero, makes the whole geometry invalid.
    if (!y || !rest.empty() || *width <= 0 || *height <= 0)
        return std::nullopt;
    return Rect{*x, *y, *width, *height};
}

FileFormat formatOfFile(const std::string& file)
{
    // Only a dot inside the last path component, and not at its start, begins an extension.
    // "a.b/pic" has its dot before the slash and "a/.bmp" right after it, so both are png. "pic."
    // has an empty extension and is refused.
    const auto slash = file.rfind('/');
    const auto dot = file.rfind('.');
    if (file == "-" || dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return FileFormat::Png;
    std::string extension = file.substr(dot + 1);
    // "SHOT.PNG" counts as png. The unsigned char matters: tolower() is undefined for negative
    // values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "png")
        return FileFormat::Png;
    if (extension == "bmp")
        return FileFormat::Bmp;
    throw UsageError("cannot write " + quoted(file) + ": the formats are png and bmp (give --format to choose one)");
}

Invocation parseCommandLine(int argc, char* argv[])
{
    Invocation invocation;
    bool client = false;
    std::optional<Rect> region;
    // getopt keeps its place between calls; 0 starts it afresh.
    optind = 0;
    // Keeps getopt from printing messages of its own; the UsageErrors below replace them.
    opterr = 0;
    for (;;) {
        // Set afresh each round: getopt_long writes it only for a long option, and spelling()
        // would otherwise name the previous one.
        int longIndex = -1;
        const int option = getopt_long(argc, argv, shortOptions, longOptions, &longIndex);
        if (option == -1)
            break;
        const std::string name = spelling(option, longIndex);
        // optarg is null for an option without a value, and a std::string must not be made from
        // null.
        const std::string value = optarg ? optarg : "";
        switch (option) {
        case 'r':
            region = parseGeometry(value);
            if (!region)
                throw UsageError(name + ": " + quoted(value) +
                                 " is not a region WxH+X+Y, e.g. 640x480+100+50");
            break;
        case 'w':
            if (const auto id = parseWindowId(value))
                invocation.window = *id;
            else
                throw UsageError(name + ": " + quoted(value) +
                                 " is not a window id (hexadecimal 0x3a00007 or decimal)");
            chooseSource(invocation, Invocation::Source::Window);
            break;
        case 'a': chooseSource(invocation, Invocation::Source::ActiveWindow); break;
        case 'c': client = true; break;
        case 's': chooseSource(invocation, Invocation::Source::Selection); break;
        case 'm':
            if (value.empty())
                throw UsageError(name + ": give a monitor's number or name");
            invocation.monitor = value;
            chooseSource(invocation, Invocation::Source::Monitor);
            break;
        case 'd': {
            // The type is signed, so "-5" parses and needs the test against 0. The 60000 in the
            // message and in the usage text repeats maxDelayMs.
            const auto ms = wholeNumber<std::int64_t>(value);
            if (!ms || *ms < 0 || *ms > maxDelayMs)
                throw UsageError(name + ": " + quoted(value) +
                                 " is not a number of milliseconds from 0 to 60000");
            invocation.delay = std::chrono::milliseconds(*ms);
            break;
        }
        case 'p': invocation.pointer = true; break;
        case 'f':
            if (value == "png")
                invocation.format = FileFormat::Png;
            else if (value == "bmp")
                invocation.format = FileFormat::Bmp;
            else
                throw UsageError(name + ": " + quoted(value) + " is not a format: png or bmp");
            break;
        case Clipboard: invocation.clipboard = true; break;
        case Sound: invocation.sound = true; break;
        // Parsing goes on after this one, so a later --help or --version still replaces it.
        case ListMonitors: invocation.action = Invocation::Action::ListMonitors; break;
        // Returns at once, skipping later arguments and the checks after the loop: "-h --bogus"
        // asks for help, while "--bogus -h" throws.
        case 'h': invocation.action = Invocation::Action::Help; return invocation;
        case 'V': invocation.action = Invocation::Action::Version; return invocation;
        case ':':
            // The option is the last argument, with nothing after it.
            throw UsageError(written(argv[optind - 1]) + " needs a value");
        default: {
            // '?': an unknown option, a long one abbreviated ambiguously, or
            // a value given to a long option that takes none.
            const std::string given = argv[optind - 1];
            // optopt is 0 when a long name matches no option, or several: "--c" could be --client
            // or --clipboard.
            if (optopt == 0)
                throw UsageError("unknown option " + written(given.c_str()) + " (see --help)");
            if (given.starts_with("--") && given.find('=') != std::string::npos)
                throw UsageError(written(given.c_str()) + " takes no value");
            throw UsageError(std::string("unknown option -") + static_cast<char>(optopt) + " (see --help)");
        }
        }
    }
    // getopt_long moves the arguments that are not options to the end of argv, so FILE may also
    // stand before options, unless POSIXLY_CORRECT is set.
    if (argc - optind > 1)
        throw UsageError("one file at most, not " + quoted(argv[optind]) + " and " + quoted(argv[optind + 1]));
    if (optind < argc)
        invocation.file = argv[optind];

    // Checked only now, so that "-c -a" works as well as "-a -c".
    if (client && invocation.source != Invocation::Source::ActiveWindow)
        throw UsageError("--client goes with --active");
    if (client)
        invocation.frame = Frame::ClientOnly;
    if (region && invocation.source == Invocation::Source::Selection)
        throw UsageError("--region does not go with --select: the marking chooses the part");
    invocation.region = region;
    // A given --format wins and the extension is not looked at: "shot.jpg" with "-f png" passes,
    // but alone it is refused. Without a file the format stays unset here.
    if (invocation.file && !invocation.format)
        invocation.format = formatOfFile(*invocation.file);
    return invocation;
}

std::string usageText(const std::string& programName)
{
    // The raw string starts in the middle of the first line and is printed as it stands, so its
    // line breaks and indentation are part of the output.
    return "Usage: " + programName + R"( [OPTION]... [FILE]
Take a screenshot and write it to FILE ('-': standard output; default:
YYYY-MM-DD-HHMMSS_WxH_tessagrab.png in the current folder).

What to capture (the whole desktop when none is given):
  -w, --window=ID         the window with this id (0x3a00007 or decimal)
  -a, --active            the window the user works in
  -c, --client            with --active: its client area, without the frame
  -s, --select            a rectangle that the user marks on the frozen screen
  -m, --monitor=N|NAME    one monitor, by number (from 0) or name
  -r, --region=WxH+X+Y    only this part of it, e.g. 640x480+100+50

How:
  -d, --delay=MS          wait MS milliseconds first (at most 60000)
  -p, --pointer           draw the mouse pointer into the picture
  -f, --format=png|bmp    the file format (default: FILE's extension, else png)
      --clipboard         put the picture on the clipboard (no file unless
                          FILE is given), served in the background until
                          another program takes the clipboard
      --sound             play the shutter sound

Other:
      --list-monitors     print the monitors and exit
  -h, --help              print this help and exit
  -V, --version           print the version and exit

Exit status: 0 done, 1 failed or cancelled, 2 wrong command line.
)";
}

} // namespace tessagrab::cli
