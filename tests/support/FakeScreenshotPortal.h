#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

struct sd_bus;

namespace tessagrab::testing {

// A stand-in for the desktop portal's Screenshot on a private bus, served
// from a thread of its own: it answers every request with `code` (0 done,
// 1 cancelled, 2 failed) and, when done, the file URI `uri`.
class FakeScreenshotPortal {
public:
    FakeScreenshotPortal(const std::string& busAddress, std::uint32_t code, std::string uri = {});
    ~FakeScreenshotPortal();
    FakeScreenshotPortal(const FakeScreenshotPortal&) = delete;
    FakeScreenshotPortal& operator=(const FakeScreenshotPortal&) = delete;

    int requests() const { return requests_; }
    // Whether the last request asked to let the user mark the area.
    bool interactive() const { return interactive_; }

    // Called by the bus; public for its C callback.
    int answer(void* message);

private:
    void serve();

    std::uint32_t code_;
    std::string uri_;
    sd_bus* bus_ = nullptr;
    int wake_[2] = {-1, -1};
    std::atomic<int> requests_{0};
    std::atomic<bool> interactive_{false};
    std::thread thread_;
};

} // namespace tessagrab::testing
