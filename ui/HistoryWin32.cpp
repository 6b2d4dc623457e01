// The result list of the page "Verlauf": up to 10,000 rows, kept by the view
// and drawn as the list asks for them, so that showing them costs no more
// than the rows on the screen.

#include <windows.h>

#include <commctrl.h>

#include "HauptWin32.h"
#include "TextWin32.h"

namespace ui {

// The item count is set from historyRows_, so rows added before the list was built appear as soon
// as it exists.
void HauptWin32::SetUpHistoryList() {
    HWND list = Hwnd(Ctl::ListVerlauf);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    AddColumns(list, HistoryColumns());
    SendMessageW(list, LVM_SETITEMCOUNT, WPARAM(historyRows_.size()), 0);
}

LRESULT HauptWin32::HistoryNotify(const NMHDR& hdr) {
    switch (hdr.code) {
        case LVN_GETDISPINFOW: {
            auto& info = *reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&hdr));
            const auto row = std::size_t(info.item.iItem);
            const auto column = std::size_t(info.item.iSubItem);
            // The list asks for one cell at a time. A request that wants no text, or brings no
            // buffer to hold it, is left unanswered.
            if (!(info.item.mask & LVIF_TEXT) || !info.item.pszText || info.item.cchTextMax <= 0)
                return 0;
            // A negative iItem or iSubItem becomes a huge size_t and fails the bound check, so an
            // unknown cell shows as empty text.
            const std::wstring* text =
                row < historyRows_.size() && column < historyRows_[row].size()
                    ? &historyRows_[row][column]
                    : nullptr;
            // lstrcpynW copies at most cchTextMax characters, counting the terminating zero, so a
            // longer cell is cut short.
            lstrcpynW(info.item.pszText, text ? text->c_str() : L"", info.item.cchTextMax);
            return 0;
        }
        case LVN_KEYDOWN:
            return ListKeyDown(hdr, Ctl::ListVerlauf, &TFHaupt::ListVerlaufCopySelection,
                               &TFHaupt::BVerlaufEintippenClick);
        default:
            return 0;
    }
}

void HauptWin32::ClearHistoryRows() {
    historyRows_.clear();
    if (HWND list = Hwnd(Ctl::ListVerlauf)) SendMessageW(list, LVM_SETITEMCOUNT, 0, 0);
}

void HauptWin32::AddHistoryRows(const std::vector<std::vector<std::string>>& rows) {
    for (const auto& cells : rows) {
        std::vector<std::wstring> wide;
        wide.reserve(cells.size());
        for (const std::string& cell : cells) wide.push_back(platform::Widen(cell));
        historyRows_.push_back(std::move(wide));
    }
    if (HWND list = Hwnd(Ctl::ListVerlauf)) {
        // These flags keep the scroll position and skip the full repaint a count change would
        // cause. InvalidateRect then repaints the visible rows with their new contents.
        SendMessageW(list, LVM_SETITEMCOUNT, WPARAM(historyRows_.size()),
                     LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
        InvalidateRect(list, nullptr, TRUE);
    }
}

std::vector<int> HauptWin32::SelectedHistoryRows() {
    std::vector<int> rows;
    HWND list = Hwnd(Ctl::ListVerlauf);
    if (!list) return rows;
    // Starting at -1 searches from the first row. LVM_GETNEXTITEM returns -1 when no further row
    // is selected, which ends the loop. The indices are positions in historyRows_.
    for (int i = -1; (i = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED))) >= 0;)
        rows.push_back(i);
    return rows;
}

}  // namespace ui
