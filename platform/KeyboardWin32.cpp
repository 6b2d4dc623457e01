// Input through SendInput: every character as KEYEVENTF_UNICODE, or as the
// key of the target thread's layout; VK_TAB and VK_RETURN for the template's
// two keys. Before every batch the target must still be the foreground
// window and no modifier may be down: a user who switches away or presses a
// key stops the typing at once.

#include <windows.h>

#include <atomic>
#include <optional>
#include <unordered_map>
#include <vector>

#include "HandlesWin32.h"
#include "KeyStrokes.h"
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

void Append(std::vector<INPUT>& out, const Stroke& stroke) {
    for (const KeyEvent& e : stroke.events) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = e.vk;
        in.ki.wScan = e.scan;
        in.ki.dwFlags = (e.unicode ? KEYEVENTF_UNICODE : 0) | (e.up ? KEYEVENTF_KEYUP : 0) |
                        (e.extended ? KEYEVENTF_EXTENDEDKEY : 0);
        out.push_back(in);
    }
}

// What the layout's calls answered, kept while the target's layout stays:
// under Wine each call goes to the X server, and 200 codes ask the same few
// characters thousands of times.
struct LayoutAnswers {
    HKL layout = nullptr;
    std::unordered_map<char16_t, std::optional<LayoutKey>> keys;
    std::unordered_map<std::uint16_t, std::uint16_t> scans;
};

// The layout of the window's thread, as VkKeyScanExW and MapVirtualKeyExW
// read it.
class Win32Layout final : public KeyLayout {
  public:
    Win32Layout(HWND window, LayoutAnswers& answers)
        : layout_(GetKeyboardLayout(GetWindowThreadProcessId(window, nullptr))), answers_(answers) {
        if (answers_.layout == layout_) return;
        answers_ = {};
        answers_.layout = layout_;
    }
    std::optional<LayoutKey> KeyFor(char16_t c) const override {
        const auto known = answers_.keys.find(c);
        if (known != answers_.keys.end()) return known->second;
        return answers_.keys[c] = Ask(c);
    }
    std::uint16_t ScanCode(std::uint16_t vk) const override {
        const auto known = answers_.scans.find(vk);
        if (known != answers_.scans.end()) return known->second;
        // The right Alt key has the left one's scan code, told apart by the
        // extended flag.
        const std::uint16_t asked = vk == VK_RMENU ? VK_MENU : vk;
        return answers_.scans[vk] =
                   std::uint16_t(MapVirtualKeyExW(asked, MAPVK_VK_TO_VSC, layout_));
    }

  private:
    std::optional<LayoutKey> Ask(char16_t c) const {
        const SHORT found = VkKeyScanExW(wchar_t(c), layout_);
        if (found == -1) return std::nullopt;
        const unsigned state = unsigned(found >> 8) & 0xFF;
        if (state & ~7u) return std::nullopt;  // Hankaku and the like: not for typing
        LayoutKey key;
        key.vk = std::uint16_t(found & 0xFF);
        key.shift = state & 1;
        key.ctrl = state & 2;
        key.alt = state & 4;
        // The high bit: the key's unshifted character is a dead key; its
        // shifted one may not be, but Unicode is safe for both.
        key.dead = (MapVirtualKeyExW(key.vk, MAPVK_VK_TO_CHAR, layout_) & 0x80000000u) != 0;
        return key;
    }

    HKL layout_;
    LayoutAnswers& answers_;
};

std::optional<DWORD> IntegrityLevel(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return std::nullopt;
    const OwnedProcess token(raw);
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenIntegrityLevel, nullptr, 0, &size);
    if (size < sizeof(TOKEN_MANDATORY_LABEL) || size > 4096) return std::nullopt;
    std::vector<std::uint64_t> buffer(size / sizeof(std::uint64_t) + 1);
    if (!GetTokenInformation(token.Get(), TokenIntegrityLevel, buffer.data(), size, &size))
        return std::nullopt;
    const PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
    if (!sid || !IsValidSid(sid) || *GetSidSubAuthorityCount(sid) == 0) return std::nullopt;
    return *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1u);
}

