// Commands on the window and its controls: waiting for it, reading and
// setting controls, pages, status bar, messages, DPI, focus and keys.

#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "Driver.h"
#include "Haupt.h"
#include "HauptView.h"

namespace uidriver {

namespace {

// A rectangle as the scripts read it: left, top, width, height.
std::string RectLine(const RECT& r) {
    // Turns right and bottom into width and height, so a rectangle of 10, 20, 110, 70 prints as
    // "10 20 100 50".
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top);
}

// The control with the keyboard focus in the window's thread.
HWND Focus() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // GetFocus answers only for the calling thread, so the window's own thread is asked through
    // GetGUIThreadInfo. cbSize must be set before the call. The command fails when no control of
    // that thread has the focus.
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(Main(), nullptr), &info) || !info.hwndFocus)
        Fail("nothing has the focus");
    return info.hwndFocus;
}

WORD KeyCode(const std::string& name) {
    // Named keys come from this table. Any other single character becomes its upper case, which is
    // the virtual-key code for letters and digits, so "p" gives 'P'. Anything else fails, and
    // since Fail never returns, nothing follows it.
    static const std::map<std::string, WORD> keys = {
        {"tab", VK_TAB},     {"down", VK_DOWN},     {"up", VK_UP},       {"left", VK_LEFT},
        {"right", VK_RIGHT}, {"return", VK_RETURN}, {"space", VK_SPACE}, {"ctrl", VK_CONTROL},
        {"shift", VK_SHIFT}, {"alt", VK_MENU}};
    if (auto it = keys.find(name); it != keys.end()) return it->second;
    if (name.size() == 1) return WORD(std::toupper(static_cast<unsigned char>(name[0])));
    Fail("no key " + name);
}

// Flags of 0 press the key; KEYEVENTF_KEYUP releases it.
INPUT Key(WORD vk, DWORD flags) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = flags;
    return in;
}

HWND StatusBar() {
    return Control(int(ui::Ctl::StatusBar1));
}

// Handles of a process from the system's handle table: Wine answers
// GetProcessHandleCount with 0, but keeps this table.
std::optional<std::uint64_t> HandlesOf(DWORD pid) {
    // The layout that NtQuerySystemInformation fills for each handle. Only ownerPid is read.
    struct Entry {
        ULONG ownerPid;
        BYTE objectType, flags;
        USHORT value;
        PVOID object;
        ULONG access;
    };
    // A count followed by that many entries. The array of one only names where the entries start;
    // the buffer decides how many fit.
    struct Table {
        ULONG count;
        Entry entries[1];
    };
    // The function is looked up at run time. Without it there is no count, and the caller prints
    // n/a.
    auto* const query = platform::ProcEntry<LONG WINAPI(ULONG, PVOID, ULONG, PULONG)>(
        GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation");
    if (!query) return std::nullopt;
    constexpr ULONG kSystemHandleInformation = 16;
    constexpr LONG kLengthMismatch = LONG(0xC0000004);
    // Starts at 64 KiB. On a length mismatch the buffer grows to at least double or to the size
    // asked for: 65536 bytes with 200000 needed becomes 200000. The call is then retried, because
    // the table can grow meanwhile. Any other negative status is a failure.
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        ULONG needed = 0;
        const LONG status =
            query(kSystemHandleInformation, buffer.data(), ULONG(buffer.size()), &needed);
        if (status == kLengthMismatch) {
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed));
            continue;
        }
        if (status < 0) return std::nullopt;
        const auto* table = reinterpret_cast<const Table*>(buffer.data());
        std::uint64_t n = 0;
        // Counts only the entries whose owner is the process asked about.
        for (ULONG i = 0; i < table->count; ++i)
            if (table->entries[i].ownerPid == pid) ++n;
        return n;
    }
}

// The process's windows, top-level and children: its USER objects as far as
// they can be seen from outside.
std::uint64_t WindowsOf(DWORD pid) {
    // The counter travels through LPARAM because the callbacks are plain functions; a lambda
    // converts to one only without captures.
    struct Count {
        DWORD pid;
        std::uint64_t n = 0;
    } count{pid};
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
            auto& c = *reinterpret_cast<Count*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(h, &owner);
            // Windows of other processes are skipped without walking their children.
            if (owner != c.pid) return TRUE;
            ++c.n;
            // EnumChildWindows visits all descendants, not only direct children, so nested
            // controls are counted too. The inner callback gets just the counter.
            EnumChildWindows(
                h,
                [](HWND, LPARAM lp) -> BOOL {
                    ++*reinterpret_cast<std::uint64_t*>(lp);
                    return TRUE;
                },
                LPARAM(&c.n));
            return TRUE;
        },
        LPARAM(&count));
    return count.n;
}

