// The page "Weitergabe" and typing the codes into another program, as a
// keyboard would: after the watch's read into the window in front, or from
// the list into the window the user was in before.

#include <algorithm>

#include "Haupt.h"
#include "Layout.h"
#include "ParamSheet.h"
#include "Pen.h"
#include "TypePlan.h"
#include "ViewText.h"

namespace ui {

namespace {

std::string Barcodes(std::size_t n) {
    return n == 1 ? "1 Barcode" : std::to_string(n) + " Barcodes";
}

// What came of typing `total` codes of which `typed` went out whole.
std::string TypedText(std::size_t typed, std::size_t total) {
    if (typed == total) return Barcodes(typed) + " eingetippt.";
    return Barcodes(typed) + " eingetippt, " + std::to_string(total - typed) +
           " nicht: das Fenster im Vordergrund hat gewechselt.";
}

}  // namespace

void TFHaupt::CheckBTastaturClick() {
    Einstell.Tastatur = view_.Checked(Ctl::CheckBTastatur);
}

void TFHaupt::ETastVorlageExit() {
    const std::string text = view_.Text(Ctl::ETastVorlage);
    const std::string error = TemplateError(text);
    // The field keeps what was typed, to be mended; the setting keeps the
    // last valid template.
    if (!error.empty()) return Box(BoxKind::Error, error);
    Einstell.TastaturVorlage = text;
}

void TFHaupt::TakeTemplate() {
    const std::string text = view_.Text(Ctl::ETastVorlage);
    if (TemplateError(text).empty()) Einstell.TastaturVorlage = text;
}

void TFHaupt::SpinETastPauseChange() {
    const LayoutItem& field = Item(Ctl::SpinETastPause);
    const int typed = SpinValue(view_.Text(Ctl::SpinETastPause), field.low);
    Einstell.TastaturPause = std::clamp(typed, field.low, field.high);
    if (typed != Einstell.TastaturPause)
        view_.SetText(Ctl::SpinETastPause, std::to_string(Einstell.TastaturPause));
}

void TFHaupt::EArchivOrdnerExit() {
    // Taken as it stands, also a folder out of reach now (a share may be
    // down); the forward never makes it.
    Einstell.ArchivOrdner = view_.Text(Ctl::EArchivOrdner);
}

void TFHaupt::BArchivOrdnerClick() {
    // From what the field shows: its mnemonic clicks without leaving the field.
    const std::optional<std::string> folder = view_.FolderDialog(view_.Text(Ctl::EArchivOrdner));
    if (!folder) return;
    Einstell.ArchivOrdner = *folder;
    view_.SetText(Ctl::EArchivOrdner, *folder);
}

void TFHaupt::TypeCodes() {
    activity_ = "Eintippen";
    typed_ = 0;
    Status("Barcodes werden eingetippt");
    // Typing into the window in front while this one was hidden stops when
    // it is shown; the foreground's change stops the rest.
    const bool shown = view_.Visible();
    const auto wait = [this](std::int32_t ms) { pen_.Delay(ms); };
    for (const std::string& code : typeCodes_) {
        if (pen_.CommandsStopped() || (!shown && view_.Visible())) break;
        const std::vector<platform::TypeStep> steps = TypingPlan(Einstell.TastaturVorlage, code);
        if (keyboard_->Type(typeTarget_, steps, Einstell.TastaturPause, wait) <
            platform::StrokeCount(steps))
            break;
        ++typed_;
    }
    Status(TypedText(typed_, typeCodes_.size()));
}

void TFHaupt::TypeAfterWatch() {
    watchTypes_ = false;
    if (!watchTyping_.empty()) {
        told_ += "\r" + watchTyping_;
        return;
    }
    if (!TemplateError(Einstell.TastaturVorlage).empty()) {
        told_ += "\rDie Barcodes wurden nicht eingetippt: die Vorlage ist ungültig.";
        return;
    }
    typeTarget_ = view_.Visible() ? 0 : keyboard_->ForeignForeground();
    if (typeTarget_ == 0) {
        told_ += "\rDie Barcodes wurden nicht eingetippt: kein anderes Programm im Vordergrund.";
        return;
    }
    typeCodes_.clear();
    for (std::int32_t i = 1; i <= CodeCount; ++i)
        typeCodes_.push_back(ControlPictures(ByteText(Codes[i].Code)));
    for (const TCodes& code : CodesPastList)
        typeCodes_.push_back(ControlPictures(ByteText(code.Code)));
    RunExchange(&TFHaupt::TypeCodes);
    told_ += "\r" + TypedText(typed_, typeCodes_.size());
    typeCodes_.clear();
}

void TFHaupt::BEintippenClick() {
    if (busy_) return;
    std::vector<int> rows = view_.SelectedRows();
    if (rows.empty())
        for (int row = 0; row < view_.RowCount(); ++row) rows.push_back(row);
    if (rows.empty() && !typeHistory_)
        return Box(BoxKind::Plain, "Die Liste enthält keine Barcodes.");
    const std::string error = TemplateError(Einstell.TastaturVorlage);
    if (!error.empty()) return Box(BoxKind::Error, error);
    typeTarget_ = keyboard_->LastForeign();
    if (typeTarget_ == 0 ||
        !keyboard_->Activate(typeTarget_, [this](std::int32_t ms) { pen_.Delay(ms); }))
        return Box(BoxKind::Error,
                   "Kein anderes Programm gefunden, in das die Barcodes eingetippt werden "
                   "können.\rBitte das Programm öffnen und die Schreibmarke setzen.");
    typeCodes_.clear();
    for (int row : rows) typeCodes_.push_back(view_.RowText(row, 0));
    if (typeHistory_) typeCodes_ = HistoryCodes();
    RunExchange(&TFHaupt::TypeCodes);
    // Only a stop needs a word: a box would take the foreground from the
    // program that was typed into.
    if (typed_ < typeCodes_.size() && !pen_.CommandsStopped())
        Box(BoxKind::Warning, TypedText(typed_, typeCodes_.size()));
    typeCodes_.clear();
}

}  // namespace ui
