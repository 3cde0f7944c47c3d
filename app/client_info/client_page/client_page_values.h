// What the client page derives from a local client row: the address lines, the shown names and
// where each page sits in the page view.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/backend/sqlite/queries/read.h"

namespace app {

// The street and its unit; a unit reading "unit" is a placeholder and is dropped.
std::string clientStreetLine(const GetClientRow* row);
// "City, ST 12345", or whatever of it is on file.
std::string clientCityStateZipLine(const GetClientRow* row);
// The street line and the city line joined by ", ".
std::string clientAddress(const GetClientRow* row);
// The company when set, else the person's names.
std::string clientDisplayName(const GetClientRow* row);
// Businesses with a company on file show it under the names.
bool clientShowsCompanyName(const GetClientRow* row);
// The first and last names, each only when not blank.
std::string clientHeaderName(const GetClientRow* row);

// The page view's indices; the Vehicles page exists only for automotive organizations.
struct ClientPageIndices {
  int details = 0;
  int contacts = 1;
  std::optional<int> vehicles;
  int jobs = 2;
  int invoices = 3;
  int count = 4;
};
ClientPageIndices clientPageIndices(bool showVehicles);

// The primary key the backend-bound parts get: the resolved one, else the route's when 1 or more.
std::optional<std::int64_t> clientPkFrom(std::optional<std::int64_t> resolved,
                                         std::optional<std::int64_t> routePrimaryId);

// The Jobs page's three status tabs, in their order.
enum class ClientJobTab { estimate, scheduled, completed };
inline constexpr ClientJobTab kClientJobTabs[] = {ClientJobTab::estimate, ClientJobTab::scheduled,
                                                  ClientJobTab::completed};
// Whether a job with this status (matched lower-cased, spaces as "_") shows under the tab; an
// invoiced estimate shows under Estimate and Completed, a job of no known status under none.
bool clientJobShownIn(ClientJobTab tab, std::string_view status, bool invoiced);

// The job id, title and description a row shows under a tab.
struct ClientJobLine {
  std::string jobId, title, description;
};
class AppLocalizations;
ClientJobLine clientJobLine(ClientJobTab tab, const GetJobRow& job, const AppLocalizations& l10n);

}  // namespace app
