/*
 * Turns the text of a number field into a number, or into the message that refuses it. Each kind
 * ends in readPlain, which takes bare digits and a point; money and comma-grouped text pass
 * through ungrouped first. numberProblem reads with the same rules that onSaved uses later, so the
 * check and the saved number agree. The functions share no state, and the built field keeps its
 * own copies of the rules in its callbacks.
 */
#include "engine/widgets/number_field.h"

#include <charconv>
#include <cmath>

namespace ui {

namespace {

// The result is a view into s, so the caller's characters must outlive it.
std::string_view trimmed(std::string_view s) {
  const char* blanks = " \t\r\n";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Digits with at most one ".", and at least one digit: no exponent, no "inf", no hex, so that
// from_chars (which reads "." whatever the locale) takes exactly what the user sees.
std::optional<double> readPlain(std::string_view t, bool whole) {
  // The sign is taken off by hand because from_chars accepts no leading "+". A second sign stays
  // in t and fails the digit loop.
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  int digits = 0, points = 0;
  for (char c : t) {
    if (isDigit(c)) {
      ++digits;
    } else if (c == '.' && !whole) {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || points > 1) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (error != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
    return std::nullopt;
  // A whole number past 2^53 is no longer exact, nor safe to hand on as a 64-bit integer.
  if (whole && value > 9007199254740991.0) return std::nullopt;
  // Negating a zero gives -0.0, which keeps the typed minus visible to std::signbit in
  // numberProblem.
  return negative ? -value : value;
}

// The digits before the point without their thousands commas ("1,234.5" is "1234.5"); none for
// a comma anywhere else: "2,5", "1,23,456", ",5", "1,,000" or "1.000,5".
std::optional<std::string> ungrouped(std::string_view t) {
  // Ends at the first character that is neither digit nor comma. The rest is appended unchecked,
  // so "1,234.5,6" becomes "1234.5,6" and readPlain refuses it.
  const std::string_view whole = t.substr(0, t.find_first_not_of("0123456789,"));
  std::string plain;
  std::size_t group = 0;
  bool grouped = false;
  for (char c : whole) {
    if (c == ',') {
      // The first group holds one to three digits, each later one exactly three: "1,23,456" fails
      // at its second comma with group at 2.
      if (group == 0 || group > 3 || (grouped && group != 3)) return std::nullopt;
      grouped = true;
      group = 0;
    } else {
      plain += c;
      ++group;
    }
  }
  // The last group has no comma after it, so it is checked here: "2,5" ends with group at 1.
  if (grouped && group != 3) return std::nullopt;
  plain += t.substr(whole.size());
  return plain;
}

// "$1,250.50", "-$120", "$-120", "1250": commas only between groups of three.
std::optional<double> readMoney(std::string_view t) {
  std::string sign;
  // Takes one sign at most over both calls. In "-$-5" the second minus stays in t, and readPlain
  // refuses the joined "--5".
  auto takeSign = [&] {
    if (sign.empty() && !t.empty() && (t.front() == '-' || t.front() == '+')) {
      sign = std::string(1, t.front());
      t.remove_prefix(1);
    }
  };
  takeSign();
  if (!t.empty() && t.front() == '$') {
    t.remove_prefix(1);
    t = trimmed(t);
    takeSign();
  }
  const auto plain = ungrouped(t);
  if (!plain) return std::nullopt;
  return readPlain(sign + *plain, false);
}

}  // namespace

std::optional<double> readNumber(std::string_view text, NumberKind kind) {
  std::string_view t = trimmed(text);
  switch (kind) {
    case NumberKind::integer:
      return readPlain(t, true);
    case NumberKind::money:
      return readMoney(t);
    case NumberKind::percent:
      if (!t.empty() && t.back() == '%') t = trimmed(t.substr(0, t.size() - 1));
      return readPlain(t, false);
    case NumberKind::decimal:
    case NumberKind::quantity:
    case NumberKind::hours:
      return readPlain(t, false);
  }
  return std::nullopt;
}

std::optional<double> readNumber(std::string_view text, const NumberRules& rules) {
  if (!rules.thousands || rules.kind == NumberKind::money) return readNumber(text, rules.kind);
  const std::string_view t = trimmed(text);
  // The sign is set aside because ungrouped would stop at it and copy "-1,234" with its comma,
  // which readPlain refuses.
  const std::size_t signs = !t.empty() && (t.front() == '-' || t.front() == '+') ? 1 : 0;
  const auto plain = ungrouped(t.substr(signs));
  if (!plain) return std::nullopt;
  return readNumber(std::string(t.substr(0, signs)) + *plain, rules.kind);
}

std::optional<std::string> numberProblem(std::string_view text, const NumberRules& rules,
                                         const EngineLocalizations& texts) {
  auto refused = [&](const std::string& own) { return rules.refusedText.value_or(own); };
  const std::string_view t = trimmed(text);
  if (t.empty()) {
    if (rules.required) return refused(texts.requiredFieldText);
    return std::nullopt;
  }
  const auto value = readNumber(t, rules);
  if (!value) {
    // Read again as a decimal just to choose the message: "2.5" asks for a whole number, "ten" for
    // a number. An integer over the limit also gets the general text.
    const auto decimal =
        readNumber(t, NumberRules{.kind = NumberKind::decimal, .thousands = rules.thousands});
    if (rules.kind == NumberKind::integer && decimal && std::abs(*decimal) <= 9007199254740991.0)
      return refused(texts.enterWholeNumberText);
    return refused(texts.enterNumberText);
  }
  // "-0" carries a minus sign too.
  if (!rules.negative && std::signbit(*value)) return refused(texts.negativeNotAllowedText);
  if (!rules.zero && *value == 0) return refused(texts.zeroNotAllowedText);
  // Runs last, on a number that passed the other rules; its text is returned as is, without
  // refusedText.
  if (rules.check) return rules.check(*value);
  return std::nullopt;
}

Widget NumberFormFieldWidget::build(BuildContext& context) const {
  const EngineLocalizations& texts = EngineLocalizations::of(context);
  const NumberRules rules = props.rules;
  // The callbacks below capture copies, so they do not point into this widget.
  auto onSaved = props.onSaved;
  return TextFormField(
      {.controller = props.controller,
       .initialValue = props.initialValue,
       .focusNode = props.focusNode,
       .decoration = props.decoration,
       .readOnly = props.readOnly,
       .enabled = props.enabled,
       .autofocus = props.autofocus,
       .textInputAction = props.textInputAction,
       .keyboardType = rules.kind == NumberKind::integer ? TextInputType::number
                                                         : TextInputType::decimal,
       .validator = [rules, texts](const std::string& text) {
         return numberProblem(text, rules, texts);
       },
       .onSaved =
           [rules, onSaved](const std::string& text) {
             // Blank text reads as none, and so would unreadable text; validation has to come
             // first to tell them apart.
             if (onSaved) onSaved(readNumber(text, rules));
           },
       .autovalidateMode = props.autovalidateMode,
       .onChanged = props.onChanged,
       .onSubmitted = props.onSubmitted});
}

Widget NumberFormField(NumberFormFieldProps p) {
  return make<NumberFormFieldWidget>(std::move(p));
}

}  // namespace ui
