#pragma once

#include <memory>

namespace tessagrab {

// A Wayland protocol object of ours, destroyed (or released) by the request
// its protocol names for that, given where it is made:
// ProxyHolder<wl_shm> shm{nullptr, wl_shm_destroy}.
template <typename Proxy>
using ProxyHolder = std::unique_ptr<Proxy, void (*)(Proxy*)>;

} // namespace tessagrab
