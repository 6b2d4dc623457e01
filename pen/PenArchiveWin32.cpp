/*
 * The Windows form of the archive functions, with handles and `LockFileEx`. Instead of locking the
 * whole file, every caller locks the same single byte at a fixed far offset. Appends take that
 * byte exclusively, reads take it shared, and `FileLock` takes it exclusively. `AppendDurably` and
 * `ReadArchiveFrom` unlock it explicitly before their handle closes, while `FileLock` releases it
 * by closing the handle. `HandleTarget` gives `AppendWhole` positioned reads, writes at the end,
 * flushes and truncation on one open handle.
 */
#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "HandlesWin32.h"
#include "LateLibraryWin32.h"
#include "LockedAppend.h"
#include "PenArchive.h"
#include "TextWin32.h"

namespace {

// The lock is one byte far beyond any archive's end: it keeps appending
// programs apart without keeping anyone from reading the file meanwhile.
constexpr DWORD kLockHigh = 0x7FFFFFFF;
// Together with `kLockHigh` this forms the 64-bit offset of the locked byte.
constexpr DWORD kLockLow = 0xFFFFFFFE;

// Each lock call gets a fresh `OVERLAPPED`, and the one passed to `LockFileEx` is the one passed
// to `UnlockFileEx`, so both name the same byte.
OVERLAPPED LockPlace() {
    OVERLAPPED place{};
    place.Offset = kLockLow;
    place.OffsetHigh = kLockHigh;
    return place;
}

// Uses `LOCALAPPDATA` when it fits the buffer. A return value of at least the buffer size means it
// did not fit, and the shell's known-folder lookup, loaded on demand, is used instead. The result
// is an empty path when neither is available.
std::filesystem::path LocalAppData() {
    wchar_t value[MAX_PATH * 4];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", value, DWORD(std::size(value)));
    if (n > 0 && n < std::size(value)) return std::filesystem::path(value);
    using platform::LateEntry, platform::LateLibrary;
    auto* find =
        LateEntry<LateLibrary::Shell32, decltype(SHGetKnownFolderPath)>("SHGetKnownFolderPath");
    auto* release = LateEntry<LateLibrary::Ole32, decltype(CoTaskMemFree)>("CoTaskMemFree");
    if (!find || !release) return {};
    wchar_t* known = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(find(FOLDERID_LocalAppData, 0, nullptr, &known))) folder = known;
    // The string from the lookup is released whether or not the lookup succeeded.
    release(known);
    return folder;
}

// The locked archive file, by its handle.
class HandleTarget : public AppendTarget {
  public:
    explicit HandleTarget(HANDLE file) : file_(file) {}
    bool Size(std::uint64_t& size) override {
        LARGE_INTEGER n{};
        if (!GetFileSizeEx(file_, &n)) return Fail();
        size = std::uint64_t(n.QuadPart);
        return true;
    }
    // Each chunk carries its own offset in an `OVERLAPPED`, and chunks are at most 1 << 30 bytes
    // so the count fits a `DWORD`. A read of zero bytes means the file ended early.
    bool ReadAt(std::uint64_t offset, char* data, std::size_t size) override {
        for (std::size_t done = 0; done < size;) {
            OVERLAPPED at{};
            at.Offset = DWORD(offset + done);
            at.OffsetHigh = DWORD((offset + done) >> 32);
            const DWORD chunk = DWORD(std::min<std::size_t>(size - done, 1u << 30));
            DWORD read = 0;
            if (!ReadFile(file_, data + done, chunk, &read, &at)) return Fail();
            if (read == 0) return Fail(ERROR_HANDLE_EOF);
            done += read;
        }
        return true;
    }
    bool Append(const std::string& data) override {
        // The handle is not in append mode, so it moves to the end first; the exclusive lock keeps
        // other appenders out between this seek and the writes.
        if (!SetFilePointerEx(file_, LARGE_INTEGER{}, nullptr, FILE_END)) return Fail();
        for (std::size_t done = 0; done < data.size();) {
            const DWORD chunk = DWORD(std::min<std::size_t>(data.size() - done, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file_, data.data() + done, chunk, &written, nullptr)) return Fail();
            if (written == 0) return Fail(ERROR_WRITE_FAULT);
            done += written;
        }
        return true;
    }
    bool Flush() override { return FlushFileBuffers(file_) || Fail(); }
    bool Truncate(std::uint64_t size) override {
        LARGE_INTEGER at{};
        at.QuadPart = LONGLONG(size);
        // Truncation moves the file pointer to `size` and cuts the file there.
        return (SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) && SetEndOfFile(file_)) || Fail();
    }
    std::string Error() override { return platform::SystemMessage(error_); }

  private:
    // The default argument is evaluated at each call, so it captures the failed call's last error.
    bool Fail(DWORD error = GetLastError()) {
        // A zero error code becomes `ERROR_WRITE_FAULT`, so `Error` never reports success for a
        // failure.
        error_ = error ? error : ERROR_WRITE_FAULT;
        return false;
    }
    HANDLE file_;
    DWORD error_ = 0;
};

}  // namespace

