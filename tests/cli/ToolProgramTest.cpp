// The tessagrab program as a script runs it, on a private Xvfb whose root
// and one window show noise: each picture compared with what ImageMagick's
// import takes of the same place, pixel for pixel.
#include "BellWatcher.h"
#include "ChildProcess.h"
#include "MarkingDriver.h"
#include "PictureFiles.h"
#include "SpawnEnvironment.h"
#include "XvfbServer.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace tessagrab;
using namespace tessagrab::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The path of the built program, set by the build as a macro.
const std::string tool = TESSAGRAB_TOOL_PATH;

// Reads the whole file as bytes. A missing file throws, so a test fails with the file's name
// instead of comparing empty data.
std::vector<std::uint8_t> readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text(const fs::path& file)
{
    const auto bytes = readFile(file);
    return {bytes.begin(), bytes.end()};
}

// Chooses the decoder by the first bytes, not by the name, since --format can put a BMP into a
// file called shot.png.
Picture decodeFile(const fs::path& file)
{
    const auto bytes = readFile(file);
    // The size is checked first, so a file of fewer than two bytes is not indexed and goes to the
    // PNG decoder.
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M' ? decodeBmp(bytes) : decodePng(bytes);
}

bool isPng(const std::vector<std::uint8_t>& bytes)
{
    // The eight bytes are the PNG signature. A file must be longer than that to count, so a bare
    // signature is not accepted.
    return bytes.size() > 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}

// The server's picture: the root's background and one window above it, both
// of noise, so that any pixel taken from the wrong place shows.
class NoiseScreen {
public:
    static constexpr int windowX = 100, windowY = 80, windowWidth = 320, windowHeight = 240;

