#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tessagrab::testing {

class SwaySession;

// The desktop portal on a private session bus, for a sway session: the bus,
// pipewire (xdg-desktop-portal-wlr will not start without it), the wlroots
// backend that takes screenshots, the GTK one (without an Access backend
// the portal offers no Screenshot), and the portal itself. All of it stops,
// and the bus's folder goes, with the object.
class PortalChain {
public:
    // `withPortal` false: the bus alone, where no portal answers.
    explicit PortalChain(const SwaySession& session, bool withPortal = true);
    ~PortalChain();
    PortalChain(const PortalChain&) = delete;
    PortalChain& operator=(const PortalChain&) = delete;

    const std::string& busAddress() const { return busAddress_; }
    // Sets DBUS_SESSION_BUS_ADDRESS of this process to the bus.
    void exportBus() const;

private:
    pid_t start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
    void waitForScreenshot();
    void stop();

    std::string folder_;
    std::string busAddress_;
    std::vector<std::string> environment_;
    pid_t group_ = -1;
    std::vector<pid_t> processes_;
};

} // namespace tessagrab::testing
