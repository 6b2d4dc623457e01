// Unicode input through SendInput: every character as KEYEVENTF_UNICODE, so
// the keyboard layout plays no part; VK_TAB and VK_RETURN only for the
// template's two keys. Before every batch the target must still be the
// foreground window: a user who switches away stops the typing at once.

#include <windows.h>

#include <vector>

#include "HandlesWin32.h"
#include "Keyboard.h"
#include "LateLibraryWin32.h"

namespace platform {

namespace {

constexpr int kActivateLooks = 100;
constexpr std::int32_t kActivateLookMs = 20;

HWND Root(HWND hwnd) {
    return hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
}

bool Ours(HWND hwnd) {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    return process == GetCurrentProcessId();
}

// The desktop, the task bar and windows no user types into.
bool ShellWindow(HWND hwnd) {
    if (hwnd == GetDesktopWindow() || hwnd == GetShellWindow()) return true;
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, int(std::size(name)));
    const std::wstring_view cls(name);
    return cls == L"Shell_TrayWnd" || cls == L"Shell_SecondaryTrayWnd" || cls == L"Progman" ||
           cls == L"WorkerW";
}

// Windows 10 keeps the windows of suspended store apps visible but cloaked:
// never seen, so never where the user was.
bool Cloaked(HWND hwnd) {
    using GetAttribute = HRESULT WINAPI(HWND, DWORD, PVOID, DWORD);
    static const OwnedLibrary dwm(LoadLibraryW(L"dwmapi.dll"));
    static auto* get = dwm ? ProcEntry<GetAttribute>(dwm.Get(), "DwmGetWindowAttribute") : nullptr;
    constexpr DWORD kCloaked = 14;  // DWMWA_CLOAKED
    DWORD cloaked = 0;
    return get && SUCCEEDED(get(hwnd, kCloaked, &cloaked, sizeof cloaked)) && cloaked != 0;
}

bool Typable(HWND hwnd) {
    return hwnd && IsWindow(hwnd) && !Ours(hwnd) && !ShellWindow(hwnd);
}

void Add(std::vector<INPUT>& out, WORD vk, WORD scan, DWORD flags) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = scan;
    in.ki.dwFlags = flags;
    out.push_back(in);
    in.ki.dwFlags = flags | KEYEVENTF_KEYUP;
    out.push_back(in);
}

// Each stroke's key-down and key-up events: a surrogate pair is one stroke.
std::vector<std::vector<INPUT>> Strokes(std::span<const TypeStep> steps) {
    std::vector<std::vector<INPUT>> strokes;
    for (const TypeStep& step : steps) {
        if (step.kind == TypeStep::Tab || step.kind == TypeStep::Enter) {
            strokes.emplace_back();
            Add(strokes.back(), step.kind == TypeStep::Tab ? VK_TAB : VK_RETURN, 0, 0);
            continue;
        }
        for (const char16_t unit : step.text) {
            if (unit < 0xDC00 || unit > 0xDFFF || strokes.empty()) strokes.emplace_back();
            Add(strokes.back(), 0, WORD(unit), KEYEVENTF_UNICODE);
        }
    }
    return strokes;
}

class Win32Keyboard final : public Keyboard {
  public:
    WindowRef ForeignForeground() override {
        HWND fg = Root(GetForegroundWindow());
        return Typable(fg) ? WindowRef(fg) : 0;
    }

    WindowRef LastForeign() override {
        // The windows in Z order, the most recently active on top: the first
        // visible one of another program under ours is where the user was.
        for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
            if (!IsWindowVisible(w) || IsIconic(w) || !Typable(w) || Cloaked(w)) continue;
            if (GetWindowLongPtrW(w, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) continue;
            RECT r{};
            if (!GetWindowRect(w, &r) || r.right <= r.left || r.bottom <= r.top) continue;
            return WindowRef(w);
        }
        return 0;
    }

    bool Activate(WindowRef window, const std::function<void(std::int32_t)>& wait) override {
        HWND target = reinterpret_cast<HWND>(window);
        if (!Typable(target)) return false;
        if (IsIconic(target)) ShowWindow(target, SW_RESTORE);
        SetForegroundWindow(target);
        // The other program's thread takes the activation when it gets to it.
        for (int i = 0; i < kActivateLooks; ++i) {
            if (Root(GetForegroundWindow()) == target) return true;
            wait(kActivateLookMs);
        }
        return false;
    }

    std::size_t Type(WindowRef window, std::span<const TypeStep> steps, std::int32_t pauseMs,
                     const std::function<void(std::int32_t)>& wait) override {
        HWND target = reinterpret_cast<HWND>(window);
        const std::vector<std::vector<INPUT>> strokes = Strokes(steps);
        auto inFront = [target] { return Root(GetForegroundWindow()) == target; };
        if (pauseMs <= 0) {
            // One batch: nothing the user does can come between its events.
            std::vector<INPUT> all;
            for (const auto& s : strokes) all.insert(all.end(), s.begin(), s.end());
            if (all.empty()) return 0;
            if (!inFront()) return 0;
            const UINT sent = SendInput(UINT(all.size()), all.data(), sizeof(INPUT));
            return sent == all.size() ? strokes.size() : 0;
        }
        std::size_t done = 0;
        for (const auto& s : strokes) {
            if (done > 0) wait(pauseMs);
            if (!inFront()) break;
            std::vector<INPUT> events = s;
            if (SendInput(UINT(events.size()), events.data(), sizeof(INPUT)) != events.size())
                break;
            ++done;
        }
        return done;
    }
};

}  // namespace

std::unique_ptr<Keyboard> SystemKeyboard() {
    return std::make_unique<Win32Keyboard>();
}

}  // namespace platform
