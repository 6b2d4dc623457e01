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

// How long the typing waits for the user to let go of Shift, Ctrl, Alt or
// the Windows key before a code, and how often it looks.
constexpr std::int32_t kHeldWaitMs = 10000;
constexpr std::int32_t kHeldLookMs = 50;
// Strokes in one batch at pause 0: a stop or a shown window still takes
// effect between batches.
constexpr std::size_t kBatchStrokes = 1000;
const char* const kElevated =
    "Das Zielprogramm läuft als Administrator: Stylorix Control kann dort nicht eintippen.";
// The list's column "Anzahl".
constexpr std::size_t kCountColumn = 5;

std::string Barcodes(std::size_t n) {
    return n == 1 ? "1 Barcode" : std::to_string(n) + " Barcodes";
}

// A spin field's value within its range; the field shows what was taken.
std::int32_t TakeSpin(HauptView& view, Ctl id) {
    const LayoutItem& field = Item(id);
    const int typed = SpinValue(view.Text(id), field.low);
    const int held = std::clamp(typed, field.low, field.high);
    if (typed != held) view.SetText(id, std::to_string(held));
    return held;
}

}  // namespace

std::string TFHaupt::TypedText() const {
    const std::size_t total = typeCodes_.size();
    std::string text = typed_ == total
                           ? Barcodes(typed_) + " eingetippt."
                           : Barcodes(typed_) + " eingetippt, " + std::to_string(total - typed_) +
                                 (typeHeld_ ? " nicht eingetippt: eine Taste wird gehalten."
                                            : " nicht: das Fenster im Vordergrund hat gewechselt.");
    if (typedUnicode_ > 0)
        text += "\r" + std::to_string(typedUnicode_) + " Zeichen als Unicode gesendet.";
    return text;
}

void TFHaupt::CheckBTastaturClick() {
    Einstell.Tastatur = view_.Checked(Ctl::CheckBTastatur);
}

void TFHaupt::CheckBTastTastenClick() {
    Einstell.TastaturTasten = view_.Checked(Ctl::CheckBTastTasten);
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
    Einstell.TastaturPause = TakeSpin(view_, Ctl::SpinETastPause);
}

void TFHaupt::SpinETastCodePauseChange() {
    Einstell.TastaturCodePause = TakeSpin(view_, Ctl::SpinETastCodePause);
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

bool TFHaupt::ModifiersLetGo() {
    for (std::int32_t waited = 0; keyboard_->ModifierHeld(); waited += kHeldLookMs) {
        if (waited >= kHeldWaitMs || pen_.CommandsStopped()) return false;
        pen_.Delay(kHeldLookMs);
    }
    return true;
}

void TFHaupt::TypeCodes() {
    activity_ = "Eintippen";
    typed_ = 0;
    typeHeld_ = false;
    typedUnicode_ = 0;
    Status("Barcodes werden eingetippt");
    // Typing into the window in front while this one was hidden stops when
    // it is shown; the foreground's change stops the rest.
    const bool shown = view_.Visible();
    const auto wait = [this](std::int32_t ms) {
        if (ms > 0) pen_.Delay(ms);
    };
    const platform::TypeOptions options{Einstell.TastaturPause, Einstell.TastaturTasten};
    // Without pauses several codes go in one batch: nothing the user does can
    // come between its keys, and the receiver is not woken for every code.
    const bool batched = Einstell.TastaturPause <= 0 && Einstell.TastaturCodePause <= 0;
    const auto interrupted = [&] { return pen_.CommandsStopped() || (!shown && view_.Visible()); };
    for (std::size_t next = 0; next < typeCodes_.size();) {
        if (interrupted()) break;
        // The pause between two strokes also stands between two codes, and a
        // form may need time after a code to load its next page.
        if (typed_ > 0) {
            wait(Einstell.TastaturPause);
            wait(Einstell.TastaturCodePause);
            if (interrupted()) break;
        }
        // A key the user holds would combine with every typed one (Ctrl+Enter
        // sends a mail).
        if (!ModifiersLetGo()) {
            typeHeld_ = !pen_.CommandsStopped();
            break;
        }
        std::vector<platform::TypeStep> steps;
        std::vector<std::size_t> ends;  // strokes up to the end of each code
        std::size_t strokes = 0;
        do {
            const CodeToType& code = typeCodes_[next++];
            const std::vector<platform::TypeStep> plan =
                TypingPlan(Einstell.TastaturVorlage, code.code, code.count);
            steps.insert(steps.end(), plan.begin(), plan.end());
            strokes += platform::StrokeCount(plan);
            ends.push_back(strokes);
        } while (batched && next < typeCodes_.size() && strokes < kBatchStrokes);
        const platform::Typed typed = keyboard_->Type(typeTarget_, steps, options, wait);
        typedUnicode_ += typed.unicode;
        typed_ +=
            std::size_t(std::upper_bound(ends.begin(), ends.end(), typed.strokes) - ends.begin());
        if (typed.strokes < strokes) {
            typeHeld_ = keyboard_->ModifierHeld();
            break;
        }
    }
    std::string status = TypedText();
    std::replace(status.begin(), status.end(), '\r', ' ');
    Status(status);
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
    // The system would drop every key without a word.
    if (keyboard_->Elevated(typeTarget_)) {
        told_ += std::string("\r") + kElevated;
        return;
    }
    // Only codes the program kept: those past the list stay in the pen
    // unless the archive has them, and would be typed again at the next read.
    typeCodes_.clear();
    for (std::int32_t i = 1; i <= CodeCount; ++i)
        typeCodes_.push_back({ControlPictures(ByteText(Codes[i].Code)), "1"});
    if (Einstell.Archiv)
        for (const TCodes& code : CodesPastList)
            typeCodes_.push_back({ControlPictures(ByteText(code.Code)), "1"});
    RunExchange(&TFHaupt::TypeCodes);
    told_ += "\r" + TypedText();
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
    if (typeTarget_ != 0 && keyboard_->Elevated(typeTarget_)) return Box(BoxKind::Error, kElevated);
    if (typeTarget_ == 0 ||
        !keyboard_->Activate(typeTarget_, [this](std::int32_t ms) { pen_.Delay(ms); }))
        return Box(BoxKind::Error,
                   "Kein anderes Programm gefunden, in das die Barcodes eingetippt werden "
                   "können.\rBitte das Programm öffnen und die Schreibmarke setzen.");
    // The count column, once the list has it; a code without one was read once.
    const bool counted = ListColumns().size() > kCountColumn;
    typeCodes_.clear();
    if (typeHistory_) {
        for (std::string& code : HistoryCodes()) typeCodes_.push_back({std::move(code), "1"});
    } else {
        for (int row : rows) {
            std::string count = counted ? view_.RowText(row, kCountColumn) : "";
            typeCodes_.push_back({view_.RowText(row, 0), count.empty() ? "1" : count});
        }
    }
    RunExchange(&TFHaupt::TypeCodes);
    // Only a stop needs a word: a box would take the foreground from the
    // program that was typed into.
    if (typed_ < typeCodes_.size() && !pen_.CommandsStopped()) Box(BoxKind::Warning, TypedText());
    typeCodes_.clear();
}

}  // namespace ui
