// The main window's frame: class, creation, DPI, keyboard and the window
// procedure that hands every notification to the presenter.

#include <windows.h>

#include "HauptWin32.h"

#include <commctrl.h>
#include <dbt.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "MainThread.h"
#include "TextWin32.h"

namespace ui {

namespace {

// Posted by the wake hook that Create installs. Handle answers it by running the hand-overs the
// worker queued, so they execute on the thread that owns the window.
constexpr UINT kWmHandOver = WM_APP + 1;     // the worker queued a hand-over
// Posted first when the start timer fires, then again by Handle after each step while
// FinishStartStep reports more. Each step is therefore its own message, and whatever else waits in
// the queue is answered between steps.
constexpr UINT kWmFinishStart = WM_APP + 2;  // a step of what the start put off
// WM_DPICHANGED: the high word of wParam carries the new DPI and lParam points to the window
// rectangle Windows suggests for it.
constexpr UINT kWmDpiChanged = 0x02E0;
// No sizing border and no maximise box, so the client size is fixed. OuterRect must pass this same
// style, or the computed outer size would not match the created window.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Lets IsDialogMessageW in PreTranslate step with Tab into child windows that themselves hold
// controls, such as the pages.
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;

// Functions newer than the oldest system the program runs on.
template <typename Fn>
Fn* User32(const char* name) {
    // Resolved by name at run time. A null result means this system lacks the function, and the
    // callers fall back to an older call.
    return platform::ProcEntry<Fn>(GetModuleHandleW(L"user32.dll"), name);
}

UINT DpiOf(HWND hwnd) {
    // Looked up once, on the first call. When the function is missing, hwnd is null, or it returns
    // 0, the DPI comes from the screen's device context instead. When that reports nothing
    // positive, 96 is used.
    static const auto getDpiForWindow = User32<UINT WINAPI(HWND)>("GetDpiForWindow");
    if (getDpiForWindow && hwnd) {
        if (UINT dpi = getDpiForWindow(hwnd)) return dpi;
    }
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? UINT(dpi) : 96;
}

RECT OuterRect(SIZE client, UINT dpi) {
    // Starts at the origin. The borders and caption make left and top negative, so callers take
    // the width and height as differences rather than reading right and bottom directly.
    RECT r{0, 0, client.cx, client.cy};
    static const auto adjustForDpi =
        User32<BOOL WINAPI(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    // The older AdjustWindowRectEx takes no DPI and uses the system's metrics, so on that path the
    // dpi argument has no effect.
    if (adjustForDpi)
        adjustForDpi(&r, kStyle, FALSE, kExStyle, dpi);
    else
        AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
    return r;
}

}  // namespace

HauptWin32::HauptWin32() = default;

HauptWin32::~HauptWin32() {
    // The presenter may be gone already: the window goes without its handlers.
    form_ = nullptr;
    // form_ is already null, so WindowProc hands every message of this destruction to
    // DefWindowProcW. Neither FormDestroy nor PostQuitMessage runs from here.
    if (hwnd_) DestroyWindow(hwnd_);
}

bool HauptWin32::Create(TFHaupt& form) {
    // Set before CreateWindowExW because WindowProc ignores the object while form_ is null.
    // Messages sent during creation therefore already reach Handle.
    form_ = &form;
    HINSTANCE inst = GetModuleHandleW(nullptr);
    // The tab, list, trackbar and up-down classes must be registered before CreateControls makes
    // any of them.
    StartCommonControls();

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = kWindowClass;
    wc.hIcon = StateIcon(-1, false);
    wc.hIconSm = StateIcon(-1, true);
    RegisterClassExW(&wc);
    // The page class reuses the filled structure and changes only the procedure, the name and the
    // icons, so pages share the arrow cursor and the button-face background.
    wc.lpfnWndProc = PageProc;
    wc.lpszClassName = kPageClass;
    wc.hIcon = wc.hIconSm = nullptr;
    RegisterClassExW(&wc);

    // The shell broadcasts this registered message when the taskbar is created anew. Its value is
    // known only at run time, and 0 means registration failed; Handle checks for both.
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");

    // Made in its place for the system's DPI: moving it once it holds its
    // controls costs a few milliseconds under Wine. Should the window get
    // another DPI, it is sized again.
    dpi_ = DpiOf(nullptr);
    RECT place = Placement();
    // Passing this as the creation parameter lets WindowProc bind the object to the window on
    // WM_NCCREATE.
    hwnd_ = CreateWindowExW(kExStyle, kWindowClass, platform::Widen(kAppTitle).c_str(), kStyle,
                            place.left, place.top, place.right - place.left,
                            place.bottom - place.top, nullptr, nullptr, inst, this);
    if (!hwnd_) return false;
    // Example: the window is created at a system DPI of 96 on a monitor at 144. dpi_ becomes 144,
    // fonts and controls are made for 144, and Placement sizes the window again for 144.
    const UINT created = dpi_;
    dpi_ = DpiOf(hwnd_);
    // Fonts come first because MakeControl gives each control its font as it creates it.
    MakeFonts();
    CreateControls();
    if (dpi_ != created) {
        place = Placement();
        SetWindowPos(hwnd_, nullptr, place.left, place.top, place.right - place.left,
                     place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The hook captures only the handle and merely queues a message, so whichever thread calls it,
    // the hand-overs still run here. WM_DESTROY removes the hook again.
    platform::SetWakeHook([hwnd = hwnd_] { PostMessageW(hwnd, kWmHandOver, 0, 0); });
    form_->Safely([this] { form_->FormCreate(); });
    // The presenter picks the page; should it not have, the tab's own.
    if (!std::any_of(Layout().begin(), Layout().end(), [this](const LayoutItem& item) {
            // A page counts as chosen once its window exists. Pages are built only when first
            // shown or in the later start steps.
            return item.kind == Kind::Page && Hwnd(item.id);
        }))
        ShowPage(int(ActivePage()));
    SetFocus(Hwnd(Ctl::BDownload));
    // Shown, minimised or hidden in the notification area, as the settings say.
    // No UpdateWindow: the paint follows as soon as the queue is empty, and a
    // program that asked something of the new window meanwhile gets its answer
    // first.
    form_->Safely([this] { form_->FormShow(); });
    // Used once: Handle kills this timer when it fires and posts the first kWmFinishStart.
    SetTimer(hwnd_, kStartTimer, kStartDelayMs, nullptr);
    return true;
}

// Centred on the work area, at the window's size for its DPI.
RECT HauptWin32::Placement() const {
    // Example: a client of 600 by 400 at 144 DPI scales to 900 by 600 before OuterRect adds the
    // borders and caption.
    const RECT outer = OuterRect({Scale(kClientSize.Width), Scale(kClientSize.Height)}, dpi_);
    const int w = outer.right - outer.left, h = outer.bottom - outer.top;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // With a work area from 0 to 1920 and a window 1000 wide, left is 0 + (1920 - 1000) / 2 = 460.
    const int left = work.left + (work.right - work.left - w) / 2;
    const int top = work.top + (work.bottom - work.top - h) / 2;
    return {left, top, left + w, top + h};
}

HWND HauptWin32::FindRunning() {
    struct Search {
        HWND found = nullptr;
        std::wstring prefix = platform::Widen(kCaptionPrefix);
    } search;
    EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(lp);
            wchar_t name[64] = {};
            GetClassNameW(hwnd, name, int(std::size(name)));
            if (std::wstring_view(name) != kWindowClass) return TRUE;
            wchar_t caption[256] = {};
            GetWindowTextW(hwnd, caption, int(std::size(caption)));
            // substr clamps to the caption's length, so a caption shorter than the prefix simply
            // fails the comparison.
            if (std::wstring_view(caption).substr(0, s.prefix.size()) != s.prefix) return TRUE;
            s.found = hwnd;
            // FALSE stops EnumWindows at the first matching window.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool HauptWin32::PreTranslate(MSG& msg) {
    // Only messages for this window or one of its descendants are looked at. Anything else the
    // loop handles passes through untouched.
    if (!hwnd_ || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) return false;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
        const int count = int(SendMessageW(Hwnd(Ctl::PageControl1), TCM_GETITEMCOUNT, 0, 0));
        // With Shift held, the step becomes count - 1, which under the modulo is one page back.
        // With 6 pages and page 0 active, (0 + 5) % 6 = 5, the last page.
        const int step = GetKeyState(VK_SHIFT) < 0 ? count - 1 : 1;
        ShowPage((int(ActivePage()) + step) % count);
        return true;
    }
    // Enter in the search fields of "Verlauf" presses "Suchen".
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN &&
        (msg.hwnd == Hwnd(Ctl::EVerlaufSuche) || msg.hwnd == Hwnd(Ctl::EVerlaufVon) ||
         msg.hwnd == Hwnd(Ctl::EVerlaufBis))) {
        form_->Safely([this] { form_->Command(Ctl::BVerlaufSuchen, Notify::Click); });
        // Returning true keeps the Enter key from reaching the edit field and IsDialogMessageW.
        return true;
    }
    // Gives Tab, Shift+Tab, the arrow keys and mnemonics their dialog behaviour among the window's
    // controls.
    return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

LRESULT CALLBACK HauptWin32::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        // WM_NCCREATE carries the CREATESTRUCTW whose lpCreateParams is the this passed to
        // CreateWindowExW. Storing it in GWLP_USERDATA binds all later messages to the object.
        auto* self = static_cast<HauptWin32*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Set here, before CreateWindowExW returns, because Handle passes hwnd_ to DefWindowProcW.
        self->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<HauptWin32*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, after WM_NCDESTROY cleared the pointer, or after
    // the destructor cleared form_ get default handling only.
    if (!self || !self->form_) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->Handle(msg, wp, lp);
}

// Pages hold controls; their notifications belong to the window.
LRESULT CALLBACK HauptWin32::PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // GA_ROOT reaches the main window however deep the page sits. The control-colour
            // messages forwarded this way let Handle colour Yellow controls on pages too, and the
            // brush it returns goes back to the control.
            return SendMessageW(GetAncestor(hwnd, GA_ROOT), msg, wp, lp);
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

LRESULT HauptWin32::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    TFHaupt& form = *form_;
    // A registered message is not a constant, so it cannot be a case label. The != 0 test keeps a
    // failed registration from capturing WM_NULL.
    if (msg == taskbarCreated_ && taskbarCreated_ != 0) {
        form.Safely([&] { form.TaskbarCreated(); });
        return 0;
    }
    switch (msg) {
        case WM_COMMAND:
            OnCommand(LOWORD(wp), HIWORD(wp));
            return 0;
        case WM_NOTIFY:
            return OnNotify(*reinterpret_cast<const NMHDR*>(lp));
        case WM_ACTIVATE:
            // The focus comes back to the control that had it, as in a dialog.
            if (LOWORD(wp) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(hwnd_, focus)) focus_ = focus;
            } else if (focus_ && IsWindow(focus_)) {
                SetFocus(focus_);
                // Returning 0 without DefWindowProcW keeps the default handling from moving the
                // focus to the frame itself.
                return 0;
            }
            break;
        case WM_SIZE:
            // The status bar keeps itself along the bottom edge.
            SendMessageW(Hwnd(Ctl::StatusBar1), WM_SIZE, 0, 0);
            return 0;
        case WM_CTLCOLORSTATIC:
            if (std::find(yellowControls_.begin(), yellowControls_.end(),
                          reinterpret_cast<HWND>(lp)) != yellowControls_.end()) {
                HDC dc = reinterpret_cast<HDC>(wp);
                SetBkColor(dc, kYellow);
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                // The returned brush paints the control's background. yellow_ stays owned by the
                // view, so it lives as long as the controls.
                return reinterpret_cast<LRESULT>(yellow_.Get());
            }
            break;
        case WM_SYSCOMMAND: {
            bool handled = false;
            form.Safely([&] { handled = form.WMSysCommand(std::uint32_t(wp)); });
            // When the presenter reports the command handled, DefWindowProcW never sees it.
            if (handled) return 0;
            break;
        }
        case kTrayCallbackMessage:
            form.Safely([&] { form.TrayIconMessage(std::uint32_t(lp)); });
            return 0;
        case kWmAppIdentify: {
            std::intptr_t answer = 0;
            form.Safely([&] { answer = form.WMAppIdentify(); });
            // The presenter's value goes back to whoever sent kWmAppIdentify, as the message's
            // result.
            return answer;
        }
        case kWmAppActivate:
            form.Safely([&] { form.WMAppActivate(); });
            return 0;
        case kWmAppHandOver:
            form.Safely([&] { form.WMAppHandOver(std::uintptr_t(wp)); });
            return 0;
        case kWmHandOver:
            platform::RunPendingHandOvers();
            return 0;
        case kWmFinishStart:
            if (FinishStartStep()) PostMessageW(hwnd_, kWmFinishStart, 0, 0);
            return 0;
        case WM_TIMER:
            if (wp == kWatchTimer) form.Safely([&] { form.WatchTick(); });
            if (wp == kForwardTimer) form.Safely([&] { form.ForwardTick(); });
            if (wp == kStartTimer) {
                // Killed before posting, so the start steps begin exactly once.
                KillTimer(hwnd_, kStartTimer);
                PostMessageW(hwnd_, kWmFinishStart, 0, 0);
            }
            return 0;
        case WM_DEVICECHANGE:
            // Only COM-port arrivals and removals reach the presenter. lp is tested for null
            // before its header is read.
            if ((wp == DBT_DEVICEARRIVAL || wp == DBT_DEVICEREMOVECOMPLETE) && lp &&
                reinterpret_cast<const DEV_BROADCAST_HDR*>(lp)->dbch_devicetype == DBT_DEVTYP_PORT)
                form.Safely([&] { form.DeviceChange(); });
            return TRUE;
        case kWmDpiChanged: {
            // Fonts are made before ApplyLayout so the layout can hand the controls fonts for the
            // new DPI.
            dpi_ = HIWORD(wp);
            MakeFonts();
            ApplyLayout();
            const RECT* r = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            form.Safely([&] {
                // The window is destroyed only when FormCloseQuery agrees. Returning 0 in either
                // case keeps DefWindowProcW from destroying the window by itself.
                if (form.FormCloseQuery()) DestroyWindow(hwnd_);
            });
            return 0;
        case WM_QUERYENDSESSION: {
            bool agrees = true;
            form.Safely([&] { agrees = form.QueryEndSession(); });
            // A false answer asks Windows not to end the session.
            return agrees;
        }
        case WM_ENDSESSION:
            // Windows may end the process once this returns: the close steps
            // run now, and the window goes unless an exchange must unwind first.
            if (wp) {
                form.Safely([&] { form.EndSession(); });
                if (!form.Busy()) DestroyWindow(hwnd_);
            }
            return 0;
        case WM_DESTROY:
            form.Safely([&] { form.FormDestroy(); });
            // The wake hook is cleared so nothing more is posted to a window that is going away.
            // PostQuitMessage ends the main message loop.
            platform::SetWakeHook({});
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY: {
            // The window's last message. Clearing hwnd_ keeps the destructor from destroying the
            // window again, and clearing the user data keeps WindowProc from finding this object.
            HWND gone = std::exchange(hwnd_, nullptr);
            SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
            return DefWindowProcW(gone, msg, wp, lp);
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

void HauptWin32::OnCommand(int id, int code) {
    // While the view changes a control itself, the notifications that change raises are dropped,
    // so the presenter sees only what the user did.
    if (quiet_ > 0) return;
    const Ctl ctl = Ctl(id);
    TFHaupt& form = *form_;
    // Only clicks, changes and loss of focus are passed on; every other notification code is
    // dropped.
    if (code == BN_CLICKED) {
        form.Safely([&] { form.Command(ctl, Notify::Click); });
    } else if (code == EN_CHANGE || code == CBN_SELCHANGE) {
        form.Safely([&] { form.Command(ctl, Notify::Change); });
    } else if (code == EN_KILLFOCUS) {
        form.Safely([&] { form.Command(ctl, Notify::Leave); });
    }
}

LRESULT HauptWin32::OnNotify(const NMHDR& hdr) {
    if (hdr.hwndFrom == Hwnd(Ctl::PageControl1) && hdr.code == TCN_SELCHANGE) {
        // The tab control has already moved its selection, so TCM_GETCURSEL gives the page to
        // show.
        ShowPage(int(SendMessageW(hdr.hwndFrom, TCM_GETCURSEL, 0, 0)));
        return 0;
    }
    if (hdr.hwndFrom == Hwnd(Ctl::ListView1)) return ListNotify(hdr);
    if (hdr.hwndFrom == Hwnd(Ctl::ListVerlauf)) return HistoryNotify(hdr);
    return 0;
}

}  // namespace ui
