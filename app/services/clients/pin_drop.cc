#include "app/services/clients/pin_drop.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <regex>

#include "app/utils/text_format.h"

namespace app {
namespace {

std::string fixed5(double d) {
  // to_chars, not printf: the decimal point must not follow the user's locale.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 5);
  return std::string(buf, ec == std::errc() ? end : buf);
}

std::optional<double> readNumber(const std::string& text) {
  double value = 0;
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<PinDrop> validPin(const std::string& latText, const std::string& lngText) {
  const auto lat = readNumber(latText);
  const auto lng = readNumber(lngText);
  if (!lat || !lng) return std::nullopt;
  if (*lat < -90 || *lat > 90 || *lng < -180 || *lng > 180) return std::nullopt;
  if (*lat == 0 && *lng == 0) return std::nullopt;
  return PinDrop{.latitude = *lat, .longitude = *lng};
}

}  // namespace

std::string PinDrop::coordinateText() const {
  return fixed5(latitude) + ", " + fixed5(longitude);
}

std::optional<PinDrop> PinDrop::parse(const std::string& text) {
  const std::string trimmed = trimmedText(text);
  if (trimmed.empty() || trimmed.size() > 80 || trimmed.find("://") != std::string::npos)
    return std::nullopt;
  static const std::regex pair(R"(^\(?\s*([+-]?\d{1,3}\.\d+)\s*[, ]\s*([+-]?\d{1,3}\.\d+)\s*\)?$)");
  std::smatch m;
  if (!std::regex_match(trimmed, m, pair)) return std::nullopt;
  return validPin(m[1].str(), m[2].str());
}

bool PinDrop::looksLikeShare(const std::string& text) {
  std::string t = trimmedText(text);
  std::transform(t.begin(), t.end(), t.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (t.empty()) return false;
  return t.find("://") != std::string::npos || t.starts_with("geo:") ||
         t.find("maps") != std::string::npos || t.find("goo.gl") != std::string::npos ||
         t.find("waze") != std::string::npos;
}

bool PinDrop::needsResolve(const std::string&) {
  return false;
}

base::Future<std::optional<PinDrop>> PinDrop::resolve(std::string text) {
  co_return parse(text);
}

}  // namespace app
