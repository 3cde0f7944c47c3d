/*
 * Translates an audience filter between its JSON form and a plain struct, and words it as a
 * sentence. Reading forgives malformed input: a value of the wrong kind ends up as the field's
 * default, and id lists go through idsOf, which keeps just what integerOf can read. Writing is the
 * mirror image, so a filter written out and read back keeps its lists even where empty ones were
 * left out. The sentence is built from the struct alone and looks nothing up.
 */
#include "app/services/marketing/campaign_segment_filter.h"

#include <charconv>
#include <utility>

#include "app/services/marketing/marketing_json.h"
#include "app/utils/unicode_text.h"

namespace app {

namespace {

using base::Json;

// A JSON integer is taken directly and null gives nothing. A string such as " 42 " is trimmed and
// parsed to 42, while true is dumped as "true" and refused.
std::optional<std::int64_t> integerOf(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_null()) return std::nullopt;
  // Anything else is read through its text form, as a decimal integer or not at all.
  std::string text = trimText(value.is_string() ? value.get<std::string>() : value.dump());
  std::string_view digits = text;
  // from_chars accepts a leading minus but no plus, so one plus is removed first: "+7" gives 7,
  // while "+" and "++7" give nothing.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return std::nullopt;
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The whole text must be consumed. "12.0" stops at the dot and is refused rather than cut to 12,
  // and a number too large for 64 bits sets ec.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

// A missing key and a value that is no array both give an empty list. Order and duplicates are
// kept.
std::vector<std::int64_t> idsOf(const Json& map, const char* key) {
  std::vector<std::int64_t> out;
  const auto it = map.find(key);
  if (it == map.end() || !it->is_array()) return out;
  for (const auto& element : *it)
    if (const auto id = integerOf(element)) out.push_back(*id);
  return out;
}

std::string serviceCount(std::size_t n) {
  return n == 1 ? "a service" : std::to_string(n) + " services";
}

}  // namespace

CampaignSegmentFilter CampaignSegmentFilter::fromJson(const Json& map) {
  CampaignSegmentFilter f;
  // Anything but an object yields the default filter, which still requires an e-mail address.
  if (!map.is_object()) return f;
  f.minDaysSinceJob = marketing_json::whole(map, "min_days_since_job");
  f.maxDaysSinceJob = marketing_json::whole(map, "max_days_since_job");
  f.city = marketing_json::text(map, "city");
  f.state = marketing_json::text(map, "state");
  // Only a real JSON boolean can switch this off; the string "false" leaves the default of true.
  if (const auto it = map.find("require_email"); it != map.end() && it->is_boolean())
    f.requireEmail = it->get<bool>();
  f.subscribedServiceIds = idsOf(map, "subscribed_service_ids");
  f.hasServiceIds = idsOf(map, "has_service_ids");
  f.notServiceIds = idsOf(map, "not_service_ids");
  f.clientIds = idsOf(map, "client_ids");
  f.excludeClientIds = idsOf(map, "exclude_client_ids");
  return f;
}

Json CampaignSegmentFilter::toJson() const {
  auto orNull = [](const auto& v) { return v ? Json(*v) : Json(); };
  Json out = {{"min_days_since_job", orNull(minDaysSinceJob)},
              {"max_days_since_job", orNull(maxDaysSinceJob)},
              {"city", orNull(city)},
              {"state", orNull(state)},
              {"require_email", requireEmail}};
  const std::pair<const char*, const std::vector<std::int64_t>*> lists[] = {
      {"subscribed_service_ids", &subscribedServiceIds},
      {"has_service_ids", &hasServiceIds},
      {"not_service_ids", &notServiceIds},
      {"client_ids", &clientIds},
      {"exclude_client_ids", &excludeClientIds}};
  // Empty lists are left out, whereas unset scalars are written as explicit nulls. idsOf reads a
  // missing key as an empty list, so nothing is lost.
  for (const auto& [key, ids] : lists)
    if (!ids->empty()) out[key] = *ids;
  return out;
}

// The optional separates "leave as it is" from an explicit false.
CampaignSegmentFilter CampaignSegmentFilter::copyWith(std::optional<bool> require) const {
  CampaignSegmentFilter copy = *this;
  if (require) copy.requireEmail = *require;
  return copy;
}

// Phrases follow the fixed order below. With minDaysSinceJob 90 and city " Mesa " the result is
// "Customers not seen for 90 days, in Mesa."
std::string CampaignSegmentFilter::describe() const {
  std::vector<std::string> phrases;
  if (!clientIds.empty())
    phrases.push_back(std::to_string(clientIds.size()) + " hand-picked " +
                      (clientIds.size() == 1 ? "customer" : "customers"));
  if (!subscribedServiceIds.empty())
    phrases.push_back("already on " + serviceCount(subscribedServiceIds.size()));
  if (!hasServiceIds.empty()) phrases.push_back("have bought " + serviceCount(hasServiceIds.size()));
  if (!notServiceIds.empty()) phrases.push_back("not on " + serviceCount(notServiceIds.size()));
  if (minDaysSinceJob)
    phrases.push_back("not seen for " + std::to_string(*minDaysSinceJob) + " days");
  if (maxDaysSinceJob)
    phrases.push_back("seen in the last " + std::to_string(*maxDaysSinceJob) + " days");
  // The city is trimmed before the test, so one made of spaces adds no phrase.
  if (const std::string c = trimText(city.value_or("")); !c.empty()) phrases.push_back("in " + c);
  if (const std::string s = trimText(state.value_or("")); !s.empty()) phrases.push_back(s);
  if (!excludeClientIds.empty())
    phrases.push_back("minus " + std::to_string(excludeClientIds.size()) + " excluded");
  if (phrases.empty()) return "Every customer you can email.";
  std::string sentence = "Customers ";
  for (std::size_t i = 0; i < phrases.size(); ++i) sentence += (i ? ", " : "") + phrases[i];
  return sentence + ".";
}

}  // namespace app
