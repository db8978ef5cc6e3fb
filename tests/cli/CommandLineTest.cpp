// The tool's command line, without a display: what each invocation asks
// for, and the one line that each wrong one gets.
#include <CommandLine.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace tessagrab;
using namespace tessagrab::cli;
using Source = Invocation::Source;
using Action = Invocation::Action;

namespace {

// Builds the argument vector that main would get and hands it to parseCommandLine. A UsageError
// passes through to the caller.
Invocation parse(std::vector<std::string> arguments)
{
    // The program name goes in before any pointer is taken: a later insertion could move the
    // strings and leave argv dangling.
    arguments.insert(arguments.begin(), "tessagrab");
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    // argv ends with a null pointer as in main, but the count passed below leaves it out.
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(arguments.size()), argv.data());
}

// The command line as one would type it, used to name a case in test output. Words are not quoted,
// so an argument with a space would look like two.
std::string joined(const std::vector<std::string>& arguments)
{
    std::string line = "tessagrab";
    for (const auto& argument : arguments)
        line += " " + argument;
    return line;
}

// Arguments and the Invocation they must give. Fields that a case does not name keep the defaults
// of Invocation, so an option that changes a second field by mistake is caught as well.
struct GoodCase {
    std::vector<std::string> arguments;
    Invocation expected;
    friend void PrintTo(const GoodCase& c, std::ostream* out) { *out << joined(c.arguments); }
};

class GoodCommandLine : public ::testing::TestWithParam<GoodCase> {};

// Compares field by field, so that a failure names the field that differs and the remaining ones
// are still checked.
TEST_P(GoodCommandLine, AsksForWhatItSays)
{
    const Invocation& want = GetParam().expected;
    const Invocation got = parse(GetParam().arguments);
    EXPECT_EQ(got.action, want.action);
    EXPECT_EQ(got.source, want.source);
    EXPECT_EQ(got.region, want.region);
    EXPECT_EQ(got.window, want.window);
    EXPECT_EQ(got.frame, want.frame);
    EXPECT_EQ(got.monitor, want.monitor);
    EXPECT_EQ(got.delay, want.delay);
    EXPECT_EQ(got.pointer, want.pointer);
    EXPECT_EQ(got.clipboard, want.clipboard);
    EXPECT_EQ(got.sound, want.sound);
    EXPECT_EQ(got.format, want.format);
    EXPECT_EQ(got.file, want.file);
}

// Some cases fix rules that are easy to break. Rect takes x, y, width, height, so 10x20+-5+-7
// becomes {-5, -7, 10, 20}. An explicit format beats the extension, and the dot in "dir.d/shot"
// belongs to the folder, so the name counts as having no extension and gives PNG. "-ac" is -a and
// -c in one word, and "--poin" is accepted because it can only mean --pointer.
INSTANTIATE_TEST_SUITE_P(Invocations, GoodCommandLine, ::testing::Values(
    GoodCase{{}, {}},
    GoodCase{{"shot.png"}, {.format = FileFormat::Png, .file = "shot.png"}},
    GoodCase{{"Shot.BMP"}, {.format = FileFormat::Bmp, .file = "Shot.BMP"}},
    GoodCase{{"-"}, {.format = FileFormat::Png, .file = "-"}},
    GoodCase{{"--format=bmp", "-"}, {.format = FileFormat::Bmp, .file = "-"}},
    GoodCase{{"-f", "png", "shot.bmp"}, {.format = FileFormat::Png, .file = "shot.bmp"}},
    GoodCase{{"dir.d/shot"}, {.format = FileFormat::Png, .file = "dir.d/shot"}},
    GoodCase{{"-r", "640x480+100+50"}, {.region = Rect{100, 50, 640, 480}}},
    GoodCase{{"--region=10x20+-5+-7"}, {.region = Rect{-5, -7, 10, 20}}},
    GoodCase{{"--window", "0x3a00007"}, {.source = Source::Window, .window = 0x3a00007}},
    GoodCase{{"-w", "4711", "-r", "5x5+1+1"}, {.source = Source::Window, .region = Rect{1, 1, 5, 5}, .window = 4711}},
    GoodCase{{"--active"}, {.source = Source::ActiveWindow}},
    GoodCase{{"-ac"}, {.source = Source::ActiveWindow, .frame = Frame::ClientOnly}},
    GoodCase{{"--client", "--active"}, {.source = Source::ActiveWindow, .frame = Frame::ClientOnly}},
    GoodCase{{"-s", "area.png"}, {.source = Source::Selection, .format = FileFormat::Png, .file = "area.png"}},
    GoodCase{{"--monitor", "1"}, {.source = Source::Monitor, .monitor = "1"}},
    GoodCase{{"-m", "HDMI-1"}, {.source = Source::Monitor, .monitor = "HDMI-1"}},
    GoodCase{{"-d", "2000", "-p", "--sound"},
             {.delay = std::chrono::milliseconds(2000), .pointer = true, .sound = true}},
    GoodCase{{"--delay=60000"}, {.delay = std::chrono::milliseconds(60000)}},
    GoodCase{{"--clipboard"}, {.clipboard = true}},
    // GNU order: the name may come first; "--" lets a name start with a dash.
    GoodCase{{"out.png", "--pointer"}, {.pointer = true, .format = FileFormat::Png, .file = "out.png"}},
    GoodCase{{"--", "-odd.png"}, {.format = FileFormat::Png, .file = "-odd.png"}},
    GoodCase{{"--list-monitors"}, {.action = Action::ListMonitors}},
    GoodCase{{"--poin"}, {.pointer = true}},
    // Help and version win over whatever else is wrong.
    GoodCase{{"--help", "--bogus"}, {.action = Action::Help}},
    GoodCase{{"-V", "a", "b"}, {.action = Action::Version}}));

