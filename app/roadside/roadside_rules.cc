/*
 * Pure helpers for the roadside screens: the current time is passed in and nothing is stored, so
 * equal inputs give equal results within one time zone.
 */
#include "app/roadside/roadside_rules.h"

#include <charconv>
#include <cstdint>
#include <sstream>
#include <vector>

#include "app/utils/text_format.h"

namespace app {

std::string roadsideWaitingFor(const std::optional<base::DateTime>& createdAt,
                               const base::DateTime& now) {
  if (!createdAt) return "";
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(
                           now.difference(createdAt->toLocal()))
                           .count();
  // A creation time slightly ahead of now gives a zero or negative count and also lands here.
  if (minutes < 1) return "just now";
  if (minutes < 60) return std::to_string(minutes) + " min";
  return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

std::optional<std::int64_t> roadsideWholeNumber(const std::string& text) {
  const std::string trimmed = trimmedText(text);
  if (trimmed.empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* end = trimmed.data() + trimmed.size();
  // from_chars accepts a minus but no plus, so one leading plus is stepped over. Parsing "7.5"
  // stops at the point, before end, and is refused.
  const auto [at, error] = std::from_chars(trimmed.data() + (trimmed[0] == '+'), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

RoadsideVehicle splitRoadsideVehicle(const std::string& text) {
  std::vector<std::string> words;
  // Reading word by word collapses runs of spaces between words.
  std::istringstream in(trimmedText(text));
  for (std::string word; in >> word;) words.push_back(word);
  RoadsideVehicle vehicle;
  if (words.empty()) return vehicle;
  // The backend keeps a year as a 32-bit integer; a longer number is no year.
  vehicle.year = roadsideWholeNumber(words[0]);
  // 99999999999 fits 64 bits but not 32, so the whole line becomes the make.
  if (vehicle.year && (*vehicle.year < INT32_MIN || *vehicle.year > INT32_MAX)) vehicle.year.reset();
  if (vehicle.year && words.size() >= 2) {
    vehicle.make = words[1];
    if (words.size() >= 3) {
      std::string model = words[2];
      for (std::size_t i = 3; i < words.size(); ++i) model += " " + words[i];
      vehicle.model = model;
    }
  } else {
    vehicle.make = trimmedText(text);
  }
  return vehicle;
}

base::DateTime roadsidePromisedArrival(int hour, int minute, const base::DateTime& now) {
  const base::DateTime local = now.toLocal();
  const base::DateTime at =
      base::DateTime::local(local.year(), local.month(), local.day(), hour, minute);
  // The comparison is strict: a time equal to now stays today.
  return at < now ? at.add(std::chrono::hours(24)) : at;
}

}  // namespace app
