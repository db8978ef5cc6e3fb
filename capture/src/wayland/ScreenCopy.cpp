#include "wayland/ScreenCopy.h"

#include "core/CaptureFailure.h"
#include "wayland/FrameOrientation.h"
#include "wayland/WaylandConnection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tessagrab {

namespace {

// One output's share of the area, copied by the compositor.
struct Piece {
    std::string outputName;  // the output may go away while the copy is on its way
    Rect layoutPart;  // in layout coordinates
    Rect asked;       // what the frame holds, in layout coordinates: layoutPart or more
    std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;  // the output's, when asked
    ProxyHolder<zwlr_screencopy_frame_v1> frame{nullptr, zwlr_screencopy_frame_v1_destroy};
    std::optional<ShmBuffer> buffer;
    ShmPool* pool = nullptr;
    // What the frame asked for (a wl_shm buffer); copied once all is told.
    std::uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    bool offered = false;
    bool copyRequested = false;
    bool yInverted = false;
    bool ready = false;
    bool failed = false;
};

bool finished(const Piece& piece) { return piece.ready || piece.failed; }

void requestCopy(Piece& piece)
{
    if (piece.copyRequested || !piece.offered)
        return;
    piece.copyRequested = true;
    piece.buffer.emplace(piece.pool->buffer(piece.width, piece.height, piece.stride, piece.format));
    zwlr_screencopy_frame_v1_copy(piece.frame.get(), piece.buffer->buffer());
}

const zwlr_screencopy_frame_v1_listener frameListener{
    .buffer = [](void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t format, std::uint32_t width,
                 std::uint32_t height, std::uint32_t stride) {
        auto& piece = *static_cast<Piece*>(data);
        if (piece.offered)
            return;
        piece.offered = true;
        piece.format = format;
        piece.width = static_cast<int>(width);
        piece.height = static_cast<int>(height);
        piece.stride = static_cast<int>(stride);
        // Before version 3 nothing else comes: copy at once.
        if (zwlr_screencopy_frame_v1_get_version(frame) < 3)
            requestCopy(piece);
    },
    .flags = [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
        static_cast<Piece*>(data)->yInverted = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    },
    .ready = [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
        static_cast<Piece*>(data)->ready = true;
    },
    .failed = [](void* data, zwlr_screencopy_frame_v1*) { static_cast<Piece*>(data)->failed = true; },
    .damage = [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .linux_dmabuf = [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .buffer_done = [](void* data, zwlr_screencopy_frame_v1*) {
        auto& piece = *static_cast<Piece*>(data);
        if (!piece.offered)
            piece.failed = true;  // no shared-memory format on offer
        else
            requestCopy(piece);
    },
};

// Where each colour sits in a 32-bit pixel of the compositor's format.
enum class Order { Argb, Abgr };

Order orderOf(std::uint32_t format)
{
    switch (format) {
    case WL_SHM_FORMAT_ARGB8888:
    case WL_SHM_FORMAT_XRGB8888:
        return Order::Argb;
    case WL_SHM_FORMAT_ABGR8888:
    case WL_SHM_FORMAT_XBGR8888:
        return Order::Abgr;
    default:
        throw CaptureFailure("the compositor copies the screen in a pixel format this program does not read (0x"
                             + [format] {
                                   char text[9];
                                   std::snprintf(text, sizeof text, "%08x", format);
                                   return std::string(text);
                               }()
                             + ")");
    }
}

inline std::uint32_t opaque(std::uint32_t pixel, Order order)
{
    if (order == Order::Abgr)
        pixel = (pixel & 0x0000ff00u) | ((pixel & 0x00ff0000u) >> 16) | ((pixel & 0x000000ffu) << 16);
    return pixel | 0xff000000u;
}

// The part of a frame that goes into the picture: `width` x `height` pixels
// from (left, top) of the frame's picture as the user sees it, enlarged by
// the nearest pixel to `frameWidth` x `frameHeight`.
struct Cut {
    int left = 0, top = 0, width = 0, height = 0;
    int frameWidth = 0, frameHeight = 0;
};

// Copies that part of `buffer` to `target`, as the output shows it.
void blit(const ShmBuffer& buffer, std::int32_t transform, bool yInverted, std::uint32_t* target,
          int targetStridePixels, const Cut& cut)
{
    const int width = cut.width, height = cut.height;
    const Order order = orderOf(buffer.format());
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(buffer.mapping()->data());
    // The buffer's size as the user sees it.
    const int seenWidth = isQuarterTurn(transform) ? buffer.height() : buffer.width();
    const int seenHeight = isQuarterTurn(transform) ? buffer.width() : buffer.height();
    const auto nearest = [](int at, int size, int seenSize) {
        return std::min(seenSize - 1, static_cast<int>(std::int64_t(at) * seenSize / size));
    };
    if (transform == WL_OUTPUT_TRANSFORM_NORMAL && !yInverted && seenWidth == width && seenHeight == height
        && cut.frameWidth == width && cut.frameHeight == height) {
        for (int y = 0; y < height; ++y) {
            const std::uint32_t* from = pixels + static_cast<std::ptrdiff_t>(y) * (buffer.stride() / 4);
            std::uint32_t* to = target + static_cast<std::ptrdiff_t>(y) * targetStridePixels;
            for (int x = 0; x < width; ++x)
                to[x] = opaque(from[x], order);
        }
        return;
    }
    const FrameWalk walk = walkFrame(buffer.width(), buffer.height(), buffer.stride() / 4, transform, yInverted);
    std::vector<std::ptrdiff_t> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[static_cast<std::size_t>(x)] = nearest(cut.left + x, cut.frameWidth, seenWidth) * walk.stepX;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* from
            = pixels + walk.origin + nearest(cut.top + y, cut.frameHeight, seenHeight) * walk.stepY;
        std::uint32_t* to = target + static_cast<std::ptrdiff_t>(y) * targetStridePixels;
        for (int x = 0; x < width; ++x)
            to[x] = opaque(from[columns[static_cast<std::size_t>(x)]], order);
    }
}

std::int64_t scaled(std::int64_t value, double scale)
{
    return std::llround(static_cast<double>(value) * scale);
}

} // namespace

ScreenCopy::ScreenCopy(WaylandConnection& connection) : connection_(connection), pool_(connection.shm()) {}

double ScreenCopy::layoutScale() const
{
    double scale = 1;
    for (const auto& output : connection_.outputs())
        scale = std::max(scale, output->bufferScale());
    return scale;
}

Picture ScreenCopy::capture(const Rect& area, bool pointer)
{
    const double scale = layoutScale();
    std::vector<std::unique_ptr<Piece>> pieces;
    for (const auto& output : connection_.outputs()) {
        const Rect part = intersect(area, output->logical);
        if (part.isEmpty())
            continue;
        auto piece = std::make_unique<Piece>();
        piece->outputName = output->name;
        piece->layoutPart = part;
        piece->transform = output->transform;
        piece->pool = &pool_;
        // wlroots 0.15 finds a region of an output turned by 90 or 270
        // degrees at the opposite place (it turns the region the wrong way
        // round): there the whole output is copied and cut here.
        const bool wholeOutput = piece->transform == WL_OUTPUT_TRANSFORM_90
                                 || piece->transform == WL_OUTPUT_TRANSFORM_270;
        piece->asked = wholeOutput ? output->logical : part;
        const Rect& asked = piece->asked;
        piece->frame.reset(zwlr_screencopy_manager_v1_capture_output_region(
            connection_.screencopy(), pointer ? 1 : 0, output->output.get(),
            static_cast<std::int32_t>(asked.x - output->logical.x),
            static_cast<std::int32_t>(asked.y - output->logical.y), static_cast<std::int32_t>(asked.width),
            static_cast<std::int32_t>(asked.height)));
        zwlr_screencopy_frame_v1_add_listener(piece->frame.get(), &frameListener, piece.get());
        pieces.push_back(std::move(piece));
    }
    wl_display_flush(connection_.display());
    connection_.dispatchUntil(
        [&] { return std::all_of(pieces.begin(), pieces.end(), [](const auto& piece) { return finished(*piece); }); });
    for (const auto& piece : pieces)
        if (piece->failed)
            throw CaptureFailure("the compositor did not copy output " + piece->outputName);

    const auto width = static_cast<int>(scaled(area.width, scale));
    const auto height = static_cast<int>(scaled(area.height, scale));

    // One output's pixels at their own size, in a format with red, green
    // and blue where a picture has them: the picture keeps the compositor's
    // memory untouched, its fourth byte undefined, as XRGB32 says.
    if (pieces.size() == 1 && pieces.front()->layoutPart == area && pieces.front()->buffer->width() == width
        && pieces.front()->buffer->height() == height && !pieces.front()->yInverted
        && pieces.front()->transform == WL_OUTPUT_TRANSFORM_NORMAL) {
        const ShmBuffer& buffer = *pieces.front()->buffer;
        const auto* start = reinterpret_cast<const std::uint32_t*>(buffer.mapping()->data());
        if (orderOf(buffer.format()) == Order::Argb)
            return Picture(width, height, buffer.stride(), start, buffer.mapping(), PixelFormat::XRGB32);
        // The other order is swapped in place, once.
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(buffer.mapping()->data()
                                                         + static_cast<std::size_t>(y) * buffer.stride());
            for (int x = 0; x < width; ++x)
                row[x] = opaque(row[x], Order::Abgr);
        }
        return Picture(width, height, buffer.stride(), start, buffer.mapping());
    }

