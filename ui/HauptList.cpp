// The barcode list and the parameter view.

#include <algorithm>

#include "Haupt.h"
#include "Layout.h"
#include "Pen.h"
#include "ViewText.h"

namespace ui {

namespace {
constexpr int kParamLines = 30;
}  // namespace

namespace {
std::string CodeKey(const TCodes& code) {
    return char(code.Symbology) + code.Code;
}
}  // namespace

std::vector<CountedCode> TFHaupt::ShownRows() const {
    std::vector<TCodes> codes;
    for (std::int32_t i = 1; i <= CodeCount; ++i) codes.push_back(Codes[i]);
    if (Einstell.Zusammenfassen) return SummariseCodes(codes, weights_);
    std::vector<CountedCode> rows;
    for (std::size_t i = 0; i < codes.size(); ++i)
        rows.push_back({codes[i], i < weights_.size() ? weights_[i] : 1});
    return rows;
}

bool TFHaupt::CountedRows() const {
    return Einstell.Zusammenfassen || !weights_.empty();
}

void TFHaupt::ShowCodes() {
    // An empty download leaves the list as it was.
    if (CodeCount == 0) return;
    view_.ClearRows();
    std::vector<std::vector<std::string>> rows;
    readBefore_.clear();
    const bool counted = CountedRows();
    for (const CountedCode& row : ShownRows()) {
        const TCodes& code = row.code;
        const auto seen = earlierRead_.find(CodeKey(code));
        const std::uint32_t before = seen == earlierRead_.end() ? 0 : seen->second;
        readBefore_.push_back(before != 0);
        // Codes loaded from a file without symbologies have no type to name.
        // A control byte shows as its picture, as it is typed.
        rows.push_back({ControlPictures(ByteText(code.Code)), "0x" + HexByte(code.Symbology),
                        codesUntyped_ ? "" : SymbologyName(code.Symbology), "OK", "",
                        counted ? std::to_string(row.count) : "", ShownTime(before)});
    }
    view_.AddRows(rows);
    const auto earlier = std::count(readBefore_.begin(), readBefore_.end(), true);
    view_.SetStatusText(2, std::to_string(rows.size()) + " Codes, " + std::to_string(earlier) +
                               " davon schon früher gelesen");
}

void TFHaupt::LookUpArchive(std::uint32_t except) {
    earlierRead_.clear();
    const std::string folder = pen_.ArchiveFolder();
    if (!archiveIndex_ || archiveIndex_->Folder() != folder)
        archiveIndex_ = std::make_unique<ArchiveIndex>(folder);
    // A file that cannot be read now keeps what was read of it before.
    archiveIndex_->Refresh();
    for (std::int32_t i = 1; i <= CodeCount; ++i)
        earlierRead_[CodeKey(Codes[i])] = archiveIndex_->LastRead(Codes[i], except);
}

void TFHaupt::CheckBZusammenClick() {
    Einstell.Zusammenfassen = view_.Checked(Ctl::CheckBZusammen);
    // A list emptied by "Scanner löschen" stays empty.
    if (view_.RowCount() > 0) ShowCodes();
}

void TFHaupt::ShowParam(std::uint8_t mode) {
    sheet_ = {};
    if (mode != 0) {
        std::map<Ctl, std::string>& v = sheet_.values;
        v[Ctl::LPProto] = "0x" + HexByte(PenData.ProtoVersion);
        v[Ctl::LPStatus] = "0x" + HexByte(PenData.Status);
        // A control byte shows as its picture, and the page's text stays a
        // line a field.
        v[Ctl::LPFirmware] = ControlPictures(ByteText(PenData.Firmware));
        v[Ctl::LPDevID] = ControlPictures(ByteText(PenData.DeviceID));
        // Upload counter and code count only come with a code read.
        v[Ctl::LPUploads] = mode == 1 ? std::to_string(PenData.Uploads) : "";
        v[Ctl::LPCodes] = mode == 1 ? std::to_string(CodeCount) : "";
        v[Ctl::EPUserData] = PenData.UserData;
        v[Ctl::TrackBLoud] =
            std::to_string(std::min<int>(PenParam.Param02, Item(Ctl::TrackBLoud).high));
        sheet_.lines = {"Parameter:"};
        for (int nr = 1; nr <= kParamLines; ++nr)
            sheet_.lines.push_back("0x" + HexByte(std::uint8_t(nr)) + " : " + ParamTexts[nr]);
    }
    ShowSheet();
}

void TFHaupt::ShowSheet() {
    for (const SheetField& field : SheetFields()) {
        const auto it = sheet_.values.find(field.value);
        const std::string value = it == sheet_.values.end() ? "" : it->second;
        if (field.value == Ctl::TrackBLoud)
            view_.SetPosition(field.value, value.empty() ? 0 : std::stoi(value));
        else
            view_.SetText(field.value, value);
    }
    view_.SetText(Ctl::Memo2, "");
    if (!sheet_.lines.empty()) view_.AppendLines(Ctl::Memo2, sheet_.lines);
}

void TFHaupt::BUploadClick() {
    if (busy_) return;
    // The pen has no command that writes parameters.
    Box(BoxKind::Plain, "In Arbeit...");
}

std::optional<Rgb> TFHaupt::RowColour(int item) const {
    if (item >= 0 && std::size_t(item) < readBefore_.size() && readBefore_[std::size_t(item)])
        return kReadBeforeColour;
    return ListView1CustomDrawItem(item);
}

std::optional<Rgb> TFHaupt::ListView1CustomDrawItem(int item) {
    if (item % 2 == 1) return kOddRowColour;
    return std::nullopt;
}

}  // namespace ui