    // Paints the root and maps the window, and returns once the server has handled it all. The
    // seeds 1 and 2 give the two surfaces different noise.
    explicit NoiseScreen(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr))
    {
        // xcb_connect reports failure through the object it returns, not through a null pointer.
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("cannot connect to " + display);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const std::uint32_t rootBackground = noisePixmap(screen_->width_in_pixels, screen_->height_in_pixels, 1);
        xcb_change_window_attributes(connection_, screen_->root, XCB_CW_BACK_PIXMAP, &rootBackground);
        // Setting the background does not repaint the root. Clearing an area of size 0 by 0 means
        // all of it and makes the new noise visible.
        xcb_clear_area(connection_, 0, screen_->root, 0, 0, 0, 0);
        window_ = xcb_generate_id(connection_);
        // The values must stand in the order of their mask bits, lowest first: the pixmap, then
        // override-redirect. The 1 keeps a window manager from framing or moving this window, so
        // it stays at 100,80.
        const std::uint32_t values[] = {noisePixmap(windowWidth, windowHeight, 2), 1};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, windowX, windowY, windowWidth,
                          windowHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, window_);
        // Waiting for any reply makes sure that the requests before it have been carried out, so a
        // capture started next sees the finished screen.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    // Closing the connection also makes the server drop the windows and pixmaps created on it, so
    // they are not freed one by one.
    ~NoiseScreen() { xcb_disconnect(connection_); }
    // The connection has one owner; a copy would disconnect it a second time.
    NoiseScreen(const NoiseScreen&) = delete;
    NoiseScreen& operator=(const NoiseScreen&) = delete;

    xcb_window_t window() const { return window_; }

    // A window that the window manager frames, of its own noise; returns
    // once it is framed and active.
    xcb_window_t managedWindow(const std::string& display, int width, int height) const
    {
        const xcb_window_t window = xcb_generate_id(connection_);
        // Seed 3 sets this window apart from both the root and the noise window, which it partly
        // lies under.
        const std::uint32_t background = noisePixmap(width, height, 3);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 200, 150, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXMAP, &background);
        xcb_map_window(connection_, window);
        // Requests wait in a buffer on the client's side. Without the flush the window manager
        // might not hear of the window while the loop below polls.
        xcb_flush(connection_);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // The frame is recognised by its published extents, four numbers. Until they exist
        // frameExtents gives an empty list and the loop tries again, for up to 20 seconds.
        while (frameExtents(window).size() != 4) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the window manager did not frame the window");
            std::this_thread::sleep_for(20ms);
        }
        // With --sync xdotool waits until the window is active, so a following --active capture
        // has the right target.
        if (ChildProcess::run({"xdotool", "windowactivate", "--sync", std::to_string(window)},
                              {.environment = {"DISPLAY=" + display}})
                .exitStatus != 0)
            throw std::runtime_error("xdotool could not activate the window");
        return window;
    }

    // left, right, top, bottom, as the window manager publishes them.
    std::vector<std::uint32_t> frameExtents(xcb_window_t window) const
    {
        // An array and not a pointer, so that sizeof gives the length of the text; the 1 taken off
        // below is the terminating zero, which is not part of an atom's name.
        const char name[] = "_NET_FRAME_EXTENTS";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr),
            &std::free);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4),
                                   nullptr),
            &std::free);
        // A property that is not set comes back with format 0, so this also covers a window
        // without a frame yet. Callers must check the size before they index.
        if (!reply || reply->format != 32)
            return {};
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes and each value takes four, so 16 bytes give 4 numbers. They are
        // copied into the result while the reply still owns them.
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    // The window's top-left corner on the screen.
    std::pair<int, int> origin(xcb_window_t window) const
    {
        // Translates the window's own 0,0 into root coordinates. Asking for the window's position
        // would not do, since under a window manager that is relative to the frame.
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
            xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0),
                                            nullptr),
            &std::free);
        return {reply->dst_x, reply->dst_y};
    }

    // What another program does when it copies: owns the clipboard from now on.
    void takeClipboard() const
    {
        const char name[] = "CLIPBOARD";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr),
            &std::free);
        // Becoming the owner is all that happens here: nothing answers requests for the content.
        // That is enough to make the previous owner lose the selection.
        xcb_set_selection_owner(connection_, window_, atom->atom, XCB_CURRENT_TIME);
        // The round trip ensures that the server has changed the owner before the test goes on.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    // Uploads noise of the given size into a new pixmap and returns its id. The same seed and size
    // are meant to name the same picture, so each surface uses a seed of its own.
    xcb_pixmap_t noisePixmap(int width, int height, std::uint32_t seed) const
    {
        const Picture noise = noisePicture(width, height, seed);
        const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
        xcb_create_pixmap(connection_, screen_->root_depth, pixmap, screen_->root, width, height);
        const xcb_gcontext_t gc = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc, pixmap, 0, nullptr);
        // Rows in requests well under the core protocol's 256 KiB.
        const int rowsPerRequest = std::max(1, 60000 / width);
        // The root is 800 wide in most tests here: 60000 / 800 = 75 rows, or 240000 bytes, in each
        // request, and 8 requests for 600 rows. The window, 320 wide, takes 187 rows and then the
        // remaining 53.
        for (int y = 0; y < height; y += rowsPerRequest) {
            // Cuts the last request to the rows that are left, so that it does not read past the
            // end of the picture.
            const int rows = std::min(rowsPerRequest, height - y);
            // Sends several rows from one pointer. This relies on the picture's rows lying
            // directly one after another with four bytes a pixel, and on the screen using the same
            // layout.
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, rows, 0, y, 0,
                          screen_->root_depth, static_cast<std::uint32_t>(width * rows * 4),
                          reinterpret_cast<const std::uint8_t*>(noise.row(y)));
        }
        // The graphics context served only the upload. The pixmap has to stay, since the caller
        // uses it as a background.
        xcb_free_gc(connection_, gc);
        return pixmap;
    }

    xcb_connection_t* connection_;
    const xcb_screen_t* screen_;
    xcb_window_t window_ = 0;
};

// What one run of the tool left behind: how it ended and what it wrote to its two output streams.
struct ToolRun {
    int status = -1; // the exit status; -1 when a signal ended it
    std::vector<std::uint8_t> output;
    std::string errors;
};

