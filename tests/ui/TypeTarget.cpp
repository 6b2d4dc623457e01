// A plain program to type into: a window with a multi-line edit that records
// what it received, for the typing cases under Wine and their benchmark.
//   typetarget.exe LOG [STEAL-AFTER [KIND]]
// KIND is what receives the keys: "scroll" (the default: a multi-line edit
// with a vertical scroll bar, as in a text editor), "line" (a single-line
// edit, as in a form) or "bare" (a window that only records, to tell the
// system's delivery from an edit control's own work). A STEAL-AFTER below 0
// steals nothing.
//   typetarget.exe LOG STEAL-AFTER KIND CODES [keys]
// types CODES codes of 13 digits, each with Enter, into its own window in
// one SendInput, half a second after it came up: what no program's typing
// can beat, for the benchmark to hold the program against. The digits go as
// Unicode input, or with "keys" as the keys of the layout, as the program
// sends them with "Tasten des Tastaturlayouts senden".
// LOG gets the characters received (UTF-8), the keys Tab and Enter as {TAB}
// and {ENTER}, and any other control character that arrived as {CHAR n}.
// LOG.time gets "COUNT FIRST LAST": the characters and keys received and
// when the first and the last came (ms since the start). Both are written
// anew every 50 ms while something changed. With STEAL-AFTER, a second
// window of this program takes the foreground after that many; what it gets
// goes to LOG.other. That window has a thread of its own, so the input the
// first one had already queued stays with it, as with another program.
// LOG.keys gets a line for each key that went down: "VK CTRL SHIFT MS TIME",
// the virtual-key code (231 for Unicode input), whether Ctrl and Shift were
// down with it (1 or 0), when it arrived and the message's own time (when
// it was sent, in the system's milliseconds).
// Environment: TYPETARGET_HOLD_CTRL_MS holds Ctrl down from the start for
// that long, as a user would; TYPETARGET_TOPMOST shows the window always on
// top and leaves the foreground where it was, as a notes window kept on top.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Record {
    std::wstring path;
    std::u16string text;
    std::size_t count = 0;
    LONGLONG first = 0, last = 0;
    bool dirty = true;
    UINT keyDown = 0;  // the key whose WM_CHAR comes next
    std::string keys;  // LOG.keys
};

Record mainLog, otherLog;
long stealAfter = -1;
std::atomic<HWND> stealer = nullptr;
WNDPROC editProc = nullptr;
std::wstring kind = L"scroll";
LARGE_INTEGER frequency, started;

LONGLONG NowMs() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (now.QuadPart - started.QuadPart) * 1000 / frequency.QuadPart;
}

void Append(Record& r, const std::u16string& what) {
    if (r.count == 0) r.first = NowMs();
    r.last = NowMs();
    ++r.count;
    r.text += what;
    r.dirty = true;
}

void Save(const std::wstring& path, const std::string& bytes) {
    const std::wstring temp = path + L".tmp";
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(h);
    MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void Flush(Record& r) {
    if (!r.dirty || r.path.empty()) return;
    r.dirty = false;
    const int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(r.text.data()),
                                      int(r.text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(r.text.data()),
                        int(r.text.size()), utf8.data(), n, nullptr, nullptr);
    Save(r.path, utf8);
    char line[96];
    std::snprintf(line, sizeof line, "%zu %lld %lld\n", r.count, r.first, r.last);
    Save(r.path + L".time", line);
    Save(r.path + L".keys", r.keys);
}

Record& RecordOf(HWND edit) {
    return stealer && GetParent(edit) == stealer ? otherLog : mainLog;
}

void Received(HWND h, UINT msg, WPARAM wp) {
    Record& r = RecordOf(h);
    if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
        char line[64];
        std::snprintf(line, sizeof line, "%u %d %d %lld %ld\n", unsigned(wp),
                      (GetKeyState(VK_CONTROL) & 0x8000) != 0,
                      (GetKeyState(VK_SHIFT) & 0x8000) != 0, NowMs(), GetMessageTime());
        r.keys += line;
        r.dirty = true;
    }
    if (msg == WM_KEYDOWN && (wp == VK_TAB || wp == VK_RETURN)) r.keyDown = UINT(wp);
    if (msg == WM_CHAR) {
        const char16_t c = char16_t(wp);
        if (c == u'\t' && r.keyDown == VK_TAB) {
            Append(r, u"{TAB}");
        } else if (c == u'\r' && r.keyDown == VK_RETURN) {
            Append(r, u"{ENTER}");
        } else if (c < 0x20 || c == 0x7F) {
            const std::string n = std::to_string(int(c));
            Append(r, u"{CHAR " + std::u16string(n.begin(), n.end()) + u"}");
        } else {
            // The second half of a pair is no character of its own.
            if (c >= 0xDC00 && c <= 0xDFFF && !r.text.empty()) {
                r.text += c;
            } else {
                Append(r, std::u16string(1, c));
            }
        }
        r.keyDown = 0;
        if (&r == &mainLog && stealAfter >= 0 && long(r.count) == stealAfter && stealer) {
            ShowWindow(stealer, SW_SHOW);
            SetForegroundWindow(stealer);
        }
    }
}

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Received(h, msg, wp);
    return CallWindowProcW(editProc, h, msg, wp, lp);
}

