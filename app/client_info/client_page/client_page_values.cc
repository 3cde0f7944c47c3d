/*
 * Turns a client or job row into the strings, page indices and tab choices a client page shows.
 * The row readers take a pointer and answer an empty string or false for null. The address lines
 * and the company name pass their fields through shown() first, so a blank field leaves no stray
 * separator behind. Nothing here keeps state, so the calls may come in any order.
 */
#include "app/client_info/client_page/client_page_values.h"

#include "app/l10n/app_localizations.h"
#include "app/utils/text_format.h"
#include "app/wexloom/wexloom_util.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

// Trimmed, or empty when blank or "null".
std::string shown(const OptText& value) {
  // The blank test has to stay ahead of the dereference, which an empty optional would not
  // survive.
  return isBlankDisplayValue(value) ? std::string() : trimText(*value);
}

}  // namespace

std::string clientStreetLine(const GetClientRow* row) {
  if (!row) return "";
  std::string street = shown(row->street());
  std::string unit = shown(row->unit());
  // Only the bare word is dropped: "UNIT" goes, while "Unit 4" stays and gives "12 Elm St Unit 4".
  if (toLowerText(unit) == "unit") unit.clear();
  if (!street.empty() && !unit.empty()) return street + " " + unit;
  return street.empty() ? unit : street;
}

std::string clientCityStateZipLine(const GetClientRow* row) {
  if (!row) return "";
  const std::string city = shown(row->city()), state = shown(row->state()),
                    zip = shown(row->zip());
  std::string line = city;
  // A separator goes in only after earlier text: Riga with zip 1010 and no state gives "Riga
  // 1010", and TX alone gives "TX".
  if (!state.empty()) line = line.empty() ? state : line + ", " + state;
  if (!zip.empty()) line = line.empty() ? zip : line + " " + zip;
  return line;
}

std::string clientAddress(const GetClientRow* row) {
  const std::string street = clientStreetLine(row), city = clientCityStateZipLine(row);
  if (!street.empty() && !city.empty()) return street + ", " + city;
  return street.empty() ? city : street;
}

std::string clientDisplayName(const GetClientRow* row) {
  if (!row) return "";
  const std::string company = shown(row->companyName());
  if (!company.empty()) return company;
  return clientHeaderName(row);
}

bool clientShowsCompanyName(const GetClientRow* row) {
  if (!row) return false;
  // An absent type becomes "", which matches neither word below, so such a client still shows its
  // company.
  const std::string type = toLowerText(trimText(row->clientType().value_or("")));
  if (type == "individual" || type == "person") return false;
  return !isBlankDisplayValue(row->companyName());
}

std::string clientHeaderName(const GetClientRow* row) {
  if (!row) return "";
  return clientPersonName(row->firstName(), row->lastName());
}

ClientPageIndices clientPageIndices(bool showVehicles) {
  if (!showVehicles) return {};
  // Vehicles takes index 2, which moves jobs and invoices one up from their defaults; details and
  // contacts keep 0 and 1.
  return {.vehicles = 2, .jobs = 3, .invoices = 4, .count = 5};
}

std::optional<std::int64_t> clientPkFrom(std::optional<std::int64_t> resolved,
                                         std::optional<std::int64_t> routePrimaryId) {
  if (resolved) return resolved;
  // The lower bound applies to the route's key alone: a route key of 0 gives nothing, while a
  // resolved key is returned as it is.
  if (routePrimaryId && *routePrimaryId >= 1) return routePrimaryId;
  return std::nullopt;
}

namespace {

std::string statusKey(std::string_view status) {
  std::string key = toLowerText(status);
  for (char& c : key)
    if (c == ' ') c = '_';
  return key;
}

bool oneOf(const std::string& key, std::initializer_list<std::string_view> values) {
  for (std::string_view v : values)
    if (key == v) return true;
  return false;
}

}  // namespace

bool clientJobShownIn(ClientJobTab tab, std::string_view status, bool invoiced) {
  const std::string key = statusKey(status);
  switch (tab) {
    case ClientJobTab::estimate:
      return oneOf(key, {"estimate", "quote", "quoted", "planned", "released", "pending",
                         "accepted"});
    case ClientJobTab::scheduled:
      // Being invoiced outranks the status: an invoiced "scheduled" job leaves this tab and the
      // completed case takes it.
      return !invoiced && oneOf(key, {"scheduled", "in_progress"});
    case ClientJobTab::completed:
      return invoiced ||
             oneOf(key, {"completed", "complete", "closed", "invoiced", "cancelled", "canceled"});
  }
  return false;
}

ClientJobLine clientJobLine(ClientJobTab tab, const GetJobRow& job, const AppLocalizations& l10n) {
  const std::optional<std::string> jobId = job.jobIdText();
  ClientJobLine line{jobId.value_or(""), job.title(), job.description()};
  // Estimate keeps gaps as empty strings, Scheduled has a localized fallback for each of the
  // three, and Completed has one for the id alone.
  switch (tab) {
    case ClientJobTab::estimate:
      break;
    case ClientJobTab::scheduled:
      line.jobId = valueOrDefault(jobId, l10n.jobIdFallback());
      line.title = valueOrDefault(line.title, l10n.titleLabel());
      line.description = valueOrDefault(line.description, l10n.descriptionLabel());
      break;
    case ClientJobTab::completed:
      line.jobId = valueOrDefault(jobId, "NO JOB ID");
      break;
  }
  return line;
}

}  // namespace app
