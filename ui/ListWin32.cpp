// The barcode list: report view, odd rows coloured by the presenter's rule,
// the first column editable in place.

#include <windows.h>

#include <commctrl.h>

#include "HauptWin32.h"
#include "TextWin32.h"

namespace ui {

// Adds the columns in order, each at the index it has in the span and with that index as its
// subitem, so the first column is subitem 0. Widths are given at 96 DPI and pass through Scale
// before the control sees them.
void HauptWin32::AddColumns(HWND list, std::span<const ListColumn> columns) {
    int index = 0;
    for (const ListColumn& c : columns) {
        std::wstring text = platform::Widen(c.caption);
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        col.pszText = text.data();
        col.cx = Scale(c.width);
        col.iSubItem = index;
        SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(index++), LPARAM(&col));
    }
}

LRESULT HauptWin32::ListKeyDown(const NMHDR& hdr, Ctl list, void (TFHaupt::*copy)(),
                                void (TFHaupt::*type)()) {
    // Ctrl+A selects every row, Ctrl+C copies the selected ones, Ctrl+T
    // types them into the program the user was in before.
    const auto& key = *reinterpret_cast<const NMLVKEYDOWN*>(&hdr);
    // GetKeyState is negative only while Ctrl is down, so a plain A, C or T does nothing here.
    // Every path returns 0, which lets the control go on with its own handling of the key.
    if (GetKeyState(VK_CONTROL) >= 0) return 0;
    TFHaupt& form = *form_;
    if (key.wVKey == 'A') {
        LVITEMW all{};
        all.stateMask = LVIS_SELECTED;
        all.state = LVIS_SELECTED;
        // The item index -1 applies the state to every row at once.
        SendMessageW(Hwnd(list), LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&all));
    } else if (key.wVKey == 'C') {
        // The handlers come in as member pointers, and Safely wraps the call in the form.
        form.Safely([&] { (form.*copy)(); });
    } else if (key.wVKey == 'T') {
        form.Safely([&] { (form.*type)(); });
    }
    return 0;
}

void HauptWin32::SetUpList() {
    AddColumns(Hwnd(Ctl::ListView1), ListColumns());
}

LRESULT HauptWin32::ListNotify(const NMHDR& hdr) {
    TFHaupt& form = *form_;
    switch (hdr.code) {
        case NM_CUSTOMDRAW: {
            auto& cd = *reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&hdr));
            // Asking for item notifications is what makes the control send CDDS_ITEMPREPAINT for
            // each row afterwards.
            if (cd.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
            if (cd.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                // When the presenter gives no colour, the row keeps the system's window
                // background.
                const auto colour = form.RowColour(int(cd.nmcd.dwItemSpec));
                cd.clrTextBk =
                    colour ? RGB(colour->R, colour->G, colour->B) : GetSysColor(COLOR_WINDOW);
                return CDRF_DODEFAULT;
            }
            return CDRF_DODEFAULT;
        }
        case NM_DBLCLK:
            // The point clicked, not where the cursor is by now: on a busy
            // machine it may have moved on before the click is handled.
            doubleClickAt_ = reinterpret_cast<const NMITEMACTIVATE&>(hdr).ptAction;
            form.Safely([&] { form.ListView1DblClick(); });
            // Reset after the handler, so DoubleClickedRow hit-tests a point above and left of the
            // list outside a double-click and finds no row.
            doubleClickAt_ = {-1, -1};
            return 0;
        case LVN_KEYDOWN:
            return ListKeyDown(hdr, Ctl::ListView1, &TFHaupt::ListView1CopySelection,
                               &TFHaupt::BEintippenClick);
        case LVN_BEGINLABELEDITW:
            return FALSE;  // the first column may be edited
        case LVN_ENDLABELEDITW: {
            // Keep the edited text (null when the edit was cancelled).
            const auto& info = *reinterpret_cast<const NMLVDISPINFOW*>(&hdr);
            // TRUE keeps the new text, and FALSE drops a cancelled edit.
            return info.item.pszText != nullptr;
        }
        default:
            return 0;
    }
}

void HauptWin32::ClearRows() {
    SendMessageW(Built(Ctl::ListView1), LVM_DELETEALLITEMS, 0, 0);
}

void HauptWin32::AddRow(const std::vector<std::string>& cells) {
    HWND list = Built(Ctl::ListView1);
    // The new row goes at the end, so its index is the current count: with 3 rows it becomes row
    // 3.
    const int row = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (std::size_t column = 0; column < cells.size(); ++column) {
        std::wstring text = platform::Widen(cells[column]);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = int(column);
        item.pszText = text.data();
        // Column 0 inserts the row itself. The later columns set subitem text on the row that
        // insert created.
        SendMessageW(list, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW,
                     column == 0 ? 0 : WPARAM(row), LPARAM(&item));
    }
}

void HauptWin32::AddRows(const std::vector<std::vector<std::string>>& rows) {
    // Drawn once at the end: row by row, every insertion would redraw and
    // rescale the list.
    HWND list = Built(Ctl::ListView1);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    // The total is set ahead, so the control can allocate once for all rows rather than growing
    // with each insertion.
    SendMessageW(list, LVM_SETITEMCOUNT, WPARAM(RowCount() + int(rows.size())), 0);
    for (const auto& cells : rows) AddRow(cells);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    // Redrawing was off during the inserts, so the whole list is marked for repainting here.
    InvalidateRect(list, nullptr, TRUE);
}

int HauptWin32::RowCount() {
    return int(SendMessageW(Built(Ctl::ListView1), LVM_GETITEMCOUNT, 0, 0));
}

std::string HauptWin32::RowText(int row, int column) {
    // Holds up to 1023 characters plus the terminator, and a longer cell comes back cut off. The
    // message returns the length that was copied, and the buffer is trimmed to it.
    std::wstring buffer(1024, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = int(buffer.size());
    const auto n =
        SendMessageW(Built(Ctl::ListView1), LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
    buffer.resize(std::size_t(n));
    return platform::Narrow(buffer);
}

std::optional<int> HauptWin32::DoubleClickedRow() {
    HWND list = Built(Ctl::ListView1);
    LVHITTESTINFO hit{};
    hit.pt = doubleClickAt_;
    const int row = int(SendMessageW(list, LVM_HITTEST, 0, LPARAM(&hit)));
    // Row -1 means the point hit nothing, and the flags rule out hits beside the item.
    if (row < 0 || !(hit.flags & LVHT_ONITEM)) return std::nullopt;
    return row;
}

std::vector<int> HauptWin32::SelectedRows() {
    HWND list = Built(Ctl::ListView1);
    std::vector<int> rows;
    // Searching from -1 starts at the first row, and each call gives the next selected row after
    // i. A negative result ends the loop.
    for (int i = -1; (i = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED))) >= 0;)
        rows.push_back(i);
    return rows;
}

}  // namespace ui
