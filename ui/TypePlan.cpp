/*
 * Turns a typing template into the steps a keyboard sender performs for one code. Next splits the
 * template into pieces and advances a shared index. TemplateError walks those pieces to find the
 * first refused one and to require "%s". TypingPlan walks them again only after that check passes,
 * joining neighbouring text through AddText.
 */
#include "TypePlan.h"

#include <string_view>
#include <utility>

#include "Utf.h"

namespace ui {

namespace {

// A control character as its symbol from Unicode's Control Pictures.
std::u16string Visible(std::string_view utf8) {
    std::u16string text = platform::Utf8ToUtf16(utf8);
    for (char16_t& c : text) {
        // Maps 0x00–0x1F onto U+2400–U+241F, so a carriage return (0x0D) becomes U+240D instead of
        // a key press.
        if (c < 0x20) c = char16_t(0x2400 + c);
        if (c == 0x7F) c = u'\u2421';
    }
    return text;
}

void AddText(std::vector<platform::TypeStep>& steps, std::u16string text) {
    // Empty text, such as an empty count, adds no step. Text that follows a text step joins it, so
    // "a%sb" with code "1" gives the single step "a1b".
    if (text.empty()) return;
    if (!steps.empty() && steps.back().kind == platform::TypeStep::Text)
        steps.back().text += text;
    else
        steps.push_back({platform::TypeStep::Text, std::move(text)});
}

struct Piece {
    enum Kind { Literal, Code, Count, Tab, Enter, Bad } kind;
    std::string_view text;  // Literal: its text; Bad: what is refused
};

// The template's next piece from `at`, moving past it.
Piece Next(std::string_view t, std::size_t& at) {
    if (t[at] == '%') {
        // A lone "%" at the end is refused as that one character.
        if (at + 1 >= t.size()) return {Piece::Bad, t.substr(at++, 1)};
        const char d = t[at + 1];
        at += 2;
        if (d == 's') return {Piece::Code, {}};
        if (d == 'n') return {Piece::Count, {}};
        if (d == '%') return {Piece::Literal, "%"};
        // Any other character after "%" is refused together with the "%", e.g. "%d".
        return {Piece::Bad, t.substr(at - 2, 2)};
    }
    if (t[at] == '{') {
        const std::size_t close = t.find('}', at);
        // An unclosed "{" refuses the rest of the template and moves at to its end, which ends the
        // caller's loop.
        if (close == std::string_view::npos)
            return {Piece::Bad, t.substr(std::exchange(at, t.size()))};
        const std::string_view name = t.substr(at, close + 1 - at);
        at = close + 1;
        if (name == "{TAB}") return {Piece::Tab, {}};
        if (name == "{ENTER}") return {Piece::Enter, {}};
        return {Piece::Bad, name};
    }
    // A "}" without a "{" is plain text; a literal runs up to the next "%" or "{".
    const std::size_t end = t.find_first_of("%{", at);
    const std::size_t stop = end == std::string_view::npos ? t.size() : end;
    const std::string_view text = t.substr(at, stop - at);
    at = stop;
    return {Piece::Literal, text};
}

}  // namespace

std::string TemplateError(const std::string& vorlage) {
    static const std::string allowed =
        "\rErlaubt sind %s für den Barcode, %n für die Anzahl, %% für ein Prozentzeichen, "
        "{TAB} und {ENTER}.";
    bool code = false;
    for (std::size_t at = 0; at < vorlage.size();) {
        const Piece p = Next(vorlage, at);
        if (p.kind == Piece::Bad)
            return "Die Vorlage \"" + vorlage + "\" enthält \"" + std::string(p.text) + "\"." +
                   allowed;
        code = code || p.kind == Piece::Code;
    }
    // Without the code every read would type the same, or nothing, and
    // still count as typed.
    if (vorlage.empty()) return "Die Vorlage ist leer: sie braucht %s für den Barcode." + allowed;
    if (!code) return "Die Vorlage \"" + vorlage + "\" enthält kein %s für den Barcode." + allowed;
    return {};
}

std::vector<platform::TypeStep> TypingPlan(const std::string& vorlage, const std::string& code,
                                           const std::string& count) {
    // This also refuses an empty template or one with no "%s".
    if (!TemplateError(vorlage).empty()) return {};
    std::vector<platform::TypeStep> steps;
    for (std::size_t at = 0; at < vorlage.size();) {
        const Piece p = Next(vorlage, at);
        switch (p.kind) {
            case Piece::Bad:
                return {};
            case Piece::Literal:
                AddText(steps, Visible(p.text));
                break;
            case Piece::Code:
                AddText(steps, Visible(code));
                break;
            case Piece::Count:
                // The count is escaped like the code, so it cannot press a key either.
                AddText(steps, Visible(count));
                break;
            case Piece::Tab:
                // Key steps are pushed directly, so the text on each side stays in separate steps.
                steps.push_back({platform::TypeStep::Tab, {}});
                break;
            case Piece::Enter:
                steps.push_back({platform::TypeStep::Enter, {}});
                break;
        }
    }
    return steps;
}

}  // namespace ui
