#pragma once

#include <tessagrab/Picture.h>

#include <cstddef>
#include <cstdint>

struct wl_buffer;
struct wl_shm;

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
    ShmBuffer(wl_shm* shm, int width, int height, int stride, std::uint32_t format);
    ~ShmBuffer();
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

} // namespace tessagrab