// The start bench's watcher. It is started before the program, so that its
// own start does not compete with the one timed, and it learns of the window
// from the system instead of looking for it: Wine tells other processes of a
// window's creation (though not of its showing). The hook goes as soon as the
// window is made: there is nothing more to learn, and each further event would
// wake the watcher while the program is still making its controls.
struct Watch {
    // The state is static because the event callback receives no context of its own, so only one
    // watch can run at a time.
    static inline std::wstring cls;
    static inline HWND made = nullptr;
    static inline HWINEVENTHOOK hook = nullptr;
    static void CALLBACK Created(HWINEVENTHOOK, DWORD, HWND h, LONG object, LONG, DWORD, DWORD) {
        // Ignores events after the first match, events for objects other than windows, and windows
        // whose parent is not the desktop, that is, child controls.
        if (made || object != OBJID_WINDOW || !h || GetAncestor(h, GA_PARENT) != GetDesktopWindow())
            return;
        if (ClassOf(h) != cls) return;
        made = h;
        // Unhook clears the handle as it goes, so the second call after the wait loop does
        // nothing.
        Unhook();
    }
    static void Unhook() {
        if (hook) UnhookWinEvent(std::exchange(hook, nullptr));
    }
};

std::uint64_t StampWhenShown(const std::string& cls, DWORD bound) {
    Watch::cls = platform::Widen(cls);
    // Out-of-context events arrive as messages on this thread, which is why the loop below must
    // pump messages. Events from the driver's own process are skipped.
    Watch::hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, Watch::Created,
                                  0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    if (!Watch::hook) Fail("no window events");
    // The hook is already in place when "ready" is flushed, so a script reading the pipe can start
    // the program at once without missing the creation.
    Print("ready");
    std::fflush(stdout);
    const DWORD start = GetTickCount();
    // The unsigned subtraction stays right even when GetTickCount wraps around.
    const auto late = [&] { return GetTickCount() - start > bound; };
    while (!Watch::made && !late()) {
        // Wakes for any message, or after 100 ms, to check the bound again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    Watch::Unhook();
    // A window still being made answers once its thread is back in its loop.
    for (;;) {
        // Reaching here without a window means the first loop ran out of time.
        if (!Watch::made || late()) Fail("timed out waiting for " + cls);
        DWORD_PTR answer = 0;
        // The answer is not used. The call only blocks, for up to 5 s, until the window's thread
        // has handled WM_NULL; visibility is checked after that.
        SendMessageTimeoutW(Watch::made, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
        if (IsWindowVisible(Watch::made)) break;
        Sleep(1);
    }
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t ticks =
        (std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;  // 100 ns since 1601
    // Subtracting the offset moves the origin to 1970, and dividing by 10 turns 100 ns units into
    // microseconds, as the command promises.
    return (ticks - 116444736000000000ull) / 10;
}

}  // namespace

Commands WindowCommands() {
    return {
        {"wait",
         {0, "[ms]: until the window is visible; prints its caption",
          [](const Args& a) {
              // The lambda gives the window only once it is visible, so WaitFor keeps polling
              // until then, or fails at the bound.
              HWND h = WaitFor(
                  [] {
                      HWND w = FindMain();
                      return w && IsWindowVisible(w) ? w : nullptr;
                  },
                  Bound(a, 0), "the window");
              Print(WindowText(h));
          }}},
        {"wait-stamp",
         {1,
          "CLASS [ms]: says ready, then waits until a window of the class is visible and "
          "answers; prints that moment in microseconds since 1970 (the start bench)",
          [](const Args& a) { Print(std::to_string(StampWhenShown(a[0], Bound(a, 1)))); }}},
        {"wait-made",
         {0, "[ms]: until the window exists, shown or hidden; prints its caption",
          [](const Args& a) { Print(WindowText(WaitFor(FindMain, Bound(a, 0), "the window"))); }}},
        {"wait-gone",
         {0, "[ms]: until the window no longer exists",
          [](const Args& a) {
              // The desktop window serves only as a non-null answer meaning "gone".
              WaitFor([] { return FindMain() ? nullptr : GetDesktopWindow(); }, Bound(a, 0),
                      "the window to go");
          }}},
        {"windows",
         {0, ": how many Stylorix windows exist, shown or hidden",
          [](const Args&) {
              int n = 0;
              // Adds 1 or 0 for each window. The program's boxes share the caption prefix, so they
              // are left out by the dialog class "#32770".
              EnumWindows(
                  [](HWND h, LPARAM lp) -> BOOL {
                      // As FindMain tells them: by the caption, boxes aside.
                      *reinterpret_cast<int*>(lp) +=
                          platform::Narrow(WindowText(h)).rfind(ui::kCaptionPrefix, 0) == 0 &&
                          ClassOf(h) != L"#32770";
                      return TRUE;
                  },
                  LPARAM(&n));
              Print(std::to_string(n));
          }}},
        {"zorder",
         {0, ": the visible top-level windows, front first: class, caption, foreground mark",
          [](const Args&) {
              HWND front = GetForegroundWindow();
              // GetTopWindow(nullptr) starts at the front of the z-order, and GW_HWNDNEXT walks
              // toward the back.
              for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
                  if (!IsWindowVisible(w)) continue;
                  Print((w == front ? "*" : "") + platform::Narrow(ClassOf(w)) + "|" +
                        platform::Narrow(WindowText(w)));
              }
          }}},
        {"caption", {0, ": the window's caption", [](const Args&) { Print(WindowText(Main())); }}},
        {"client",
         {0, ": client size WxH in pixels",
          [](const Args&) {
              RECT r{};
              // The client rectangle's left and top are always 0, so right and bottom are the
              // size.
              GetClientRect(Main(), &r);
              Print(std::to_string(r.right) + "x" + std::to_string(r.bottom));
          }}},
        {"frame",
         {0, ": the frame's style words",
          [](const Args&) {
              const LONG s = GetWindowLongW(Main(), GWL_STYLE);
              std::string words;
              const std::pair<LONG, const char*> bits[] = {{WS_CAPTION, "caption"},
                                                           {WS_SYSMENU, "sysmenu"},
                                                           {WS_MINIMIZEBOX, "minimize"},
                                                           {WS_MAXIMIZEBOX, "maximize"},
                                                           {WS_THICKFRAME, "sizable"}};
              for (const auto& [bit, word] : bits)
                  if ((s & bit) == bit) words += std::string(words.empty() ? "" : " ") + word;
              Print(words);
          }}},
        {"outer",
         {0, ": the window's rectangle on the screen, L T W H",
          [](const Args&) {
              RECT r{};
              GetWindowRect(Main(), &r);
              Print(RectLine(r));
          }}},
        {"state",
         {0, ": shown, hidden or minimised",
          [](const Args&) {
              HWND h = Main();
              // Hidden is checked first, so a window that is both hidden and minimised prints
              // "hidden".
              Print(!IsWindowVisible(h) ? "hidden" : IsIconic(h) ? "minimised" : "shown");
          }}},
        {"text",
         {1, "ID: a control's text",
          [](const Args& a) { Print(WindowText(Control(Number(a[0])))); }}},
        {"settext",
         {2, "ID TEXT: types a text into an edit",
          [](const Args& a) {
              // The system copies a WM_SETTEXT string into the other process, so a local pointer
              // works here, unlike the text buffers below, which need Remote.
              SendMessageW(Control(Number(a[0])), WM_SETTEXT, 0,
                           LPARAM(platform::Widen(a[1]).c_str()));
          }}},
        {"checked",
         {1, "ID: 1 when checked, else 0",
          [](const Args& a) {
              Print(SendMessageW(Control(Number(a[0])), BM_GETCHECK, 0, 0) == BST_CHECKED ? "1"
                                                                                          : "0");
          }}},
        {"click",
         {1, "ID: clicks a button, check box or radio button",
          [](const Args& a) {
              // Posted, so the call returns at once even if the click opens a modal box. Sync then
              // waits until the click has been handled.
              PostMessageW(Control(Number(a[0])), BM_CLICK, 0, 0);
              Sync();
          }}},
        {"visible",
         {1, "ID: 1 when the control is visible",
          [](const Args& a) { Print(IsWindowVisible(Control(Number(a[0]))) ? "1" : "0"); }}},
        {"enabled",
         {1, "ID: 1 when the control is enabled",
          [](const Args& a) { Print(IsWindowEnabled(Control(Number(a[0]))) ? "1" : "0"); }}},
        {"rect",
         {1, "ID: the control's rectangle in the window's client area, L T W H",
          [](const Args& a) {
              RECT r{};
              GetWindowRect(Control(Number(a[0])), &r);
              // Treats the RECT as two POINTs and maps them from screen coordinates to the main
              // window's client area.
              MapWindowPoints(nullptr, Main(), reinterpret_cast<POINT*>(&r), 2);
              Print(RectLine(r));
          }}},
        {"position",
         {1, "ID: a track bar's position",
          [](const Args& a) {
              Print(std::to_string(SendMessageW(Control(Number(a[0])), TBM_GETPOS, 0, 0)));
          }}},
        {"items",
         {1, "ID: a drop-down's entries, one a line",
          [](const Args& a) {
              for (const std::wstring& item : ComboItems(Control(Number(a[0])))) Print(item);
          }}},
        {"selection",
         {1, "ID: a drop-down's selected index (-1: none)",
          [](const Args& a) {
              Print(std::to_string(SendMessageW(Control(Number(a[0])), CB_GETCURSEL, 0, 0)));
          }}},
        {"select",
         {2, "ID INDEX: picks a drop-down entry as a user would",
          [](const Args& a) {
              HWND h = Control(Number(a[0]));
              // CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent the way the
              // control itself would send it: its id and the code in wParam, its handle in lParam.
              SendMessageW(h, CB_SETCURSEL, WPARAM(Number(a[1])), 0);
              SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), CBN_SELCHANGE),
                           LPARAM(h));
          }}},
        {"tabs",
         {1, "ID: the page control's tabs, one a line, the active one marked *",
          [](const Args& a) {
              HWND h = Control(Number(a[0]));
              // Room for the record plus 512 bytes; 255 wide characters take 510 of them.
              Remote remote(h, sizeof(TCITEMW) + 512);
              const int n = int(SendMessageW(h, TCM_GETITEMCOUNT, 0, 0));
              const int active = int(SendMessageW(h, TCM_GETCURSEL, 0, 0));
              for (int i = 0; i < n; ++i) {
                  TCITEMW item{};
                  item.mask = TCIF_TEXT;
                  Print((i == active ? "*" : "") +
                        ItemText(remote, h, TCM_GETITEMW, WPARAM(i), item, 255));
              }
          }}},
        {"tab",
         {2, "ID INDEX: changes to a page as a user would",
          [](const Args& a) {
              // TCM_SETCURFOCUS selects the page and notifies the parent, unlike TCM_SETCURSEL,
              // which changes the tab silently.
              SendMessageW(Control(Number(a[0])), TCM_SETCURFOCUS, WPARAM(Number(a[1])), 0);
              Sync();
          }}},
        {"status",
         {1, "N: the status bar's panel N",
          [](const Args& a) {
              HWND h = StatusBar();
              // The text is written into the window's process, and up to 1000 characters, 2000
              // bytes, are read back from the 2048.
              Remote remote(h, 2048);
              SendMessageW(h, SB_GETTEXTW, WPARAM(Number(a[0])), LPARAM(remote.Address()));
              Print(remote.ReadText(0, 1000));
          }}},
        {"parts",
         {0, ": the status bar's panel right edges",
          [](const Args&) {
              HWND h = StatusBar();
              Remote remote(h, 64);
              // Fills up to 8 right edges into the remote array and returns the number of panels.
              const int n = int(SendMessageW(h, SB_GETPARTS, 8, LPARAM(remote.Address())));
              int edges[8] = {};
              remote.Read(0, edges, sizeof edges);
              std::string line;
              for (int i = 0; i < n; ++i) line += (i ? " " : "") + std::to_string(edges[i]);
              Print(line);
          }}},
        {"send",
         {3, "MSG WPARAM LPARAM: sends a message to the window, prints the result",
          [](const Args& a) {
              DWORD_PTR result = 0;
              // Each argument can be a number or a control's name. The command fails if the window
              // gives no answer within kDefaultWait. The result is printed signed, so -1 reads as
              // -1.
              if (!SendMessageTimeoutW(Main(), UINT(Number(a[0])), WPARAM(Number(a[1])),
                                       LPARAM(Number(a[2])), SMTO_NORMAL, kDefaultWait, &result))
                  Fail("no answer");
              Print(std::to_string(LONG_PTR(result)));
          }}},
        {"post",
         {3, "MSG WPARAM LPARAM: posts a message to the window",
          [](const Args& a) {
              // Returns without waiting and without a result.
              PostMessageW(Main(), UINT(Number(a[0])), WPARAM(Number(a[1])), LPARAM(Number(a[2])));
          }}},
        {"dpi-change",
         {1, "DPI: tells the window it moved to a monitor of that DPI",
          [](const Args& a) {
              HWND h = Main();
              RECT r{};
              GetWindowRect(h, &r);  // the suggested place: where it is
              Remote remote(h, sizeof r);
              remote.Write(0, &r, sizeof r);
              const WORD dpi = WORD(Number(a[0]));
              DWORD_PTR ignored = 0;
              // lParam must point to a rectangle inside the window's process. Both words of wParam
              // carry the same DPI.
              SendMessageTimeoutW(h, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(dpi, dpi),
                                  LPARAM(remote.Address()), SMTO_NORMAL, kDefaultWait, &ignored);
          }}},
        {"focus",
         {0, ": the control with the keyboard focus, by name",
          [](const Args&) {
              const int id = GetDlgCtrlID(Focus());
              // Prints the first name whose id matches; the bare number is printed when no name
              // does.
              for (const auto& [name, n] : ControlNames())
                  if (n == id) return Print(name);
              Print(std::to_string(id));
          }}},
        {"keys",
         {1, "KEY[+KEY...]: types a key combination (e.g. tab, shift+tab, ctrl+tab, alt+p)",
          [](const Args& a) {
              SetForegroundWindow(Main());
              std::vector<WORD> codes;
              // Splits at each '+'. For "shift+tab": "shift" from 0 up to the '+' at 5, then the
              // rest from 6 once find gives npos.
              for (std::size_t from = 0;;) {
                  const std::size_t plus = a[0].find('+', from);
                  codes.push_back(KeyCode(a[0].substr(from, plus - from)));
                  if (plus == std::string::npos) break;
                  from = plus + 1;
              }
              // Down in the order given, up in the reverse.
              std::vector<INPUT> input;
              // For "shift+tab" the input reads shift down, tab down, tab up, shift up.
              for (WORD vk : codes) input.push_back(Key(vk, 0));
              for (auto it = codes.rbegin(); it != codes.rend(); ++it)
                  input.push_back(Key(*it, KEYEVENTF_KEYUP));
              Input(input);
              // Gives the system time to deliver the injected input to the window before Sync
              // waits on it.
              Sleep(100);
              Sync();
          }}},
        {"resources",
         {0,
          ": the window's process: handles, GDI and USER objects, working set and its peak "
          "in KB, a line each (n/a: the system does not tell); windows: its windows, top-level and "
          "children",
          [](const Args&) {
              DWORD pid = 0;
              GetWindowThreadProcessId(Main(), &pid);
              const platform::OwnedProcess process(
                  OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
              if (!process) Fail("cannot open the window's process");
              auto line = [](const char* name, bool told, std::uint64_t value) {
                  Print(std::string(name) + " " + (told ? std::to_string(value) : "n/a"));
              };
              DWORD handles = 0;
              // A count of 0, as Wine gives, falls back to the system's handle table.
              if (GetProcessHandleCount(process.Get(), &handles) && handles != 0)
                  line("handles", true, handles);
              else if (const auto n = HandlesOf(pid))
                  line("handles", true, *n);
              else
                  line("handles", false, 0);
              for (const auto& [name, kind] :
                   {std::pair{"gdi", GR_GDIOBJECTS}, std::pair{"user", GR_USEROBJECTS}}) {
                  // GetGuiResources returns 0 both on failure and for a true zero. The last error
                  // is cleared first, so a zero with the error unchanged counts as an answer.
                  SetLastError(ERROR_SUCCESS);
                  const DWORD n = GetGuiResources(process.Get(), kind);
                  line(name, n != 0 || GetLastError() == ERROR_SUCCESS, n);
              }
              line("windows", true, WindowsOf(pid));
              PROCESS_MEMORY_COUNTERS memory{};
              // On failure the counters stay zero, but both lines then print n/a.
              const bool told = GetProcessMemoryInfo(process.Get(), &memory, sizeof memory);
              line("working-set-kb", told, memory.WorkingSetSize / 1024);
              line("peak-working-set-kb", told, memory.PeakWorkingSetSize / 1024);
          }}},
        {"atom",
         {1, "TEXT: adds a global atom, prints its number",
          [](const Args& a) {
              // Adding the same text again returns the same number and raises its reference count.
              // A result of 0 means the atom was not added.
              Print(std::to_string(GlobalAddAtomW(platform::Widen(a[0]).c_str())));
          }}},
    };
}

}  // namespace uidriver