bool Listed(HWND w) {
    if (!IsWindowVisible(w) || IsIconic(w) || !Typable(w) || Cloaked(w)) return false;
    if (GetWindowLongPtrW(w, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) return false;
    RECT r{};
    return GetWindowRect(w, &r) && r.right > r.left && r.bottom > r.top;
}

// The other program's window that came to the foreground last; the hook
// runs on the thread that set it, through its messages, and SKIPOWNPROCESS
// keeps this program's own windows out. (Wine delivers no such event: there
// the Z order below decides.)
std::atomic<std::uintptr_t> lastForeground{0};

void CALLBACK OnForeground(HWINEVENTHOOK, DWORD, HWND hwnd, LONG, LONG, DWORD, DWORD) {
    const HWND root = Root(hwnd);
    if (root && Typable(root)) lastForeground = std::uintptr_t(root);
}

struct UnhookCloser {
    void operator()(HWINEVENTHOOK h) const noexcept { UnhookWinEvent(h); }
};

constexpr int kModifiers[] = {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL,
                              VK_LMENU,  VK_RMENU,  VK_LWIN,     VK_RWIN};

class Win32Keyboard final : public Keyboard {
  public:
    Win32Keyboard()
        : hook_(SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                OnForeground, 0, 0,
                                WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS)) {}

    WindowRef ForeignForeground() override {
        HWND fg = Root(GetForegroundWindow());
        return Typable(fg) ? WindowRef(fg) : 0;
    }

    WindowRef LastForeign() override {
        // Where the user was last, as the foreground went; an always-on-top
        // window over it in the Z order is not.
        const HWND tracked = reinterpret_cast<HWND>(lastForeground.load());
        if (tracked && IsWindow(tracked) && IsWindowVisible(tracked) && Typable(tracked) &&
            !Cloaked(tracked))
            return WindowRef(tracked);
        // Nothing came to the foreground since the start: the windows in Z
        // order, the most recently active on top, except that a window kept
        // always on top is rarely where the user types.
        HWND onTop = nullptr;
        for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
            if (!Listed(w)) continue;
            if (!(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST)) return WindowRef(w);
            if (!onTop) onTop = w;
        }
        return WindowRef(onTop);
    }

    bool ModifierHeld() override {
        for (const int vk : kModifiers)
            if (GetAsyncKeyState(vk) & 0x8000) return true;
        return false;
    }

    bool Elevated(WindowRef window) override {
        DWORD pid = 0;
        GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &pid);
        const OwnedProcess process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        // A level that cannot be read refuses nothing: the typing's own
        // checks still stop at a foreground that does not take the keys.
        if (!process) return false;
        const std::optional<DWORD> theirs = IntegrityLevel(process.Get());
        const std::optional<DWORD> ours = IntegrityLevel(GetCurrentProcess());
        return theirs && ours && *theirs > *ours;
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

    Typed Type(WindowRef window, std::span<const TypeStep> steps, const TypeOptions& options,
               const std::function<void(std::int32_t)>& wait) override {
        HWND target = reinterpret_cast<HWND>(window);
        const Win32Layout layout(target, answers_);
        const std::vector<Stroke> strokes =
            PlanStrokes(steps, options.layoutKeys ? &layout : nullptr);
        // A key the user holds would combine with ours, and our modifiers'
        // key-ups would let go of it.
        auto free = [this, target] {
            return Root(GetForegroundWindow()) == target && !ModifierHeld();
        };
        Typed typed;
        auto count = [&typed](const Stroke& s) {
            ++typed.strokes;
            typed.unicode += s.unicodeFallback;
        };
        if (options.pauseMs <= 0) {
            // One batch: nothing the user does can come between its events.
            std::vector<INPUT> all;
            for (const Stroke& s : strokes) Append(all, s);
            if (all.empty() || !free()) return typed;
            if (SendInput(UINT(all.size()), all.data(), sizeof(INPUT)) != all.size()) return typed;
            for (const Stroke& s : strokes) count(s);
            return typed;
        }
        for (const Stroke& s : strokes) {
            if (typed.strokes > 0) wait(options.pauseMs);
            if (!free()) break;
            std::vector<INPUT> events;
            Append(events, s);
            if (SendInput(UINT(events.size()), events.data(), sizeof(INPUT)) != events.size())
                break;
            count(s);
        }
        return typed;
    }

  private:
    Owned<HWINEVENTHOOK, UnhookCloser> hook_;
    LayoutAnswers answers_;
};

}  // namespace

std::unique_ptr<Keyboard> SystemKeyboard() {
    return std::make_unique<Win32Keyboard>();
}

}  // namespace platform
