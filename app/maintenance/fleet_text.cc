/*
 * Turns typed text into numbers, numbers and exceptions into text, and puts messages on a page's
 * snack bar. Both parsers trim first and accept only text that is used up to its end, so "12 mi"
 * gives none rather than 12. The page form of `snack` looks the page up and hands its context to
 * the other form, which checks it again.
 */
#include "app/maintenance/fleet_text.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/utils/text_format.h"
#include "engine/core/element.h"
#include "engine/core/asking_state.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app::fleet_text {

std::optional<std::int64_t> wholeNumber(const std::string& text) {
  const std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  // strtoll tells an overflow through errno and never clears it, so an ERANGE left from an earlier
  // call would refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(t.c_str(), &end, 10);
  if (errno == ERANGE || !end || *end != '\0') return std::nullopt;
  return n;
}

std::optional<double> decimalNumber(const std::string& text) {
  const std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double d = std::strtod(t.c_str(), &end);
  // "inf", "nan" and an overflowing "1e999" are all read to their end by strtod; the finite check
  // is what refuses them.
  if (!end || *end != '\0' || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::string fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

std::string failureText(std::exception_ptr e) {
  try {
    // Needs a real exception: rethrowing a null pointer is undefined.
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "Unknown error";
  }
}

void snack(ui::BuildContext& context, const std::string& text) {
  if (!context.mounted()) return;
  base::unawaited(ui::ScaffoldMessenger::of(context).showSnackBar(
      ui::SnackBar({.content = ui::Text(text), .duration = std::chrono::seconds(4)})));
}

void snack(const std::weak_ptr<ui::StateBase>& page, const std::string& text) {
  if (auto shown = ui::shownState(page)) snack(shown->context(), text);
}

ui::Widget milesField(const char* key, std::shared_ptr<ui::TextEditingController> controller,
                      std::string label, std::string refused) {
  return ui::NumberFormField({.key = ui::ValueKey(key),
                              .controller = std::move(controller),
                              .decoration = {.labelText = std::move(label)},
                              .rules = {.kind = ui::NumberKind::integer,
                                        .required = true,
                                        .refusedText = std::move(refused)}});
}

}  // namespace app::fleet_text
