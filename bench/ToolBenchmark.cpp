// The tessagrab tool against scrot, maim and ImageMagick's import as whole
// processes, as a script or a keyboard shortcut starts them: the desktop of a
// private 1920 x 1080 Xvfb to a PNG file. The root shows a real window's
// screenshot tiled over it, so that the PNG encoders see desktop-like
// content. The programs run in turn within each round, in a different order
// every round, so that a busy machine slows them all alike; the table gives
// the median of each, its ratio to tessagrab's, and the size of its file.

#include "PictureFiles.h"
#include "SpawnEnvironment.h"
#include "XvfbServer.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;
constexpr int rounds = 15;

struct Contender {
    std::string name;
    std::vector<std::string> arguments; // "{out}" stands for the file
    std::vector<double> milliseconds;
    std::uintmax_t fileBytes = 0;
};

std::vector<std::uint8_t> readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The screenshot tiled over the root, as its background.
void paintDesktop(const std::string& display, const std::string& screenshot)
{
    const tessagrab::Picture tile = tessagrab::testing::decodePng(readFile(screenshot));
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c))
        throw std::runtime_error("cannot connect to " + display);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, screenWidth, screenHeight);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    constexpr int band = 16;
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(screenWidth) * band);
    for (int y0 = 0; y0 < screenHeight; y0 += band) {
        for (int y = 0; y < band; ++y)
            for (int x = 0; x < screenWidth; ++x)
                rows[static_cast<std::size_t>(y) * screenWidth + x] =
                    tile.pixel(x % tile.width(), (y0 + y) % tile.height());
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, screenWidth, band, 0, static_cast<std::int16_t>(y0), 0,
                      screen->root_depth, static_cast<std::uint32_t>(rows.size() * 4),
                      reinterpret_cast<const std::uint8_t*>(rows.data()));
    }
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// Runs one program to its end; its time from start to exit.
double runOnce(const Contender& contender, const std::string& out, tessagrab::testing::SpawnEnvironment& environment)
{
    std::vector<std::string> arguments;
    for (const auto& argument : contender.arguments)
        arguments.push_back(argument == "{out}" ? out : argument);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    fs::remove(out);
    const auto start = Clock::now();
    pid_t pid = -1;
    if (const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environment.get()); error != 0)
        throw std::runtime_error("cannot start " + contender.name + ": " + std::strerror(error));
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(out))
        throw std::runtime_error(contender.name + " failed");
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    try {
        tessagrab::testing::XvfbServer server({.width = screenWidth, .height = screenHeight, .depth = 24});
        paintDesktop(server.displayName(), TESSAGRAB_BENCH_SCREENSHOT);
        tessagrab::testing::SpawnEnvironment environment({"DISPLAY=" + server.displayName(), "WAYLAND_DISPLAY=",
                                                          "TESSAGRAB_BACKEND=x11"});
        const fs::path folder = fs::temp_directory_path() / ("tessagrab-tool-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);

        std::vector<Contender> contenders{
            {"tessagrab", {TESSAGRAB_TOOL_PATH, "{out}"}, {}},
            {"scrot", {"scrot", "--overwrite", "{out}"}, {}},
            {"maim", {"maim", "{out}"}, {}},
            {"import", {"import", "-window", "root", "{out}"}, {}},
        };
        for (int round = 0; round < rounds + 1; ++round)
            for (std::size_t i = 0; i < contenders.size(); ++i) {
                Contender& contender = contenders[(i + static_cast<std::size_t>(round)) % contenders.size()];
                const std::string out = (folder / (contender.name + ".png")).string();
                const double ms = runOnce(contender, out, environment);
                if (round > 0) // the first round only warms the caches
                    contender.milliseconds.push_back(ms);
                contender.fileBytes = fs::file_size(out);
            }
        fs::remove_all(folder);

        const double ours = median(contenders.front().milliseconds);
        const double oursBytes = static_cast<double>(contenders.front().fileBytes);
        std::printf("Desktop of %d x %d to a PNG file, whole processes, median of %d runs each:\n\n", screenWidth,
                    screenHeight, rounds);
        std::printf("%-10s %10s %22s %12s %22s\n", "program", "ms", "its time / tessagrab's", "file bytes",
                    "its size / tessagrab's");
        for (const Contender& contender : contenders)
            std::printf("%-10s %10.1f %22.2f %12ju %22.2f\n", contender.name.c_str(), median(contender.milliseconds),
                        median(contender.milliseconds) / ours, contender.fileBytes,
                        static_cast<double>(contender.fileBytes) / oursBytes);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessagrab-tool-bench: %s\n", error.what());
        return 1;
    }
}
