/*
 * Backs the compositor's pixel buffers with shared memory and recycles that memory between
 * captures. A mapping is a memfd mapped here; a buffer wraps one as a wl_buffer and shares its
 * ownership, so the pixels outlast the buffer when someone else still holds the mapping. The pool
 * reads the shared pointer's use count to tell which mappings are free.
 */
#include "wayland/ShmBuffer.h"

#include "core/CaptureFailure.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace tessagrab {

ShmMapping::ShmMapping(std::size_t bytes) : size_(bytes)
{
    // Without MFD_ALLOW_SEALING the memfd would refuse the seal added below.
    fd_ = memfd_create("tessagrab-capture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd_ < 0)
        throw CaptureFailure(std::string("cannot make memory for the compositor's pixels: ") + std::strerror(errno));
    if (ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
        // close() may overwrite errno, so it is saved first. The destructor does not run when a
        // constructor throws, hence the close by hand.
        const int error = errno;
        close(fd_);
        throw CaptureFailure("cannot make " + std::to_string(bytes) + " bytes for the compositor's pixels: "
                             + std::strerror(error));
    }
    // The compositor may not shrink it under our mapping.
    fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK);
    // MAP_SHARED makes what the compositor writes through the descriptor visible here.
    data_ = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (data_ == MAP_FAILED) {
        const int error = errno;
        close(fd_);
        throw CaptureFailure(std::string("cannot map the compositor's pixels: ") + std::strerror(error));
    }
}

ShmMapping::~ShmMapping()
{
    munmap(data_, size_);
    close(fd_);
}

ShmBuffer::ShmBuffer(wl_shm* shm, int width, int height, int stride, std::uint32_t format)
    : mapping_(std::make_shared<ShmMapping>(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height))),
      width_(width), height_(height), stride_(stride), format_(format)
{
    wl_shm_pool* pool = wl_shm_create_pool(shm, mapping_->fd(), static_cast<std::int32_t>(mapping_->size()));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    // The buffer keeps what it needs of the pool.
    wl_shm_pool_destroy(pool);
}

ShmBuffer::ShmBuffer(wl_shm_pool* pool, std::shared_ptr<ShmMapping> mapping, int width, int height, int stride,
                     std::uint32_t format)
    : mapping_(std::move(mapping)), width_(width), height_(height), stride_(stride), format_(format)
{
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
}

ShmBuffer::ShmBuffer(ShmBuffer&& other) noexcept
    : mapping_(std::move(other.mapping_)), buffer_(other.buffer_), width_(other.width_), height_(other.height_),
      stride_(other.stride_), format_(other.format_)
{
    // Leaves the moved-from object nothing to destroy, so the wl_buffer is destroyed once.
    other.buffer_ = nullptr;
}

ShmBuffer::~ShmBuffer()
{
    if (buffer_)
        wl_buffer_destroy(buffer_);
}

} // namespace tessagrab

namespace tessagrab {

// Takes the first free mapping that is large enough, else makes a new one. A 1280 x 720 buffer
// with stride 5120 needs 3686400 bytes and fits at the start of a mapping made for 1920 x 1080.
ShmBuffer ShmPool::buffer(int width, int height, int stride, std::uint32_t format)
{
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    // Only the pool holds a free mapping; a picture's copy counts too.
    for (auto& entry : entries_)
        if (entry.mapping.use_count() == 1 && entry.mapping->size() >= bytes)
            return ShmBuffer(entry.pool.get(), entry.mapping, width, height, stride, format);
    auto mapping = std::make_shared<ShmMapping>(bytes);
    ProxyHolder<wl_shm_pool> pool{wl_shm_create_pool(shm_, mapping->fd(), static_cast<std::int32_t>(bytes)),
                                  wl_shm_pool_destroy};
    // Must come before the entry is stored, which moves the mapping and the pool away.
    ShmBuffer buffer(pool.get(), mapping, width, height, stride, format);
    // A free mapping found here was too small for this request, so it goes first; otherwise the
    // oldest entry does. Erasing gives up only the pool's share: a picture holding the mapping
    // keeps its pixels.
    if (entries_.size() >= keptMappings) {
        const auto free = std::find_if(entries_.begin(), entries_.end(),
                                       [](const Entry& entry) { return entry.mapping.use_count() == 1; });
        entries_.erase(free != entries_.end() ? free : entries_.begin());
    }
    entries_.push_back({std::move(mapping), std::move(pool)});
    return buffer;
}

} // namespace tessagrab