    struct Pixels final : Picture::Storage {
        std::vector<std::uint32_t> data;
    };
    auto pixels = std::make_shared<Pixels>();
    pixels->data.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xff000000u);
    for (const auto& piece : pieces) {
        const Rect& part = piece->layoutPart;
        const std::int64_t left = scaled(part.x - area.x, scale);
        const std::int64_t top = scaled(part.y - area.y, scale);
        const int partWidth = static_cast<int>(std::min<std::int64_t>(scaled(part.right() - area.x, scale), width) - left);
        const int partHeight = static_cast<int>(std::min<std::int64_t>(scaled(part.bottom() - area.y, scale), height) - top);
        if (partWidth <= 0 || partHeight <= 0)
            continue;
        Cut cut{0, 0, partWidth, partHeight, partWidth, partHeight};
        if (piece->asked != part) {
            cut.left = static_cast<int>(scaled(part.x - piece->asked.x, scale));
            cut.top = static_cast<int>(scaled(part.y - piece->asked.y, scale));
            cut.frameWidth = static_cast<int>(scaled(piece->asked.width, scale));
            cut.frameHeight = static_cast<int>(scaled(piece->asked.height, scale));
        }
        blit(*piece->buffer, piece->transform, piece->yInverted, pixels->data.data() + top * width + left, width, cut);
    }
    const std::uint32_t* start = pixels->data.data();
    return Picture(width, height, width * 4, start, std::move(pixels));
}

} // namespace tessagrab