// Arguments that must be refused and the exact text of the error, compared whole, so a change of
// wording in the parser has to be repeated here.
struct BadCase {
    std::vector<std::string> arguments;
    std::string message;
    friend void PrintTo(const BadCase& c, std::ostream* out) { *out << joined(c.arguments); }
};

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, IsRefusedWithOneLineThatSaysWhy)
{
    try {
        parse(GetParam().arguments);
        // Reached only when parse did not throw. Exceptions other than UsageError are not caught
        // here and fail the test through GoogleTest.
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

// The messages name the option as it was typed, "-d" or "--delay", except where two options
// conflict: there -w and -m appear under their long names. The numbers sit on the limits: 60001 is
// one more than the longest delay, and 0x100000000 is one more than a 32-bit window id can hold.
// Where a prefix such as "--c" fits two options it is refused as unknown.
INSTANTIATE_TEST_SUITE_P(Mistakes, BadCommandLine, ::testing::Values(
    BadCase{{"--bogus"}, "unknown option --bogus (see --help)"},
    BadCase{{"-x"}, "unknown option -x (see --help)"},
    BadCase{{"--c"}, "unknown option --c (see --help)"}, // --client or --clipboard
    BadCase{{"--active=yes"}, "--active takes no value"},
    BadCase{{"--region"}, "--region needs a value"},
    BadCase{{"-d"}, "-d needs a value"},
    BadCase{{"--region", "640x480"}, "--region: \"640x480\" is not a region WxH+X+Y, e.g. 640x480+100+50"},
    BadCase{{"-r", "0x10+0+0"}, "-r: \"0x10+0+0\" is not a region WxH+X+Y, e.g. 640x480+100+50"},
    BadCase{{"--window", "zz"}, "--window: \"zz\" is not a window id (hexadecimal 0x3a00007 or decimal)"},
    BadCase{{"--window", "0"}, "--window: \"0\" is not a window id (hexadecimal 0x3a00007 or decimal)"},
    BadCase{{"-w", "0x100000000"}, "-w: \"0x100000000\" is not a window id (hexadecimal 0x3a00007 or decimal)"},
    BadCase{{"--delay", "-5"}, "--delay: \"-5\" is not a number of milliseconds from 0 to 60000"},
    BadCase{{"--delay", "60001"}, "--delay: \"60001\" is not a number of milliseconds from 0 to 60000"},
    BadCase{{"--delay", "1.5"}, "--delay: \"1.5\" is not a number of milliseconds from 0 to 60000"},
    BadCase{{"--format", "jpg"}, "--format: \"jpg\" is not a format: png or bmp"},
    BadCase{{"shot.jpg"}, "cannot write \"shot.jpg\": the formats are png and bmp (give --format to choose one)"},
    BadCase{{"a.png", "b.png"}, "one file at most, not \"a.png\" and \"b.png\""},
    BadCase{{"--monitor="}, "--monitor: give a monitor's number or name"},
    BadCase{{"--active", "--select"}, "--active and --select exclude each other: capture one thing at a time"},
    BadCase{{"-w", "5", "-m", "0"}, "--window and --monitor exclude each other: capture one thing at a time"},
    BadCase{{"--client"}, "--client goes with --active"},
    BadCase{{"-s", "-r", "5x5+0+0"}, "--region does not go with --select: the marking chooses the part"}));

// Tests parseGeometry directly. It reports a bad text as an empty optional instead of throwing, so
// each expected value is a Rect or nullopt.
TEST(Geometry, ReadsTheXGeometrySyntax)
{
    struct Case {
        const char* text;
        std::optional<Rect> rect;
    };
    // The width limit is that of a 32-bit int: 2147483647 passes and one more is refused. Each
    // offset needs its plus sign, with a minus allowed after it, so "+-10" reads as -10 while
    // "-10" alone is refused. The whole text must match, which is why one trailing space is enough
    // to fail.
    for (const Case& c : std::initializer_list<Case>{
             {"1x1+0+0", Rect{0, 0, 1, 1}},
             {"1920x1080+0+0", Rect{0, 0, 1920, 1080}},
             {"300x200+-10+20", Rect{-10, 20, 300, 200}},
             {"2147483647x1+0+0", Rect{0, 0, 2147483647, 1}},
             {"2147483648x1+0+0", std::nullopt},
             {"300x200", std::nullopt},
             {"300x200+10", std::nullopt},
             {"300x200-10-20", std::nullopt}, // offsets from the far edges: not taken
             {"300x200+10+20+5", std::nullopt},
             {"300X200+1+2", std::nullopt},
             {"-300x200+1+2", std::nullopt},
             {"+300x200+1+2", std::nullopt},
             {"300x0+1+2", std::nullopt},
             {"300x200++1+2", std::nullopt},
             {"300x200+1+2 ", std::nullopt},
             {"", std::nullopt},
         })
        EXPECT_EQ(parseGeometry(c.text), c.rect) << c.text;
}

} // namespace
