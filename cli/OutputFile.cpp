/*
 * Names picture files, encodes pictures and writes the bytes with POSIX calls. Both writers encode
 * the whole picture in memory before they open a file, so an encoding error leaves an existing
 * file untouched. They then share writeFile, where the caller's extra open flag decides between
 * replacing a file and refusing one that exists; standard output skips it and goes straight to
 * writeAll.
 */
#include "OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace tessagrab::cli {

namespace {

std::vector<std::uint8_t> encode(const Picture& picture, FileFormat format)
{
    return format == FileFormat::Png ? picture.encodePng() : picture.encodeBmp();
}

const char* extension(FileFormat format)
{
    return format == FileFormat::Png ? ".png" : ".bmp";
}

std::runtime_error writeError(const std::string& file, int error)
{
    return std::runtime_error("cannot write " + (file == "-" ? std::string("to standard output") : "\"" + file + "\"") +
                              ": " + std::strerror(error));
}

// write() may take only part of the bytes, so the loop goes on from `done`: of 10 bytes with 4
// taken, the next call offers the 6 from offset 4.
void writeAll(int fd, const std::vector<std::uint8_t>& bytes, const std::string& file)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal came before any byte was taken; the same bytes are offered again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw writeError(file, errno);
        done += static_cast<std::size_t>(n);
    }
}

// A file descriptor closed on every path; close() is checked where it counts.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return fd_; }
    // Closes it, for the error that a full disk may only report here.
    int close()
    {
        const int result = ::close(fd_);
        // Keeps the destructor from closing the number again, which another open() may have been
        // given by then.
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// False when `flags` has O_EXCL and the file exists.
bool writeFile(const std::vector<std::uint8_t>& bytes, const std::string& file, int flags)
{
    // The umask takes its bits off 0666: with 022 a new file gets 0644.
    FileHandle out(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666));
    if (out.get() < 0 && errno == EEXIST && (flags & O_EXCL))
        return false;
    if (out.get() < 0)
        throw writeError(file, errno);
    try {
        writeAll(out.get(), bytes, file);
    } catch (...) {
        ::unlink(file.c_str()); // no half-written picture left behind
        throw;
    }
    if (out.close() != 0) {
        // Kept at once, because unlink() may overwrite errno.
        const int error = errno;
        ::unlink(file.c_str());
        throw writeError(file, error);
    }
    return true;
}

} // namespace

std::string defaultFileName(std::chrono::system_clock::time_point when, int width, int height, FileFormat format)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    // The stamp has 17 characters, so it fits with its terminator.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    return std::string(stamp) + "_" + std::to_string(width) + "x" + std::to_string(height) + "_tessagrab" +
           extension(format);
}

void writePicture(const Picture& picture, FileFormat format, const std::string& file)
{
    if (file != "-") {
        // Without O_EXCL the result can't be false: failures throw.
        writeFile(encode(picture, format), file, O_TRUNC);
        return;
    }
    if (::isatty(STDOUT_FILENO))
        throw std::runtime_error("standard output is a terminal: redirect it to a file or a pipe");
    writeAll(STDOUT_FILENO, encode(picture, format), file);
}

std::string writePictureToNewFile(const Picture& picture, FileFormat format, const std::string& name)
{
    const std::vector<std::uint8_t> bytes = encode(picture, format);
    const auto dot = name.rfind('.');
    // "shot.png" splits into "shot" and ".png", giving "shot_001.png"; without a dot the stem is
    // the whole name and the suffix is empty.
    const std::string stem = name.substr(0, dot), suffix = dot == std::string::npos ? "" : name.substr(dot);
    for (int n = 0; n <= 999; ++n) {
        char number[8] = "";
        if (n > 0)
            std::snprintf(number, sizeof number, "_%03d", n);
        const std::string candidate = n == 0 ? name : stem + number + suffix;
        // O_EXCL checks and creates in one step, so two runs at the same moment can't both take
        // one name.
        if (writeFile(bytes, candidate, O_EXCL))
            return candidate;
    }
    throw std::runtime_error("cannot write \"" + name + "\": it and the names _001 to _999 after it are taken");
}

} // namespace tessagrab::cli
