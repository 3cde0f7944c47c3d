/*
 * Validates typed contact fields by trimming the text, accepting an empty remainder and returning
 * a message when a rule is broken. The language flag affects the message and never the verdict.
 * The check functions wrap these validators in lambdas that capture the flag by value, so a form
 * can keep them after the call that made them has returned. Characters are cast to unsigned char
 * before the <cctype> calls, because UTF-8 bytes may be negative as plain char, which those
 * functions do not accept.
 */
#include "app/utils/field_checks.h"

#include <cctype>

namespace app {

namespace {

// The result is a view into `s`, so it is valid for as long as the caller's text is.
std::string_view blanksTrimmed(std::string_view s) {
  const char* blanks = " \t\n\r\f\v";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool isEndingLetter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool domainLooksReal(std::string_view domain) {
  const auto lastDot = domain.rfind('.');
  if (lastDot == std::string_view::npos) return false;
  std::size_t labelStart = 0;
  // Runs one step past the last character so that the final label is checked too: "a.com" closes
  // "a" at i = 1 and "com" at i = 5.
  for (std::size_t i = 0; i <= domain.size(); ++i) {
    if (i < domain.size() && domain[i] != '.') continue;
    const std::string_view label = domain.substr(labelStart, i - labelStart);
    // An empty label means a dot at either end or two in a row; testing it first also keeps
    // front() and back() off an empty view.
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    labelStart = i + 1;
  }
  const std::string_view ending = domain.substr(lastDot + 1);
  if (ending.size() < 2) return false;
  for (char c : ending)
    if (!isEndingLetter(c)) return false;
  return true;
}

}  // namespace

std::optional<std::string> emailProblem(std::string_view text, bool spanish) {
  const std::string_view t = blanksTrimmed(text);
  if (t.empty()) return std::nullopt;
  const auto at = t.find('@');
  bool ok = at != std::string_view::npos && at > 0 && t.find('@', at + 1) == std::string_view::npos;
  for (char c : t)
    if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
      ok = false;
  // Guarded by `ok` because without an "@" `at` is npos, and at + 1 would wrap to 0 and test the
  // whole text as a domain.
  if (ok) ok = domainLooksReal(t.substr(at + 1));
  if (ok) return std::nullopt;
  return std::string(spanish ? "Ingresa un correo electrónico válido."
                             : "Please enter a valid email address.");
}

std::optional<std::string> phoneProblem(std::string_view text, bool spanish) {
  const std::string_view t = blanksTrimmed(text);
  if (t.empty()) return std::nullopt;
  int digits = 0;
  bool ok = true;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else if (c == '+') {
      // The index counts from the trimmed text, so blanks before the plus do no harm.
      if (i != 0) ok = false;
    } else if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')') {
      ok = false;
    }
  }
  if (ok && digits >= 7 && digits <= 15) return std::nullopt;
  return std::string(spanish ? "Ingresa un número de teléfono válido."
                             : "Enter a valid phone number.");
}

std::optional<std::string> postalCodeProblem(std::string_view text, bool spanish) {
  const std::string_view t = blanksTrimmed(text);
  if (t.empty()) return std::nullopt;
  // `joined` starts true so that a leading blank or "-" is refused. It is true again after each
  // joint, which refuses a second one in a row ("12--34") and, in the final test, one at the end
  // ("12345-").
  bool ok = t.size() >= 3 && t.size() <= 10, digit = false, joined = true;
  for (char c : t) {
    const bool alnum = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
    if (alnum) {
      joined = false;
    } else if ((c == ' ' || c == '-') && !joined) {
      joined = true;  // one joint between two groups
    } else {
      ok = false;
    }
  }
  if (ok && digit && !joined) return std::nullopt;
  return std::string(spanish ? "Ingresa un código postal válido." : "Enter a valid ZIP code.");
}

FieldCheck emailCheck(bool spanish) {
  return [spanish](const std::string& text) { return emailProblem(text, spanish); };
}

FieldCheck phoneCheck(bool spanish) {
  return [spanish](const std::string& text) { return phoneProblem(text, spanish); };
}

FieldCheck postalCodeCheck(bool spanish) {
  return [spanish](const std::string& text) { return postalCodeProblem(text, spanish); };
}

}  // namespace app
