/*
 * Saves a picture by encoding it in memory and then writing the bytes in one go. Encoding finishes
 * before the file is opened, so a failed encoding leaves an existing file untouched.
 */
#include <tessagrab/CaptureError.h>
#include <tessagrab/Picture.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tessagrab {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void writeFile(const char* call, const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw CaptureError(call, "cannot write " + path + ": " + std::strerror(errno));
    // On a short write the file stays with the unique_ptr, which closes it when the exception
    // leaves; otherwise release() prevents a second close.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // Closing flushes: its failure is a failed write too.
    if (!written || std::fclose(file.release()) != 0)
        throw CaptureError(call, "cannot write " + path + ": " + std::strerror(errno));
}

} // namespace

void Picture::savePng(const std::string& path) const
{
    writeFile("savePng", path, encodePng());
}

void Picture::saveBmp(const std::string& path) const
{
    writeFile("saveBmp", path, encodeBmp());
}

} // namespace tessagrab
