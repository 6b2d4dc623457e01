#pragma once

// What "Tastatureingabe" types for a code: the template with the code in
// place of "%s" and its count in place of "%n", as text runs and the two keys the template may
// press. A control character, in the code or the template, is typed as its picture, so that a
// barcode can never press a key in the user's program.

#include <string>
#include <vector>

#include "Keyboard.h"

namespace ui {

// Empty when the template is valid: "%s" the code, at least once, "%n" the
// count, "%%" a percent sign, "{TAB}" and "{ENTER}" those keys. Otherwise the
// error box's text, naming what is refused.
std::string TemplateError(const std::string& vorlage);

// The steps for one code (UTF-8, as the list shows it). A template that
// TemplateError refuses gives no steps.
std::vector<platform::TypeStep> TypingPlan(const std::string& vorlage, const std::string& code,
                                           const std::string& count = "1");

}  // namespace ui