// Gives each test its own server with a noise screen and an empty folder, and runs the tool as a
// child process in that folder. Files with a leading dot there belong to the fixture; tests that
// look for what the tool wrote skip them.
class ToolTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, server first, because the screen
    // connects to it at once. The process id in the folder's name keeps test processes that run at
    // the same time apart.
    explicit ToolTest(XvfbServer::Options options = {.width = 800, .height = 600})
        : server_(std::move(options)), screen_(server_.displayName()),
          folder_(fs::temp_directory_path() / ("tessagrab-tool-test-" + std::to_string(::getpid())))
    {
        // Clears what an earlier process with the same id may have left, since several tests count
        // the files in the folder.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    ~ToolTest() override
    {
        // A clipboard process outlives the tool that started it, so a test that stops halfway
        // would otherwise leave one running.
        stopBackgroundServers();
        fs::remove_all(folder_);
    }

    std::vector<std::string> environment() const
    {
        // A marker that finds the background clipboard process again.
        return {"DISPLAY=" + server_.displayName(), "WAYLAND_DISPLAY=", "TESSAGRAB_BACKEND=x11",
                "TESSAGRAB_TOOL_TEST=" + folder_.string()};
    }

    // The tool in the test's folder, its output and errors into files there.
    ToolRun run(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment = {})
    {
        // The program's path becomes argv[0]. It is put in before the pointers are collected,
        // because inserting can move the strings.
        arguments.insert(arguments.begin(), tool);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const std::string out = (folder_ / ".stdout").string(), err = (folder_ / ".stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The change of folder takes place in the child, so names like "shot.png" land in the
        // test's folder while the test's own working directory stays as it is.
        posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Files instead of pipes: nobody has to read while the tool runs, and the end of a run is
        // the end of the process, even if a background process keeps the streams open.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> variables = extraEnvironment;
        const std::vector<std::string> common = environment();
        variables.insert(variables.end(), common.begin(), common.end());
        SpawnEnvironment env(variables);
        pid_t pid = -1;
        // posix_spawn takes argv[0] as a path and does not search PATH. It returns the error
        // number itself instead of setting errno.
        const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.get());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            throw std::runtime_error("cannot start " + tool + ": " + std::strerror(error));
        // A tool that hangs is killed after 60 seconds and the exception fails the test.
        const ToolRun result = finish(pid, 60s);
        // finish knows only the status; the two files are read here, after the process has ended.
        return {result.status, readFile(out), text(err)};
    }

    // What import takes of the root (or `window`), cut to `crop` when given.
    Picture imported(const std::string& window = "root", const std::string& crop = "")
    {
        // The leading dot keeps this file out of the listings that tests make of the tool's own
        // output.
        const fs::path file = folder_ / ".import.png";
        std::vector<std::string> arguments{"import", "-display", server_.displayName(), "-window", window};
        if (!crop.empty())
            arguments.insert(arguments.end(), {"-crop", crop});
        // The prefix tells ImageMagick which format to write, regardless of the file's name.
        arguments.push_back("png:" + file.string());
        const auto done = ChildProcess::run(arguments);
        if (done.exitStatus != 0)
            throw std::runtime_error("import failed");
        return decodeFile(file);
    }

    // The background process that serves the clipboard, if it still runs.
    std::vector<pid_t> backgroundServers() const
    {
        std::vector<pid_t> found;
        // The same text that environment() hands to the tool. A forked child keeps its parent's
        // environment, so the clipboard process carries it too, and the folder's name tells it
        // from those of other test processes.
        const std::string marker = "TESSAGRAB_TOOL_TEST=" + folder_.string();
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            // Only directories with purely numeric names under /proc are processes.
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            // A process may end, or belong to another user, and then its environment cannot be
            // read. The loop below finds nothing in that case and the process is passed over.
            std::ifstream in(entry.path() / "environ", std::ios::binary);
            std::string variable;
            // The entries in environ are separated by zero bytes, not line ends. Each is compared
            // whole, so a longer value that merely starts with the marker does not match.
            while (std::getline(in, variable, '\0'))
                if (variable == marker) {
                    found.push_back(std::stoi(name));
                    break;
                }
        }
        return found;
    }

    // Polls every 20 ms and returns true as soon as the condition holds. The condition is tried at
    // least once, and the time is checked only after it has failed.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) const
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    const fs::path& folder() const { return folder_; }
    const XvfbServer& server() const { return server_; }
    const NoiseScreen& screen() const { return screen_; }