std::string DefaultArchiveFolder() {
    // If `LocalAppData` comes back empty, this is the relative path Stylorix/Archiv.
    return platform::PathUtf8(LocalAppData() / L"Stylorix" / L"Archiv");
}

// `SYSTEMTIME` already holds the full year and a month counted from 1.
ArchiveTime LocalTimeNow() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// `OPEN_ALWAYS` creates a missing file, and the share flags let readers and other appenders open
// it while it is held.
std::string AppendDurably(const std::string& path, const std::string& content, bool makeFolders) {
    const std::filesystem::path file = platform::Utf8Path(path);
    std::error_code ec;
    if (makeFolders) std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return ec.message();

    // Read too: the last byte says whether the last line was cut off.
    platform::OwnedFile out(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return platform::SystemMessage(GetLastError());
    OVERLAPPED lock = LockPlace();
    if (!LockFileEx(out.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lock))
        return platform::SystemMessage(GetLastError());
    HandleTarget target(out.Get());
    const std::string failed = AppendWhole(target, content);
    // The byte is unlocked before `out` closes the handle, for success and failure alike.
    UnlockFileEx(out.Get(), 0, 1, 0, &lock);
    return failed;
}

// A missing file gives empty data and a size of 0 without an error.
std::string ReadArchiveFrom(const std::string& path, std::uint64_t offset, std::size_t maxBytes,
                            std::string& data, std::uint64_t& size) {
    data.clear();
    size = 0;
    platform::OwnedFile in(CreateFileW(platform::Utf8Path(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? std::string() : platform::SystemMessage(error);
    }
    // An append holds the lock exclusively until its lines are whole.
    OVERLAPPED lock = LockPlace();
    // Flags of 0 ask for a shared lock, which waits while an append holds the byte exclusively.
    if (!LockFileEx(in.Get(), 0, 0, 1, 0, &lock)) return platform::SystemMessage(GetLastError());
    HandleTarget target(in.Get());
    // Errors are collected instead of returned at once, so the unlock below runs on every path
    // after the lock.
    std::string failed;
    if (!target.Size(size)) {
        failed = target.Error();
    } else if (offset < size) {
        data.resize(std::size_t(std::min<std::uint64_t>(size - offset, maxBytes)));
        if (!target.ReadAt(offset, data.data(), data.size())) {
            data.clear();
            failed = target.Error();
        }
    }
    UnlockFileEx(in.Get(), 0, 1, 0, &lock);
    return failed;
}

// `FILE_SHARE_DELETE` is added so that holding the lock does not stop the file from being deleted
// or renamed.
FileLock::FileLock(const std::string& path) {
    HANDLE file = CreateFileW(platform::Utf8Path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = platform::SystemMessage(GetLastError());
        return;
    }
    // Closing the handle lets the lock go.
    OVERLAPPED lock = LockPlace();
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lock)) {
        error_ = platform::SystemMessage(GetLastError());
        CloseHandle(file);
        return;
    }
    // `handle_` is set only once the lock is held; the destructor treats -1 as holding nothing.
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

FileLock::~FileLock() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}
