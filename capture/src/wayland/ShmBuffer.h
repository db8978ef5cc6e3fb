#pragma once

#include <tessagrab/Picture.h>

#include "wayland/WaylandHandles.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace tessagrab {

// Memory that the compositor writes pixels into: an anonymous file (memfd),
// mapped here. A picture may keep it as its storage, on any thread, after
// the connection it was made for has gone.
class ShmMapping final : public Picture::Storage {
public:
    // Throws CaptureFailure when the memory cannot be had.
    explicit ShmMapping(std::size_t bytes);
    ~ShmMapping() override;
    ShmMapping(const ShmMapping&) = delete;
    ShmMapping& operator=(const ShmMapping&) = delete;

    int fd() const { return fd_; }
    std::uint8_t* data() const { return static_cast<std::uint8_t*>(data_); }
    std::size_t size() const { return size_; }

private:
    int fd_ = -1;
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

// A wl_buffer over a mapping, as a screen-copy frame asks for it. The buffer
// goes with this object; the mapping lives on in whoever shares it.
class ShmBuffer {
public:
    // On memory of its own.
    ShmBuffer(wl_shm* shm, int width, int height, int stride, std::uint32_t format);
    // At the start of `mapping`, which `pool` shares with the compositor.
    ShmBuffer(wl_shm_pool* pool, std::shared_ptr<ShmMapping> mapping, int width, int height, int stride,
              std::uint32_t format);
    ~ShmBuffer();
    ShmBuffer(ShmBuffer&& other) noexcept;
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* buffer() const { return buffer_; }
    const std::shared_ptr<ShmMapping>& mapping() const { return mapping_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    std::uint32_t format() const { return format_; }

private:
    std::shared_ptr<ShmMapping> mapping_;
    wl_buffer* buffer_ = nullptr;
    int width_;
    int height_;
    int stride_;
    std::uint32_t format_;
};

// Memory shared with the compositor once and used again for the next
// captures while no picture holds it, so that neither side touches fresh
// pages each time. A mapping a picture keeps stays with the picture.
class ShmPool {
public:
    explicit ShmPool(wl_shm* shm) : shm_(shm) {}
    ShmPool(const ShmPool&) = delete;
    ShmPool& operator=(const ShmPool&) = delete;

    ShmBuffer buffer(int width, int height, int stride, std::uint32_t format);

    // Mappings kept for reuse.
    static constexpr std::size_t keptMappings = 3;

private:
    struct Entry {
        std::shared_ptr<ShmMapping> mapping;
        ProxyHolder<wl_shm_pool> pool;
    };
    wl_shm* shm_;
    std::vector<Entry> entries_;
};

} // namespace tessagrab
