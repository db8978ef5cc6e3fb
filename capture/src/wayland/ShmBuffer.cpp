#include "wayland/ShmBuffer.h"

#include "core/CaptureFailure.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace tessagrab {

ShmMapping::ShmMapping(std::size_t bytes) : size_(bytes)
{
    fd_ = memfd_create("tessagrab-capture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd_ < 0)
        throw CaptureFailure(std::string("cannot make memory for the compositor's pixels: ") + std::strerror(errno));
    if (ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
        const int error = errno;
        close(fd_);
        throw CaptureFailure("cannot make " + std::to_string(bytes) + " bytes for the compositor's pixels: "
                             + std::strerror(error));
    }
    // The compositor may not shrink it under our mapping.
    fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK);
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

ShmBuffer::~ShmBuffer()
{
    wl_buffer_destroy(buffer_);
}

} // namespace tessagrab