private:
    static ToolRun finish(pid_t pid, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        // With WNOHANG waitpid returns 0 as long as the child runs, which leaves room for the time
        // limit that a plain wait would not have.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                // The child has been killed and collected by now, so the failed test leaves
                // neither a running process nor a zombie.
                throw std::runtime_error("the tool did not end");
            }
            std::this_thread::sleep_for(5ms);
        }
        // Output and errors stay empty here; run fills them in from its files.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, {}};
    }

    void stopBackgroundServers() const
    {
        for (const pid_t pid : backgroundServers())
            ::kill(pid, SIGKILL);
    }

    // Destroyed in reverse order, so the screen's connection closes before its server goes.
    XvfbServer server_;
    NoiseScreen screen_;
    fs::path folder_;
};

std::string hex(std::uint32_t id)
{
    // The longest text is "0xffffffff", 10 characters and a zero byte, so 16 bytes are enough.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", id);
    return text;
}

// One invocation and the import that takes the same pixels. "{id}" and
// "{hex}" stand for the noise window's id.
struct SameAsImport {
    // Also becomes part of the test's name, so it has to consist of letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> arguments;
    std::string file;        // what it writes; empty: the default name
    std::string importWindow; // "root" or "{id}"
    std::string importCrop;
    // Whether the file must hold a BMP; its name does not decide this.
    bool bmp = false;
    friend void PrintTo(const SameAsImport& c, std::ostream* out) { *out << c.name; }
};

class Invocations : public ToolTest, public ::testing::WithParamInterface<SameAsImport> {};

TEST_P(Invocations, WriteWhatImportSees)
{
    const SameAsImport& c = GetParam();
    // Puts in the window's id, which exists only once the fixture has started its server, long
    // after the parameters were made. Only a whole word is replaced; "{id}" within a longer
    // argument would stay as it is.
    const auto fill = [&](std::string word) {
        if (word == "{id}")
            return std::to_string(screen().window());
        if (word == "{hex}")
            return hex(screen().window());
        return word;
    };
    std::vector<std::string> arguments;
    for (const auto& argument : c.arguments)
        arguments.push_back(fill(argument));

    const ToolRun result = run(arguments);
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(result.output.empty());

    fs::path written = folder() / c.file;
    // Without a name in the case the tool chose one itself, so the folder is searched for the
    // single file without a leading dot.
    if (c.file.empty()) {
        // scrot's pattern: date, time, size.
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder()))
            if (entry.path().filename().string()[0] != '.')
                files.push_back(entry.path());
        ASSERT_EQ(files.size(), 1u);
        written = files.front();
        EXPECT_TRUE(std::regex_match(written.filename().string(),
                                     std::regex(R"(\d{4}-\d\d-\d\d-\d{6}_800x600_tessagrab\.png)")))
            << written.filename();
    }
    const auto bytes = readFile(written);
    // The content must fit the format asked for whichever way the name points: shot.png holding a
    // BMP is one of the cases.
    EXPECT_EQ(isPng(bytes), !c.bmp);
    // Taken after the tool has run. Nothing on the screen changes in between, so both pictures
    // show the same noise.
    const Picture expected = imported(fill(c.importWindow), c.importCrop);
    const Picture taken = decodeFile(written);
    // The sizes are compared on their own so that a wrong cut shows its numbers, which samePixels
    // cannot do.
    EXPECT_EQ(taken.width(), expected.width());
    EXPECT_EQ(taken.height(), expected.height());
    EXPECT_TRUE(samePixels(taken, expected));
}

