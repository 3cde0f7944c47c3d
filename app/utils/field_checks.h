// Checks of what a user typed into an e-mail or phone field, for the validators of forms. Each
// gives the message to show under the field, in English or Spanish, or none when the text will
// do. Blank text always does: a field that must be filled says so itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace app {

using FieldCheck = std::function<std::optional<std::string>(const std::string&)>;

// A mailbox, "@" and a domain with a dot and an ending of two letters or more, no blanks.
std::optional<std::string> emailProblem(std::string_view text, bool spanish);
// Digits with the usual punctuation (blanks, "-", ".", brackets, "+" in front), 7 to 15 digits.
std::optional<std::string> phoneProblem(std::string_view text, bool spanish);

FieldCheck emailCheck(bool spanish);
FieldCheck phoneCheck(bool spanish);

}  // namespace app
