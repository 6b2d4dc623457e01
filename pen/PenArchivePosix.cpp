/*
 * Appends text to an archive file so that it survives a crash, and reads ranges of it back, using
 * POSIX descriptors and `flock`. `AppendDurably` opens the file for appending and reading and
 * takes an exclusive lock. It then hands a `DescriptorTarget` to `AppendWhole`, and syncs the
 * folder when the file is new. `ReadArchiveFrom` takes a shared lock, so it waits out any append
 * in progress and sees only whole appends. `FileLock` holds an exclusive lock on a file for the
 * object's lifetime, and closing the descriptor releases every one of these locks.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "LockedAppend.h"
#include "PenArchive.h"
#include "Utf.h"

namespace {

// Closes the descriptor however the append ends.
struct Descriptor {
    // A negative value means there is nothing to close, so a failed `open` can be wrapped as well.
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

std::string ErrorText(int error) {
    return std::strerror(error);
}

// A new file's name is durable only once its folder is.
void SyncFolder(const std::filesystem::path& folder) {
    // `O_DIRECTORY` makes the open fail on anything but a folder; a folder that cannot be opened
    // is simply not synced and no error is reported.
    Descriptor dir{open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) fsync(dir.fd);
}

// The locked archive file, by its descriptor.
class DescriptorTarget : public AppendTarget {
  public:
    explicit DescriptorTarget(int fd) : fd_(fd) {}
    // Takes the size from `fstat` on the locked descriptor, so it includes every append that
    // finished before the lock was taken.
    bool Size(std::uint64_t& size) override {
        struct stat st {};
        if (fstat(fd_, &st) != 0) return Fail(errno);
        size = static_cast<std::uint64_t>(st.st_size);
        return true;
    }
    // `pread` leaves the file offset alone, so reading never moves where the appends go. A read
    // interrupted by a signal is retried, and reaching end of file before `size` bytes is reported
    // as `EIO`.
    bool ReadAt(std::uint64_t offset, char* data, std::size_t size) override {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = pread(fd_, data + done, size - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Fail(n < 0 ? errno : EIO);
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // With `O_APPEND` each `write` lands at the current end, and a short write goes on with the
    // rest.
    bool Append(const std::string& data) override {
        for (std::size_t done = 0; done < data.size();) {
            const ssize_t n = write(fd_, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Fail(n < 0 ? errno : EIO);
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // `Fail` returns false, so the `||` yields false while recording `errno` for `Error`.
    bool Flush() override { return fsync(fd_) == 0 || Fail(errno); }
    bool Truncate(std::uint64_t size) override {
        return ftruncate(fd_, off_t(size)) == 0 || Fail(errno);
    }
    std::string Error() override { return ErrorText(error_); }

  private:
    // Stores the error and returns false, so each failure path is a single `return Fail(...)`.
    bool Fail(int error) {
        error_ = error;
        return false;
    }
    int fd_;
    int error_ = 0;
};

}  // namespace

// `XDG_DATA_HOME` wins when set and non-empty; otherwise `HOME`/.local/share is used, falling back
// to the working folder when `HOME` is unset. For example, `HOME`=/home/u gives
// /home/u/.local/share/stylorix/archive.
std::string DefaultArchiveFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (data && *data) {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : ".") / ".local" / "share";
    }
    return (base / "stylorix" / "archive").string();
}

// `tm_year` counts from 1900 and `tm_mon` from 0, so a `tm_mon` of 0 becomes month 1.
ArchiveTime LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

std::string AppendDurably(const std::string& path, const std::string& content, bool makeFolders) {
    const std::filesystem::path file = platform::Utf8Path(path);
    std::error_code ec;
    if (makeFolders) std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return ec.message();

    // Checked before the `open`, which creates the file, so that a new file's folder entry is
    // synced below.
    const bool existed = std::filesystem::exists(file, ec);
    // Read too: the last byte says whether the last line was cut off.
    Descriptor out{open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666)};
    if (out.fd < 0) return ErrorText(errno);
    // Held until the descriptor closes; another program appending waits.
    while (flock(out.fd, LOCK_EX) != 0)
        if (errno != EINTR) return ErrorText(errno);
    DescriptorTarget target(out.fd);
    const std::string failed = AppendWhole(target, content);
    if (!failed.empty()) return failed;
    // Only a newly created name needs its folder synced; an existing file's data was already
    // flushed through the descriptor.
    if (!existed) SyncFolder(file.parent_path());
    // An empty string means success, the same as from `AppendWhole`.
    return {};
}

// A missing file is no error: it returns empty data and a size of 0.
std::string ReadArchiveFrom(const std::string& path, std::uint64_t offset, std::size_t maxBytes,
                            std::string& data, std::uint64_t& size) {
    data.clear();
    size = 0;
    Descriptor in{open(platform::Utf8Path(path).c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return errno == ENOENT ? std::string() : ErrorText(errno);
    // An append holds the lock exclusively until its lines are whole.
    while (flock(in.fd, LOCK_SH) != 0)
        if (errno != EINTR) return ErrorText(errno);
    DescriptorTarget target(in.fd);
    if (!target.Size(size)) return target.Error();
    // An offset at or past the end yields no data, but `size` is still set to the current size.
    if (offset >= size) return {};
    // At most `maxBytes` bytes: for example, size 1000, offset 900 and `maxBytes` 4096 read 100
    // bytes.
    data.resize(std::size_t(std::min<std::uint64_t>(size - offset, maxBytes)));
    if (!target.ReadAt(offset, data.data(), data.size())) {
        data.clear();
        return target.Error();
    }
    return {};
}

// Blocks until the exclusive lock is granted, retrying after signals. On failure `error_` holds
// the message and `handle_` is never set, so the destructor closes nothing.
FileLock::FileLock(const std::string& path) {
    const int fd = open(platform::Utf8Path(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error_ = ErrorText(errno);
        return;
    }
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error_ = ErrorText(errno);
        close(fd);
        return;
    }
    handle_ = fd;
}

// Closing the descriptor releases the `flock`.
FileLock::~FileLock() {
    if (handle_ >= 0) close(int(handle_));
}