// A region that reaches over the edge is cut, not refused: 100x100 at 750,550 on the 800x600
// screen leaves 50x50. With a window the region counts from the window's corner, so 5,6 there is
// 105,86 on the screen. The only monitor covers the whole root, which is why it compares with the
// root.
INSTANTIATE_TEST_SUITE_P(Tool, Invocations, ::testing::Values(
    SameAsImport{"DesktopToTheDefaultName", {}, "", "root", ""},
    SameAsImport{"DesktopToANamedFile", {"desk.png"}, "desk.png", "root", ""},
    SameAsImport{"Region", {"-r", "300x200+10+20", "part.png"}, "part.png", "root", "300x200+10+20"},
    SameAsImport{"RegionCutAtTheEdge", {"--region=100x100+750+550", "edge.png"}, "edge.png", "root",
                 "50x50+750+550"},
    SameAsImport{"WindowByHexId", {"--window", "{hex}", "w.png"}, "w.png", "{id}", ""},
    SameAsImport{"WindowByDecimalIdWithRegion", {"-w", "{id}", "-r", "50x40+5+6", "wr.png"}, "wr.png", "{id}",
                 "50x40+5+6"},
    SameAsImport{"MonitorByNumber", {"--monitor", "0", "m.png"}, "m.png", "root", ""},
    SameAsImport{"MonitorWithRegion", {"-m", "0", "-r", "64x48+700+500", "mr.png"}, "mr.png", "root",
                 "64x48+700+500"},
    SameAsImport{"DelayedBmpByExtension", {"-d", "100", "shot.bmp"}, "shot.bmp", "root", "", true},
    SameAsImport{"BmpByFormatWhateverTheName", {"--format", "bmp", "shot.png"}, "shot.png", "root", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, WritesToAPipe)
{
    // Started through ChildProcess, whose result carries the output, because run sends standard
    // output to a file and "-" is to be tested on a pipe.
    ChildProcess toPipe({tool, "-r", "120x90+300+200", "-"}, {.environment = environment()});
    const ChildProcess::Result result = toPipe.finish();
    ASSERT_EQ(result.exitStatus, 0);
    ASSERT_TRUE(isPng(result.output));
    EXPECT_TRUE(samePixels(decodePng(result.output), imported("root", "120x90+300+200")));

    ChildProcess bmp({tool, "--format=bmp", "-"}, {.environment = environment()});
    const ChildProcess::Result bmpResult = bmp.finish();
    ASSERT_EQ(bmpResult.exitStatus, 0);
    EXPECT_TRUE(samePixels(decodeBmp(bmpResult.output), imported()));
}

// The pointer drawn where it stands, only when asked for.
TEST_F(ToolTest, PointerOnlyWithPointer)
{
    // Puts the pointer at 400,300. The region starts at 390,290, so it stands at 10,10 in the
    // 40x40 pictures.
    ASSERT_EQ(ChildProcess::run({"xdotool", "mousemove", "400", "300"},
                                {.environment = {"DISPLAY=" + server().displayName()}})
                  .exitStatus,
              0);
    // The reference comes from import, which leaves the pointer out, so the plain capture must
    // equal it and the other must not.
    const Picture screen = imported("root", "40x40+390+290");
    ASSERT_EQ(run({"-r", "40x40+390+290", "plain.png"}).status, 0);
    ASSERT_EQ(run({"--pointer", "-r", "40x40+390+290", "pointer.png"}).status, 0);
    EXPECT_TRUE(samePixels(decodeFile(folder() / "plain.png"), screen));
    const Picture withPointer = decodeFile(folder() / "pointer.png");
    EXPECT_FALSE(samePixels(withPointer, screen));
    // Outside the pointer's image the pixels are the screen's.
    EXPECT_EQ(withPointer.pixel(0, 39), screen.pixel(0, 39));
    EXPECT_EQ(withPointer.pixel(39, 0), screen.pixel(39, 0));
}

// Where no sound can be played (canberra without a driver, as on a machine
// without a sound card) the shutter sound is the bell, rung before the tool ends.
TEST_F(ToolTest, SoundRingsTheBellWhereNoSoundCanBePlayed)
{
    // Created before the tool starts, so that no bell can ring unheard.
    BellWatcher bells(server().displayName());
    // The quiet run comes first: a bell from the loud run could otherwise be taken for its own.
    ASSERT_EQ(run({"-r", "10x10+0+0", "quiet.png"}, {"CANBERRA_DRIVER=no-such-driver"}).status, 0);
    EXPECT_FALSE(bells.rang(300ms));
    const ToolRun loud = run({"--sound", "-r", "10x10+0+0", "loud.png"}, {"CANBERRA_DRIVER=no-such-driver"});
    ASSERT_EQ(loud.status, 0) << loud.errors;
    EXPECT_EQ(loud.errors, "");
    EXPECT_TRUE(bells.rang(10s));
}

TEST_F(ToolTest, DefaultNamesNeverReplaceAFile)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(run({"-r", "10x10+0+0"}).status, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder()))
        if (entry.path().filename().string()[0] != '.')
            names.push_back(entry.path().filename());
    ASSERT_EQ(names.size(), 3u);
    // Within one second the names differ only by the number that follows.
    std::sort(names.begin(), names.end());
    // Counts the names with 001 or 002 at the end. Three runs that fall into one second give two
    // of them; if the second changes in between, two runs still share one and give one. Hence at
    // least 1 and not exactly 2.
    int numbered = 0;
    for (const auto& name : names)
        numbered += std::regex_match(name, std::regex(R"(.*_10x10_tessagrab_00[12]\.png)"));
    EXPECT_GE(numbered, 1) << names[0] << " " << names[1] << " " << names[2];
}

