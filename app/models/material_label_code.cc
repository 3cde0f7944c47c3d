/*
 * Writes label payloads and reads them back. Reading trims the text, matches it as a whole,
 * converts the digits and only then maps the letter to a kind, so a failure at any step gives no
 * code.
 */
#include "app/models/material_label_code.h"

#include <charconv>

#include "app/utils/icu_regex.h"
#include "app/utils/unicode_text.h"

namespace app {

std::string MaterialLabelCode::partPayload(std::int64_t partId) {
  return "BTR:P:" + std::to_string(partId);
}

std::string MaterialLabelCode::locationPayload(std::int64_t locationId) {
  return "BTR:L:" + std::to_string(locationId);
}

std::optional<MaterialLabelCode> MaterialLabelCode::parse(std::string_view text) {
  // Allocated once and never freed, so it stays usable until the program ends.
  static const IcuRegex* payload = new IcuRegex("^BTR:([PL]):([0-9]+)$", {.ignoreCase = true});
  const std::string stripped = trimText(text);
  if (stripped.empty()) return std::nullopt;
  const auto m = payload->find(stripped);
  if (!m) return std::nullopt;
  const std::string& digits = *m->group(2);
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // The pattern bounds neither the size nor the value: 2^63 overflows and sets `error`, and "000"
  // converts to 0. Leading zeros are fine, so "007" gives 7.
  if (error != std::errc() || end != digits.data() + digits.size() || id == 0) return std::nullopt;
  const char letter = (*m->group(1))[0];
  return MaterialLabelCode{.kind = letter == 'L' || letter == 'l' ? MaterialLabelKind::location
                                                                  : MaterialLabelKind::part,
                           .id = id};
}

}  // namespace app
