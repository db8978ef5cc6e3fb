#include "x11/ShmSegment.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

namespace tessagrab {

namespace {

using Pixmap = XidHolder<xcb_pixmap_t, xcb_free_pixmap>;
using Gc = XidHolder<xcb_gcontext_t, xcb_free_gc>;

// The proof's token: 64 random bits, read by the server as a 64 x 1 bitmap.
constexpr std::uint16_t tokenBits = 64;
using Token = std::array<std::uint8_t, tokenBits / 8>;

} // namespace

ShmSegment::~ShmSegment()
{
    if (kind == Kind::FileBacked)
        munmap(address, size);
    else
        shmdt(address);
}

std::unique_ptr<ShmSegment> ShmSegmentMaker::make(std::size_t bytes) const
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = (std::max<std::size_t>(bytes, 1) + page - 1) / page * page;
    return kind_ == ShmSegment::Kind::FileBacked ? makeFileBacked(size) : makeSystemV(size);
}

std::unique_ptr<ShmSegment> ShmSegmentMaker::makeFileBacked(std::size_t size) const
{
    const int fd = memfd_create("tessagrab-shm", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void* address = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0)
        address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    const xcb_shm_seg_t id = xcb_generate_id(connection_);
    // libxcb closes the descriptor once it has sent it; the mapping keeps the memory.
    const XcbError error = checkedError(connection_, xcb_shm_attach_fd_checked(connection_, id, fd, 0));
    if (error || xcb_connection_has_error(connection_)) {
        munmap(address, size);
        return nullptr;
    }
    return std::make_unique<ShmSegment>(XidHolder<xcb_shm_seg_t, xcb_shm_detach>(connection_, id), address, size,
                                        ShmSegment::Kind::FileBacked);
}

std::unique_ptr<ShmSegment> ShmSegmentMaker::makeSystemV(std::size_t size) const
{
    const int shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmid < 0)
        return nullptr;
    void* address = shmat(shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(shmid, IPC_RMID, nullptr);
        return nullptr;
    }
    const xcb_shm_seg_t id = xcb_generate_id(connection_);
    const XcbError error =
        checkedError(connection_, xcb_shm_attach_checked(connection_, id, static_cast<std::uint32_t>(shmid), 0));
    // Removed at once, attached or not: the mappings keep the memory, and
    // nothing is left behind when the process ends.
    shmctl(shmid, IPC_RMID, nullptr);
    if (error || xcb_connection_has_error(connection_)) {
        shmdt(address);
        return nullptr;
    }
    auto segment = std::make_unique<ShmSegment>(XidHolder<xcb_shm_seg_t, xcb_shm_detach>(connection_, id), address,
                                                size, ShmSegment::Kind::SystemV);
    if (!reachesOurMemory(id, address))
        return nullptr;
    return segment;
}

bool ShmSegmentMaker::reachesOurMemory(xcb_shm_seg_t id, void* address) const
{
    // The server only reads the segment here (ShmPutImage into a pixmap of
    // ours, read back with a plain GetImage): a segment that turns out to be
    // someone else's is left as it was.
    Token token;
    std::random_device random;
    for (auto& byte : token)
        byte = static_cast<std::uint8_t>(random());
    std::memcpy(address, token.data(), token.size());

    const xcb_pixmap_t pixmapId = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, 1, pixmapId, root_, tokenBits, 1);
    const Pixmap pixmap(connection_, pixmapId);
    const xcb_gcontext_t gcId = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gcId, pixmapId, 0, nullptr);
    const Gc gc(connection_, gcId);

    const auto put = xcb_shm_put_image_checked(connection_, pixmapId, gcId, tokenBits, 1, 0, 0, tokenBits, 1, 0, 0,
                                               1, XCB_IMAGE_FORMAT_XY_PIXMAP, 0, id, 0);
    const auto get = xcb_get_image(connection_, XCB_IMAGE_FORMAT_XY_PIXMAP, pixmapId, 0, 0, tokenBits, 1, 1);
    XcbError error;
    const auto image = takeReply(xcb_get_image_reply, connection_, get, error);
    if (checkedError(connection_, put) || !image)
        return false;
    return xcb_get_image_data_length(image.get()) >= static_cast<int>(token.size()) &&
           std::memcmp(xcb_get_image_data(image.get()), token.data(), token.size()) == 0;
}

} // namespace tessagrab