// An invocation that must fail, with the status and the message it must end with.
struct Failure {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string errorPattern; // the whole of stderr, one line
    friend void PrintTo(const Failure& c, std::ostream* out) { *out << c.name; }
};

class Failures : public ToolTest, public ::testing::WithParamInterface<Failure> {};

// Besides status and message, nothing may reach standard output and no file may remain, not even
// an empty one.
TEST_P(Failures, EndWithTheirStatusAndOneLine)
{
    const Failure& c = GetParam();
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(std::regex_match(result.errors, std::regex(c.errorPattern))) << result.errors;
    EXPECT_TRUE(result.output.empty());
    for (const auto& entry : fs::directory_iterator(folder()))
        EXPECT_EQ(entry.path().filename().string()[0], '.') << "wrote " << entry.path();
}

// Status 2 stands for a command line that is wrong in itself, 1 for a request that was understood
// but could not be carried out. In these patterns a dot does not match a line end, so \".*\\n\"
// with regex_match allows exactly one line.
INSTANTIATE_TEST_SUITE_P(Tool, Failures, ::testing::Values(
    Failure{"UnknownOption", {"--bogus"}, 2, "tessagrab: unknown option --bogus \\(see --help\\)\n"},
    Failure{"BadRegion", {"-r", "10x10"}, 2, "tessagrab: -r: \"10x10\" is not a region WxH\\+X\\+Y.*\n"},
    Failure{"TwoThingsAtOnce", {"--active", "-w", "5"}, 2, "tessagrab: --active and --window exclude each other.*\n"},
    Failure{"UnknownFormat", {"shot.gif"}, 2, "tessagrab: cannot write \"shot.gif\": the formats are png and bmp.*\n"},
    Failure{"NoSuchWindow", {"--window", "0x1ffffff0", "w.png"}, 1, "tessagrab: window: .*\n"},
    Failure{"RegionOffTheDesktop", {"-r", "10x10+900+900", "r.png"}, 1, "tessagrab: desktop: .*\n"},
    Failure{"NoSuchMonitor", {"--monitor", "7", "m.png"}, 1,
            "tessagrab: monitor: there is no monitor \"7\" \\(the monitors: 0 .*\\)\n"},
    Failure{"NoSuchFolder", {"/nonexistent/shot.png"}, 1,
            "tessagrab: cannot write \"/nonexistent/shot.png\": No such file or directory\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the user asks to read goes to standard output, so it can be piped. The monitor list is
// tested further by using a name from it in a capture.
TEST_F(ToolTest, HelpVersionAndMonitorsGoToStandardOutput)
{
    const ToolRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    const std::string helpText(help.output.begin(), help.output.end());
    // Looks for the usage line at position 0, so nothing may be printed before it.
    EXPECT_EQ(helpText.rfind("Usage: tessagrab [OPTION]... [FILE]\n", 0), 0u) << helpText;
    for (const char* option : {"--region", "--window", "--active", "--client", "--select", "--monitor", "--delay",
                               "--pointer", "--format", "--clipboard", "--sound", "--list-monitors", "--version"})
        EXPECT_NE(helpText.find(option), std::string::npos) << option;

    const ToolRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(std::string(version.output.begin(), version.output.end()), "tessagrab " TESSAGRAB_TEST_VERSION "\n");

    const ToolRun monitors = run({"--list-monitors"});
    EXPECT_EQ(monitors.status, 0) << monitors.errors;
    const std::string list(monitors.output.begin(), monitors.output.end());
    std::smatch line;
    // One monitor of the screen's size at the origin. The first group catches its name for the
    // capture below; the word primary may be missing, as that depends on the server.
    ASSERT_TRUE(std::regex_match(list, line, std::regex("0 ([^ ]+) 800x600\\+0\\+0( primary)?\n"))) << list;

    // The name it lists picks the monitor too.
    const ToolRun byName = run({"--monitor", line[1].str(), "named.png"});
    ASSERT_EQ(byName.status, 0) << byName.errors;
    EXPECT_TRUE(samePixels(decodeFile(folder() / "named.png"), imported()));
}

TEST_F(ToolTest, WithoutADisplayItSaysSoAndFails)
{
    // Started by hand, because run would add the DISPLAY of the fixture's server. An immediately
    // called lambda keeps the spawning details out of the checks.
    const ToolRun result = [&] {
        // The same run, on a display nobody serves.
        std::vector<char*> argv{const_cast<char*>(tool.c_str()), nullptr};
        const std::string err = (folder() / ".stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        SpawnEnvironment env({"DISPLAY=:4711", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=/nonexistent",
                              "TESSAGRAB_BACKEND="});
        pid_t pid = -1;
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.get());
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, text(err)};
    }();
    EXPECT_EQ(result.status, 1);
    // One line that names the display it tried, whatever the rest of the wording.
    EXPECT_TRUE(std::regex_match(result.errors, std::regex("tessagrab: [^\n]*:4711[^\n]*\n"))) << result.errors;
}

