// Checks of what a user typed into an e-mail, phone or postal-code field, for the validators of forms. Each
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

// A postal code: a ZIP ("02134", "12345-6789") or another country's code ("K1A 0B6"): letters
// and digits, groups joined by one blank or "-", 3 to 10 characters, with a digit among them.
std::optional<std::string> postalCodeProblem(std::string_view text, bool spanish);

FieldCheck emailCheck(bool spanish);
FieldCheck phoneCheck(bool spanish);
FieldCheck postalCodeCheck(bool spanish);

}  // namespace app
