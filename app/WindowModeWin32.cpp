#include <windows.h>

#include <chrono>

#include "HandlesWin32.h"
#include "Haupt.h"
#include "HauptWin32.h"
#include "MainThread.h"
#include "TextWin32.h"
#include "WindowMode.h"

namespace {

// Held by the window's process as long as it runs: one window a user session.
constexpr wchar_t kWindowMutex[] = L"Local\\Stylorix.Control.Window";
// A second start waits this long for the first one's window to be made (the
// first takes the mutex before it makes its window), and then as long again
// for that window to answer.
constexpr DWORD kHandOverMs = 5000;
constexpr DWORD kLookMs = 50;

enum class Start { First, HandedOver, NoAnswer };

// Lets go of the mutex when the window's run ends however it ends.
struct HeldMutex {
    HANDLE mutex = nullptr;
    ~HeldMutex() {
        if (mutex) ReleaseMutex(mutex);
    }
};

// Brings the running window forward (also out of the notification area).
// False when it does not answer in time.
bool HandOver(HWND running) {
    DWORD owner = 0;
    GetWindowThreadProcessId(running, &owner);
    // Started by the user, this process may hand the foreground on.
    AllowSetForegroundWindow(owner);
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(running, ui::kWmAppActivate, 0, 0, SMTO_ABORTIFHUNG, kHandOverMs,
                               &result) != 0;
}

// Takes the mutex, or hands over to the window of the start that holds it.
Start TakeOrHandOver(HANDLE mutex) {
    const DWORD begun = GetTickCount();
    for (;;) {
        // Abandoned: the first start ended without letting go; it is ours now.
        const DWORD taken = WaitForSingleObject(mutex, 0);
        if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) return Start::First;
        if (HWND running = ui::HauptWin32::FindRunning()) {
            if (HandOver(running)) return Start::HandedOver;
            // A window that closed meanwhile is no hung one: look again.
            if (IsWindow(running)) return Start::NoAnswer;
        } else if (GetTickCount() - begun >= kHandOverMs) {
            return Start::NoAnswer;
        }
        // Returns at once when the first start ends and lets go.
        const DWORD waited = WaitForSingleObject(mutex, kLookMs);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return Start::First;
    }
}

}  // namespace

// Creates the main window and runs its message loop until it is closed. The
// loop also runs the worker's hand-overs while it waits.
int RunWindowMode(TDMPen& pen) {
    // One window: a second start brings the first forward and ends. Console
    // runs never get here.
    platform::OwnedEvent mutex(CreateMutexW(nullptr, FALSE, kWindowMutex));
    HeldMutex held;
    if (mutex) {
        switch (TakeOrHandOver(mutex.Get())) {
            case Start::First:
                held.mutex = mutex.Get();
                break;
            case Start::HandedOver:
                return 0;
            case Start::NoAnswer:
                MessageBoxW(nullptr, L"Stylorix Control l\u00e4uft bereits, reagiert aber nicht.",
                            platform::Widen(ui::kAppTitle).c_str(),
                            MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
                return 1;
        }
    }
    ui::HauptWin32 view;
    ui::TFHaupt form(pen, view);
    if (!view.Create(form)) return 1;
    platform::SetMessageFilter(
        [&view](void* msg) { return view.PreTranslate(*static_cast<MSG*>(msg)); });
    for (;;) {
        // The same pump as the pen's waits; it leaves the quit request queued.
        platform::ProcessMessages();
        MSG quit;
        if (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
            platform::SetMessageFilter({});
            return static_cast<int>(quit.wParam);
        }
        platform::WaitForMessages(std::chrono::milliseconds(INFINITE));
    }
}

void ShowFatalError(const std::string& text) {
    MessageBoxW(nullptr, platform::Widen(text).c_str(), platform::Widen(ui::kAppTitle).c_str(),
                MB_OK | MB_ICONERROR);
}