TEST_F(ToolTest, SelectTakesTheMarkedPartAndACancelWritesNothing)
{
    MarkingDriver driver(server().displayName());
    // Kept for the end, where it shows that both markings have left the screen as it was.
    const Picture screenBefore = imported();

    // The tool waits for the user; the test plays the user meanwhile.
    ToolRun marked;
    // run blocks until the tool ends, and the tool ends only when someone marks an area, so the
    // user's part needs its own thread.
    std::thread user([&] {
        // Input sent before the tool has grabbed it would go elsewhere, and the tool would then
        // wait until the time limit.
        driver.waitUntilGrabbed();
        // Pressed at 150,100 and released at 350,250, which marks 200x150+150+100. The stop on the
        // way makes it a drag with motion in between.
        driver.xdotool("mousemove 150 100 mousedown 1 mousemove 250 200 mousemove 350 250 mouseup 1");
    });
    marked = run({"--select", "area.png"});
    // Joined before the assertion: a failed ASSERT leaves the function, and destroying a thread
    // that is still joinable ends the whole program.
    user.join();
    ASSERT_EQ(marked.status, 0) << marked.errors;
    EXPECT_TRUE(samePixels(decodeFile(folder() / "area.png"), imported("root", "200x150+150+100")));

    std::thread cancel([&] {
        driver.waitUntilGrabbed();
        driver.xdotool("key Escape");
    });
    const ToolRun cancelled = run({"-s", "none.png"});
    cancel.join();
    EXPECT_EQ(cancelled.status, 1);
    // A cancel is reported like a failure, with status 1 and one line, so that a script can tell
    // that there is no picture.
    EXPECT_EQ(cancelled.errors, "tessagrab: cancelled\n");
    EXPECT_FALSE(fs::exists(folder() / "none.png"));
    EXPECT_TRUE(samePixels(imported(), screenBefore)) << "the overlay is still there";
}

