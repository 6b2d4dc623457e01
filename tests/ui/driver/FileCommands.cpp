// Commands on files: another program holding a file's lock, which holds up
// a program's append to it as a share that stopped answering does; and
// whether a program holds a file's lock.

#include <windows.h>

#include <cstdio>

#include "Driver.h"

namespace uidriver {

namespace {

// Locks all of the file (made when missing) for as long as `flag` exists;
// "held" on standard output once the lock is taken.
void HoldLock(const std::string& file, const std::string& flag) {
    platform::OwnedFile f(CreateFileW(platform::Widen(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) Fail("cannot open " + file + ": " + std::to_string(GetLastError()));
    OVERLAPPED all{};
    if (!LockFileEx(f.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &all))
        Fail("cannot lock " + file + ": " + std::to_string(GetLastError()));
    Print("held");
    std::fflush(stdout);
    const std::wstring wflag = platform::Widen(flag);
    while (GetFileAttributesW(wflag.c_str()) != INVALID_FILE_ATTRIBUTES) Sleep(50);
    UnlockFileEx(f.Get(), 0, MAXDWORD, MAXDWORD, &all);
}

// "held" when another program holds a lock on any part of the file, else
// "free" (also for a file that is not there).
void LockState(const std::string& file) {
    platform::OwnedFile f(CreateFileW(platform::Widen(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return Print("free");
    OVERLAPPED all{};
    if (!LockFileEx(f.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &all))
        return Print("held");
    UnlockFileEx(f.Get(), 0, MAXDWORD, MAXDWORD, &all);
    Print("free");
}

}  // namespace

Commands FileCommands() {
    return {
        {"hold-lock",
         {2, "FILE FLAG: locks all of FILE while the file FLAG exists",
          [](const Args& a) { HoldLock(a[0], a[1]); }}},
        {"lock-state",
         {1, "FILE: held when another program holds a lock on it, else free",
          [](const Args& a) { LockState(a[0]); }}},
    };
}

}  // namespace uidriver
