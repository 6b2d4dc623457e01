// The controls: created from the layout table, placed for the window's DPI,
// and read and set by id.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "HauptWin32.h"
#include "TextWin32.h"

namespace ui {

namespace {

// A spin field's up-down gets the field's own id plus this offset as its window id, so the two
// only stay apart while layout ids stay below the offset.
constexpr int kSpinButtonOffset = 0x1000;  // window id of a spin field's up-down

// The window class and the two style words handed to CreateWindowExW for one layout kind.
struct ClassAndStyle {
    const wchar_t* cls;
    DWORD style;
    DWORD exStyle;
};

// Maps an item's kind and style flags to a class and styles. WS_CHILD, WS_VISIBLE and WS_GROUP are
// added later by MakeControl, and a kind not listed falls through to a plain STATIC with no style.
ClassAndStyle Win32Kind(const LayoutItem& item) {
    // ReadOnly is read only by the Edit and Memo cases; a Spin field ignores it.
    const bool ro = item.style & ReadOnly;
    switch (item.kind) {
        case Kind::Group:
            return {L"BUTTON", BS_GROUPBOX, 0};
        case Kind::Button:
            return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
        case Kind::Radio:
            return {L"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP, 0};
        case Kind::Check:
            return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0};
        case Kind::Label:
            return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
        case Kind::Edit:
            return {L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP | (ro ? DWORD(ES_READONLY) : 0u),
                    WS_EX_CLIENTEDGE};
        case Kind::Spin:
            // A spin field is a plain edit here; MakeControl creates its up-down separately and
            // makes it the edit's buddy.
            return {L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
        case Kind::Combo:
            return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0};
        case Kind::Tabs:
            // Holds its pages: Tab goes from the tabs into the shown page.
            return {WC_TABCONTROLW, WS_TABSTOP | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
        case Kind::Page:
            // Pages become children of the tab control (see Container), and WS_EX_CONTROLPARENT
            // lets dialog navigation step into their controls.
            return {kPageClass, 0, WS_EX_CONTROLPARENT};
        case Kind::List:
            // Owner-data lists get LVS_OWNERDATA and all other lists get in-place label editing; a
            // list never has both.
            return {WC_LISTVIEWW,
                    LVS_REPORT | LVS_SHOWSELALWAYS | WS_TABSTOP |
                        (item.style & OwnerData ? DWORD(LVS_OWNERDATA) : DWORD(LVS_EDITLABELS)),
                    WS_EX_CLIENTEDGE};
        case Kind::Memo:
            return {L"EDIT",
                    ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP |
                        (ro ? DWORD(ES_READONLY) : 0u),
                    WS_EX_CLIENTEDGE};
        case Kind::TrackBar:
            return {TRACKBAR_CLASSW,
                    TBS_AUTOTICKS | WS_TABSTOP | (item.style & TicksBoth ? DWORD(TBS_BOTH) : 0u),
                    0};
        case Kind::Panel:
            // Centered picks SS_CENTER, otherwise SS_LEFT; SS_CENTERIMAGE centres a single text
            // line vertically in the bordered box.
            return {L"STATIC",
                    (item.style & Centered ? DWORD(SS_CENTER) : DWORD(SS_LEFT)) | SS_CENTERIMAGE |
                        WS_BORDER,
                    0};
        case Kind::StatusBar:
            // No style at all: MakeControl creates the bar with a zero rectangle and lets it place
            // itself.
            return {STATUSCLASSNAMEW, 0, 0};
    }
    return {L"STATIC", 0, 0};
}

// Only digits and a sign in a spin field, as many as its range needs.
LRESULT CALLBACK SpinEditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    // Printable characters other than digits and the two signs are dropped with a beep. Codes
    // below the space, such as backspace, pass on to the edit.
    if (msg == WM_CHAR && wp >= L' ' && !(wp >= L'0' && wp <= L'9') && wp != L'-' && wp != L'+') {
        MessageBeep(MB_OK);
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

// A negative height asks for the character height in pixels rather than the cell height. The
// default family asks for a variable-pitch sans-serif face.
HFONT MakeFont(const wchar_t* face, int height, int weight,
               BYTE family = DEFAULT_PITCH | FF_SWISS) {
    LOGFONTW lf{};
    lf.lfPitchAndFamily = family;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    // Copies at most LF_FACESIZE - 1 characters and always terminates, so a long face name is cut
    // short rather than overrunning the array.
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

}  // namespace

// Rebuilds every font for the current dpi_, and each Reset replaces the previous handle. The brush
// does not depend on DPI and is made only once.
void HauptWin32::MakeFonts() {
    // The TrueType twin of the classic dialog font: sharp at every DPI.
    const int eightPoint = -MulDiv(8, int(dpi_), 72);
    // Worked: at 96 DPI eightPoint is -MulDiv(8, 96, 72) = -11 (MulDiv rounds 10.67); at 144 DPI
    // it is -16.
    font_.Reset(MakeFont(L"Microsoft Sans Serif", eightPoint, FW_NORMAL));
    bold_.Reset(MakeFont(L"Microsoft Sans Serif", eightPoint, FW_BOLD));
    // These two sizes come from Scale on layout units, not from a point size like the regular and
    // fixed fonts.
    large_.Reset(MakeFont(L"Microsoft Sans Serif", -Scale(19), FW_NORMAL));
    panelFont_.Reset(MakeFont(L"Microsoft Sans Serif", -Scale(16), FW_BOLD));
    fixed_.Reset(
        MakeFont(L"Courier New", -MulDiv(9, int(dpi_), 72), FW_NORMAL, FIXED_PITCH | FF_MODERN));
    if (!yellow_) yellow_.Reset(CreateSolidBrush(kYellow));
}

// A panel always gets the panel font. Otherwise the first of FixedPitch, Large and Bold wins, so
// an item marked Large and Bold gets the large normal-weight font.
HFONT HauptWin32::FontFor(const LayoutItem& item) const {
    if (item.kind == Kind::Panel) return panelFont_.Get();
    if (item.style & FixedPitch) return fixed_.Get();
    if (item.style & Large) return large_.Get();
    if (item.style & Bold) return bold_.Get();
    return font_.Get();
}

// Null for an id whose window is not made yet (still held) or that was never made; ApplyLayout and
// ShowPage skip such ids.
HWND HauptWin32::Hwnd(Ctl id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// The window holds controls, the page control its pages, a page its controls;
// groups only frame theirs.
HWND HauptWin32::Container(Ctl parent) const {
    // The first Page or Tabs ancestor is the real parent window. If that page is not built yet,
    // Hwnd gives null.
    while (parent != Ctl::None) {
        const LayoutItem& p = Item(parent);
        if (p.kind == Kind::Page || p.kind == Kind::Tabs) return Hwnd(parent);
        parent = p.parent;
    }
    return hwnd_;
}

// Layout rectangles are relative to their parent. Offsets are added up to, but not including, the
// nearest page, whose client area is the origin. Example: a check at (8,20) in a group at (10,40)
// on a page ends up at (18,60). A page keeps its own rect.
Rect HauptWin32::Absolute(const LayoutItem& item) const {
    Rect r = item.rect;
    if (item.kind == Kind::Page) return r;
    for (Ctl p = item.parent; p != Ctl::None; p = Item(p).parent) {
        const LayoutItem& parent = Item(p);
        if (parent.kind == Kind::Page) break;
        r.Left += parent.rect.Left;
        r.Top += parent.rect.Top;
    }
    return r;
}

namespace {

// The page a control lies on; Ctl::None for the window's own controls and
// the pages themselves.
Ctl PageOf(const LayoutItem& item) {
    for (Ctl p = item.parent; p != Ctl::None; p = Item(p).parent)
        if (Item(p).kind == Kind::Page) return p;
    return Ctl::None;
}

}  // namespace

// Tabs are inserted in table order, so a page's tab index is its position among the Page items,
// the same count ShowPage uses. The tab control must come before its pages in the table, or Hwnd
// gives null and no tab is added.
void HauptWin32::CreateControls() {
    // Under Wine every control costs the window server about a millisecond:
    // only what is seen at once is made now. The pages (the one shown comes
    // with ShowPage) and the hidden wait panel wait.
    int pageIndex = 0;
    const std::vector<LayoutItem>& layout = Layout();
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const LayoutItem& item = layout[i];
        if (item.kind == Kind::Page) {
            TCITEMW tab{};
            tab.mask = TCIF_TEXT;
            std::wstring text = platform::Widen(item.caption);
            // The pointer into text stays valid because text lives until after the insert message
            // returns.
            tab.pszText = text.data();
            SendMessageW(Hwnd(Ctl::PageControl1), TCM_INSERTITEMW, WPARAM(pageIndex++),
                         LPARAM(&tab));
        }
        if (PageOf(item) != Ctl::None || item.kind == Kind::Page || (item.style & Hidden)) {
            Held& held = held_[item.id];
            // A drop-down list's caption is not stored: its text is its selected entry.
            if (item.kind != Kind::Combo) held.text = platform::Widen(item.caption);
            for (const std::string& entry : item.items)
                held.items.push_back(platform::Widen(entry));
            continue;
        }
        // Everything else is made now, in table order, so containers exist before their children.
        MakeControl(i);
    }
}

// Creates the window for layout[index], then applies any held state and erases it, so every later
// setter for this id goes to the window instead.
HWND HauptWin32::MakeControl(std::size_t index) {
    const std::vector<LayoutItem>& layout = Layout();
    const LayoutItem& item = layout[index];
    auto found = held_.find(item.id);
    Held* held = found == held_.end() ? nullptr : &found->second;
    HINSTANCE inst = GetModuleHandleW(nullptr);
    // Raised for the whole creation and paired with the decrement just before the return.
    ++quiet_;

    ClassAndStyle k = Win32Kind(item);
    DWORD style = WS_CHILD | k.style;
    // A page is shown by ShowPage.
    if (!(item.style & Hidden) && item.kind != Kind::Page) style |= WS_VISIBLE;
    // Radio buttons of one group box form one group for the arrow keys.
    const LayoutItem* previous = index > 0 ? &layout[index - 1] : nullptr;
    // Example: three radios in a row under one group box. The first gets WS_GROUP and the next two
    // continue its group. Any other item between two radios starts a new group.
    const bool continuesRadioGroup = item.kind == Kind::Radio && previous &&
                                     previous->kind == Kind::Radio &&
                                     previous->parent == item.parent;
    if (!continuesRadioGroup) style |= WS_GROUP;
    std::wstring caption;
    // Pages and drop-downs are created without a title.
    if (item.kind != Kind::Page && item.kind != Kind::Combo)
        caption = held ? held->text : platform::Widen(item.caption);
    // Placed at once: moving it afterwards would cost as much again.
    const Rect r = Absolute(item);
    int x = Scale(r.Left), y = Scale(r.Top), w = Scale(r.Width), h = Scale(r.Height);
    // A drop-down's height includes its open list.
    if (item.kind == Kind::Combo) h = Scale(r.Height + 160);
    // The status bar places itself along the bottom edge.
    if (item.kind == Kind::StatusBar) x = y = w = h = 0;
    // The Ctl value becomes the window id, so notifications from the control carry it.
    HWND hwnd = CreateWindowExW(
        k.exStyle, k.cls, caption.c_str(), style, x, y, w, h, Container(item.parent),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), inst, nullptr);
    // Registered before the kind-specific setup, because SetItems and the list setup look the
    // window up by id.
    controls_[item.id] = hwnd;
    // FALSE: no repaint for the font change yet.
    SendMessageW(hwnd, WM_SETFONT, WPARAM(FontFor(item)), FALSE);
    if (item.style & Yellow) yellowControls_.push_back(hwnd);

    switch (item.kind) {
        case Kind::Combo:
            // Without held state the entries come straight from the table through SetItems, with
            // nothing selected. With held state, its entries and its selection are used, and a
            // selection of -1 selects nothing.
            if (!held) {
                SetItems(item.id, item.items);
                break;
            }
            for (const std::wstring& entry : held->items)
                SendMessageW(hwnd, CB_ADDSTRING, 0, LPARAM(entry.c_str()));
            SendMessageW(hwnd, CB_SETCURSEL, WPARAM(held->selection), 0);
            break;
        case Kind::Spin: {
            // The up-down is a sibling in the same container with an empty rectangle. UDM_SETBUDDY
            // below lets UDS_ALIGNRIGHT seat it on the edit's right edge.
            HWND ud = CreateWindowExW(
                0, UPDOWN_CLASSW, nullptr,
                WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS |
                    UDS_NOTHOUSANDS,
                0, 0, 0, 0, Container(item.parent),
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(int(item.id) + kSpinButtonOffset)),
                inst, nullptr);
            spinButtons_[item.id] = ud;
            // UDM_SETRANGE32 takes the low end in wParam and the high end in lParam.
            SendMessageW(ud, UDM_SETRANGE32, WPARAM(item.low), LPARAM(item.high));
            // The text limit is the digit count of the high end: a high end of 300 allows 3
            // characters.
            SendMessageW(hwnd, EM_LIMITTEXT, std::to_wstring(item.high).size(), 0);
            SetWindowSubclass(hwnd, SpinEditProc, 1, 0);
            SendMessageW(ud, UDM_SETBUDDY, WPARAM(hwnd), 0);
            break;
        }
        case Kind::TrackBar:
            // MAKELPARAM packs low and high into 16-bit halves. A held position is applied
            // afterwards; otherwise the bar keeps its default position.
            SendMessageW(hwnd, TBM_SETRANGE, FALSE, MAKELPARAM(item.low, item.high));
            if (held) SendMessageW(hwnd, TBM_SETPOS, TRUE, held->position);
            break;
        case Kind::List:
            // The history list gets its own set-up; every other list gets the common one.
            if (item.id == Ctl::ListVerlauf)
                SetUpHistoryList();
            else
                SetUpList();
            break;
        case Kind::StatusBar: {
            // SB_SETPARTS wants the right edge of each part, so the widths are summed: widths 100
            // and 50 give edges 100 and 150, each scaled.
            int edges[std::size(kStatusPanels)];
            int right = 0;
            for (std::size_t i = 0; i < std::size(kStatusPanels); ++i)
                edges[i] = right += Scale(kStatusPanels[i]);
            SendMessageW(hwnd, SB_SETPARTS, std::size(edges), LPARAM(edges));
            // An empty WM_SIZE makes the bar fit itself to its parent's bottom edge now.
            SendMessageW(hwnd, WM_SIZE, 0, 0);
            break;
        }
        default:
            break;
    }
    // Held state is applied after the kind's own set-up, so it overrides the defaults set there.
    if (held) {
        if (held->checked) SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
        if (!held->enabled) EnableWindow(hwnd, FALSE);
        // Set by AppendLines: the caret goes to the end and the view scrolls to the last line.
        if (held->caretAtEnd) {
            const int end = GetWindowTextLengthW(hwnd);
            SendMessageW(hwnd, EM_SETSEL, WPARAM(end), LPARAM(end));
            SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
        }
        held_.erase(found);
    }
    // Before FinishStartStep makes tooltip_, no tips are added; that step then adds them for every
    // control made so far.
    if (tooltip_) AddTip(item, hwnd);
    --quiet_;
    return hwnd;
}

void HauptWin32::BuildPage(Ctl page) {
    // The held item of this id (the page itself, first in the table), then
    // what lies on it.
    const std::vector<LayoutItem>& layout = Layout();
    // The held_ check makes a repeated call skip items already made. Table order puts the page
    // before the controls that need it as their container.
    for (std::size_t i = 0; i < layout.size(); ++i)
        if (held_.count(layout[i].id) && (layout[i].id == page || PageOf(layout[i]) == page))
            MakeControl(i);
}

// TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip watch the
// control's mouse messages itself. An item without a tip adds nothing.
void HauptWin32::AddTip(const LayoutItem& item, HWND h) {
    if (item.tip.empty()) return;
    std::wstring tip = platform::Widen(item.tip);
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = hwnd_;
    ti.uId = reinterpret_cast<UINT_PTR>(h);
    ti.lpszText = tip.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, LPARAM(&ti));
}

// Called repeatedly and returns true while steps remain. The first call makes the tooltip and tray
// icon, the second reports the start, and later calls make up to eight held controls each until
// held_ is empty. Without a window it returns false at once.
bool HauptWin32::FinishStartStep() {
    if (!hwnd_) return false;
    if (!tooltip_) {
        tooltip_ =
            CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
        for (const LayoutItem& item : Layout())
            if (HWND h = Hwnd(item.id)) AddTip(item, h);
        ShowTrayIcon();
        return true;
    }
    if (!started_) {
        started_ = true;
        // Inside Safely, so an exception from the start handler ends in an error box instead of
        // leaving this step.
        form_->Safely([this] { form_->FormStarted(); });
        return !held_.empty();
    }
    // A few milliseconds a step.
    constexpr int kControlsAStep = 8;
    const std::vector<LayoutItem>& layout = Layout();
    int made = 0;
    // Example: 20 held items take three calls making 8, 8 and 4; the last returns false.
    for (std::size_t i = 0; i < layout.size() && made < kControlsAStep; ++i)
        if (held_.count(layout[i].id)) {
            MakeControl(i);
            ++made;
        }
    return !held_.empty();
}

// The pointer stays valid until MakeControl erases the entry.
HauptWin32::Held* HauptWin32::HeldFor(Ctl id) {
    auto it = held_.find(id);
    return it == held_.end() ? nullptr : &it->second;
}

// Makes the window on demand if the id is still held; otherwise it only looks the window up.
HWND HauptWin32::Built(Ctl id) {
    // A control of a page comes with its page; a held one of the window's own
    // (the wait panel) or a page itself is what BuildPage makes for its id.
    if (held_.count(id)) {
        const Ctl page = PageOf(Item(id));
        BuildPage(page != Ctl::None ? page : id);
    }
    return Hwnd(id);
}

// Fonts come from FontFor, so they are whatever MakeFonts last built. Items without a window are
// skipped here and get the then-current scale when they are made.
void HauptWin32::ApplyLayout() {
    ++quiet_;
    for (const LayoutItem& item : Layout()) {
        HWND h = Hwnd(item.id);
        if (!h) continue;  // its page is built later, for the DPI of then
        SendMessageW(h, WM_SETFONT, WPARAM(FontFor(item)), FALSE);
        if (item.kind == Kind::StatusBar) {
            int edges[std::size(kStatusPanels)];
            int right = 0;
            for (std::size_t i = 0; i < std::size(kStatusPanels); ++i)
                edges[i] = right += Scale(kStatusPanels[i]);
            SendMessageW(h, SB_SETPARTS, std::size(edges), LPARAM(edges));
            SendMessageW(h, WM_SIZE, 0, 0);
            continue;
        }
        const Rect r = Absolute(item);
        // A drop-down's height includes its open list.
        const int height = item.kind == Kind::Combo ? Scale(r.Height + 160) : Scale(r.Height);
        SetWindowPos(h, nullptr, Scale(r.Left), Scale(r.Top), Scale(r.Width), height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (item.kind == Kind::Spin) {
            // The edit has just moved, so setting the buddy again re-seats the up-down beside it.
            SendMessageW(spinButtons_[item.id], UDM_SETBUDDY, WPARAM(h), 0);
        }
        if (item.kind == Kind::List) {
            int column = 0;
            // Column widths are set in the order of the column table, index 0 first.
            for (const ListColumn& c :
                 item.id == Ctl::ListVerlauf ? HistoryColumns() : ListColumns())
                SendMessageW(h, LVM_SETCOLUMNWIDTH, WPARAM(column++), Scale(c.width));
        }
    }
    // Floating controls (the wait panel) lie above their siblings.
    for (const LayoutItem& item : Layout())
        if ((item.style & Floating) && Hwnd(item.id))
            SetWindowPos(Hwnd(item.id), HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    --quiet_;
    // TRUE also erases the background of the whole window once the moves are done.
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// The chosen page is built before it is shown. The others are hidden if they exist, and unbuilt
// pages with a null window are skipped.
void HauptWin32::ShowPage(int index) {
    SendMessageW(Hwnd(Ctl::PageControl1), TCM_SETCURSEL, WPARAM(index), 0);
    int i = 0;
    for (const LayoutItem& item : Layout()) {
        if (item.kind != Kind::Page) continue;
        if (i == index) BuildPage(item.id);
        if (HWND h = Hwnd(item.id)) ShowWindow(h, i == index ? SW_SHOW : SW_HIDE);
        ++i;
    }
}

void HauptWin32::SetActivePage(Page page) {
    ShowPage(int(page));
}

Page HauptWin32::ActivePage() {
    // TCM_GETCURSEL gives -1 when no tab is selected, and that is cast to Page unchanged.
    return Page(SendMessageW(Hwnd(Ctl::PageControl1), TCM_GETCURSEL, 0, 0));
}

void HauptWin32::SetText(Ctl id, const std::string& text) {
    std::string shown = text;
    if (Item(id).kind == Kind::Memo) {
        // Lines end in CR LF in a multi-line edit.
        shown.clear();
        // Example: "a\nb" becomes "a\r\nb", while "a\r\nb" stays as it is because its '\n' already
        // follows '\r'.
        for (char c : text) {
            if (c == '\n' && (shown.empty() || shown.back() != '\r')) shown += '\r';
            shown += c;
        }
    }
    if (Held* held = HeldFor(id)) {
        held->text = platform::Widen(shown);
        // The text was replaced, so there is no appended end to scroll to.
        held->caretAtEnd = false;
        return;
    }
    ++quiet_;
    SetWindowTextW(Hwnd(id), platform::Widen(shown).c_str());
    --quiet_;
}

std::string HauptWin32::Text(Ctl id) {
    if (const Held* held = HeldFor(id)) {
        // A drop-down list's text is its selected entry.
        if (Item(id).kind != Kind::Combo) return platform::Narrow(held->text);
        const auto selected = std::size_t(held->selection);
        // A selection of -1 gives an empty string.
        return held->selection < 0 ? std::string() : platform::Narrow(held->items[selected]);
    }
    HWND h = Hwnd(id);
    // One extra character for the terminator; the string is then cut to the count actually copied.
    std::wstring text(std::size_t(GetWindowTextLengthW(h)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(h, text.data(), int(text.size()))));
    return platform::Narrow(text);
}

void HauptWin32::SetChecked(Ctl id, bool checked) {
    if (Held* held = HeldFor(id)) {
        held->checked = checked;
        return;
    }
    ++quiet_;
    SendMessageW(Hwnd(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    --quiet_;
}

bool HauptWin32::Checked(Ctl id) {
    if (const Held* held = HeldFor(id)) return held->checked;
    return SendMessageW(Hwnd(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void HauptWin32::SetEnabled(Ctl id, bool enabled) {
    if (Held* held = HeldFor(id)) {
        held->enabled = enabled;
        return;
    }
    EnableWindow(Hwnd(id), enabled);
}

void HauptWin32::SetPosition(Ctl id, int position) {
    if (Held* held = HeldFor(id)) {
        // A track bar keeps its position within its range.
        const LayoutItem& item = Item(id);
        if (item.kind == Kind::TrackBar)
            held->position = std::clamp(position, item.low, item.high);
        else
            held->text = std::to_wstring(position);
        return;
    }
    ++quiet_;
    if (Item(id).kind == Kind::TrackBar)
        SendMessageW(Hwnd(id), TBM_SETPOS, TRUE, position);
    else
        SetWindowTextW(Hwnd(id), std::to_wstring(position).c_str());
    --quiet_;
}

void HauptWin32::SetItems(Ctl id, const std::vector<std::string>& items) {
    if (Held* held = HeldFor(id)) {
        held->items.clear();
        for (const std::string& entry : items) held->items.push_back(platform::Widen(entry));
        // New entries leave nothing selected, just as CB_RESETCONTENT does on a made window.
        held->selection = -1;
        return;
    }
    ++quiet_;
    HWND h = Hwnd(id);
    SendMessageW(h, CB_RESETCONTENT, 0, 0);
    for (const std::string& entry : items)
        SendMessageW(h, CB_ADDSTRING, 0, LPARAM(platform::Widen(entry).c_str()));
    --quiet_;
}

void HauptWin32::SetSelection(Ctl id, int index) {
    if (Held* held = HeldFor(id)) {
        // An index off the list selects nothing.
        held->selection = index >= 0 && std::size_t(index) < held->items.size() ? index : -1;
        return;
    }
    ++quiet_;
    SendMessageW(Hwnd(id), CB_SETCURSEL, WPARAM(index), 0);
    --quiet_;
}

int HauptWin32::Selection(Ctl id) {
    if (const Held* held = HeldFor(id)) return held->selection;
    return int(SendMessageW(Hwnd(id), CB_GETCURSEL, 0, 0));
}

void HauptWin32::AppendLines(Ctl id, const std::vector<std::string>& lines) {
    Held* held = HeldFor(id);
    HWND h = Hwnd(id);
    std::string add;
    // "\r\n" goes before every line except the first one added to an empty control. Example: lines
    // {"a","b"} give "a\r\nb" on an empty memo and "\r\na\r\nb" on one holding "x".
    const bool empty = held ? held->text.empty() : GetWindowTextLengthW(h) == 0;
    for (const std::string& line : lines) {
        if (!(empty && add.empty())) add += "\r\n";
        add += line;
    }
    if (held) {
        held->text += platform::Widen(add);
        held->caretAtEnd = true;
        return;
    }
    ++quiet_;
    const int end = GetWindowTextLengthW(h);
    // The caret is moved to the end first, so EM_REPLACESEL inserts there instead of over a user's
    // selection. FALSE means the insert cannot be undone.
    SendMessageW(h, EM_SETSEL, WPARAM(end), LPARAM(end));
    SendMessageW(h, EM_REPLACESEL, FALSE, LPARAM(platform::Widen(add).c_str()));
    --quiet_;
}

void HauptWin32::SetCaption(const std::string& caption) {
    SetWindowTextW(hwnd_, platform::Widen(caption).c_str());
}

void HauptWin32::SetStatusText(int panel, const std::string& text) {
    // The panel index is zero-based and counts the parts set by SB_SETPARTS.
    SendMessageW(Hwnd(Ctl::StatusBar1), SB_SETTEXTW, WPARAM(panel),
                 LPARAM(platform::Widen(text).c_str()));
}

void HauptWin32::SetWaitVisible(bool visible) {
    // A panel that is still held was never shown, so hiding it would only build it for nothing.
    if (!visible && HeldFor(Ctl::PInsert)) return;  // never shown yet
    HWND h = Built(Ctl::PInsert);
    // Raised to the top before showing so it lies above its siblings. SW_SHOWNA does not activate
    // it, and UpdateWindow paints it at once.
    if (visible) SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(h, visible ? SW_SHOWNA : SW_HIDE);
    UpdateWindow(h);
}

void HauptWin32::MoveWait(Point topLeft) {
    // topLeft is in layout units and scaled here; Built makes the panel first if it is still held.
    SetWindowPos(Built(Ctl::PInsert), nullptr, Scale(topLeft.X), Scale(topLeft.Y), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Size HauptWin32::OuterSize() {
    // The restored window's size: a minimised or hidden window's own rectangle
    // is the task bar button's or nothing, and the wait panel would be placed
    // off the window that comes back.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    RECT r{};
    // Only the width and height of rcNormalPosition are used, so its coordinate origin does not
    // matter. GetWindowRect is the fallback if the placement cannot be read.
    if (GetWindowPlacement(hwnd_, &placement))
        r = placement.rcNormalPosition;
    else
        GetWindowRect(hwnd_, &r);
    return {Unscale(r.right - r.left), Unscale(r.bottom - r.top)};
}

}  // namespace ui