TEST_F(ToolTest, ClipboardStaysServedAfterTheToolEndsUntilAnotherProgramTakesIt)
{
    // run returns when the tool itself has ended, so everything pasted from here on comes from the
    // process left behind.
    const ToolRun put = run({"--clipboard", "-r", "200x100+50+60"});
    ASSERT_EQ(put.status, 0) << put.errors;
    EXPECT_EQ(put.errors, "");
    // No file: only the clipboard was asked for.
    for (const auto& entry : fs::directory_iterator(folder()))
        EXPECT_EQ(entry.path().filename().string()[0], '.') << "wrote " << entry.path();
    // Exactly one process with this test's marker may remain; the tool's own process is gone by
    // now.
    ASSERT_EQ(backgroundServers().size(), 1u);

    const std::vector<std::string> display{"DISPLAY=" + server().displayName()};
    // TARGETS asks the owner which formats it offers, the way a pasting program finds out before
    // it requests one.
    const auto targets =
        ChildProcess::run({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}, {.environment = display});
    EXPECT_NE(targets.text().find("image/png"), std::string::npos) << targets.text();
    const auto png =
        ChildProcess::run({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, {.environment = display});
    ASSERT_EQ(png.exitStatus, 0);
    EXPECT_TRUE(samePixels(decodePng(png.output), imported("root", "200x100+50+60")));

    // Another program takes the clipboard: the background process ends.
    screen().takeClipboard();
    // The background process learns of the loss through an event and needs a moment to end, so its
    // absence is polled for.
    EXPECT_TRUE(waitUntil([&] { return backgroundServers().empty(); }));
}

// The same fixture with a window manager, which --active and frames depend on. windowsManaged
// makes the server helper wait until windows are really being handled.
class ToolUnderOpenbox : public ToolTest {
protected:
    ToolUnderOpenbox()
        : ToolTest({.width = 800, .height = 600, .windowManager = true, .windowsManaged = true})
    {
    }
};

TEST_F(ToolUnderOpenbox, ActiveWindowWithItsFrameOrItsClientAreaOnly)
{
    const xcb_window_t window = screen().managedWindow(server().displayName(), 240, 160);
    const ToolRun client = run({"--active", "--client", "client.png"});
    ASSERT_EQ(client.status, 0) << client.errors;
    // What the screen shows there, the noise window above it included.
    const auto [x, y] = screen().origin(window);
    // Compared with a cut from the root and not with the window, because the noise window covers
    // part of it and the capture shows that too.
    EXPECT_TRUE(samePixels(decodeFile(folder() / "client.png"),
                           imported("root", "240x160+" + std::to_string(x) + "+" + std::to_string(y))));

    const ToolRun framed = run({"-a", "framed.png"});
    ASSERT_EQ(framed.status, 0) << framed.errors;
    // Read after managedWindow has seen four values, so the indices 0 to 3 below are valid.
    const std::vector<std::uint32_t> extents = screen().frameExtents(window); // left, right, top, bottom
    // The frame's size is the client's plus the extents, and its corner lies left of and above the
    // client's. With extents of 1, 1, 20 and 5 and a client at 201,170 this gives 242x185+200+150.
    const std::string frame = std::to_string(240 + extents[0] + extents[1]) + "x" +
                              std::to_string(160 + extents[2] + extents[3]) + "+" +
                              std::to_string(x - static_cast<int>(extents[0])) + "+" +
                              std::to_string(y - static_cast<int>(extents[2]));
    const Picture withFrame = decodeFile(folder() / "framed.png");
    // A frame that added no height would make this the same as the client capture, and the test
    // would show nothing about frames.
    EXPECT_GT(withFrame.height(), 160);
    EXPECT_TRUE(samePixels(withFrame, imported("root", frame))) << frame;
}

// With a file named as well, one capture has to serve both. The clipboard is asked for image/bmp
// here, so the second format it offers is covered too.
TEST_F(ToolTest, ClipboardAndAFileTogether)
{
    const ToolRun put = run({"--clipboard", "both.bmp"});
    ASSERT_EQ(put.status, 0) << put.errors;
    const auto bmp = ChildProcess::run({"xclip", "-selection", "clipboard", "-t", "image/bmp", "-o"},
                                       {.environment = {"DISPLAY=" + server().displayName()}});
    ASSERT_EQ(bmp.exitStatus, 0);
    // The clipboard is compared with the file and the file with the screen, so all three must
    // agree.
    EXPECT_TRUE(samePixels(decodeBmp(bmp.output), decodeFile(folder() / "both.bmp")));
    EXPECT_TRUE(samePixels(decodeFile(folder() / "both.bmp"), imported()));
}

} // namespace