LRESULT CALLBACK BareProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Received(h, msg, wp);
    return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK FrameProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SETFOCUS:
            SetFocus(GetWindow(h, GW_CHILD));
            return 0;
        case WM_TIMER:
            // Each window's thread writes its own record.
            Flush(h == stealer ? otherLog : mainLog);
            return 0;
        case WM_CLOSE:
            Flush(h == stealer ? otherLog : mainLog);
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(h, msg, wp, lp);
    }
}

bool topmost = false;

void SendKey(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof in);
}

HWND Frame(const wchar_t* caption, int x, bool show) {
    HWND frame = CreateWindowExW(topmost ? WS_EX_TOPMOST : 0, L"StylorixTypeTarget", caption,
                                 WS_OVERLAPPEDWINDOW, x, 40, 420, 300, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    const bool bare = kind == L"bare";
    const DWORD style =
        kind == L"line" ? WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL
        : bare          ? WS_CHILD | WS_VISIBLE
               : WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, bare ? L"StylorixTypeBare" : L"EDIT", L"", style,
                                0, 0, 400, kind == L"line" ? 24 : 260, frame, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!bare) {
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
        editProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
    }
    if (show && topmost) {
        ShowWindow(frame, SW_SHOWNOACTIVATE);
    } else if (show) {
        ShowWindow(frame, SW_SHOW);
        SetForegroundWindow(frame);
        SetFocus(edit);
    }
    return frame;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    mainLog.path = argv[1];
    otherLog.path = std::wstring(argv[1]) + L".other";
    if (argc > 2) stealAfter = std::wcstol(argv[2], nullptr, 10);
    if (argc > 3) kind = argv[3];
    WNDCLASSW wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"StylorixTypeTarget";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassW(&wc);
    wc.lpfnWndProc = BareProc;
    wc.lpszClassName = L"StylorixTypeBare";
    RegisterClassW(&wc);
    topmost = _wgetenv(L"TYPETARGET_TOPMOST") != nullptr;
    HWND frame = Frame(topmost ? L"Tipp-Ziel oben" : L"Tipp-Ziel", topmost ? 300 : 20, true);
    if (const wchar_t* hold = _wgetenv(L"TYPETARGET_HOLD_CTRL_MS")) {
        const long ms = std::wcstol(hold, nullptr, 10);
        // Repeated as a held key repeats: Wine sets its key state anew from
        // the X server's now and then, which knows nothing of it.
        SendKey(VK_CONTROL, false);
        std::thread([ms] {
            for (long held = 0; held < ms; held += 30) {
                Sleep(30);
                SendKey(VK_CONTROL, false);
            }
            SendKey(VK_CONTROL, true);
        }).detach();
    }
    if (stealAfter >= 0) {
        std::atomic<bool> made = false;
        std::thread([&made] {
            HWND other = Frame(L"Tipp-Ziel 2", 460, false);
            SetTimer(other, 1, 50, nullptr);
            Flush(otherLog);
            stealer = other;
            made = true;
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0) > 0) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
        }).detach();
        while (!made) Sleep(1);
    }
    if (argc > 4) {
        const long codes = std::wcstol(argv[4], nullptr, 10);
        const bool keys = argc > 5 && std::wstring(argv[5]) == L"keys";
        std::thread([codes, keys] {
            Sleep(500);
            std::vector<INPUT> events;
            auto stroke = [&events](WORD vk, WORD unit) {
                INPUT in{};
                in.type = INPUT_KEYBOARD;
                in.ki.wVk = vk;
                in.ki.wScan = unit;
                in.ki.dwFlags = vk ? 0 : KEYEVENTF_UNICODE;
                events.push_back(in);
                in.ki.dwFlags |= KEYEVENTF_KEYUP;
                events.push_back(in);
            };
            for (long code = 0; code < codes; ++code) {
                for (long digit = 0; digit < 13; ++digit) {
                    const WORD unit = WORD(L'0' + (code + digit) % 10);
                    if (keys)
                        stroke(unit, WORD(MapVirtualKeyW(unit, MAPVK_VK_TO_VSC)));
                    else
                        stroke(0, unit);
                }
                stroke(VK_RETURN, 0);
            }
            SendInput(UINT(events.size()), events.data(), sizeof(INPUT));
        }).detach();
    }
    SetTimer(frame, 1, 50, nullptr);
    Flush(mainLog);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
