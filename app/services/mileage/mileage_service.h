// The organization's travel log: trips and hours of equipment operation with their rate, the
// default rate, the clients trips are billed to, and billing trips on a draft invoice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/models/document_line_input.h"
#include "app/services/mileage/travel_mode.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

struct MileageTrip {
  base::DateTime date;  // local; its day is the trip's
  double quantity = 0;  // in the unit
  double rate = 0;      // per unit
  TravelMode mode = TravelMode::car;
  std::string unit = "mi";
  std::optional<std::string> startLocation, endLocation, purpose;
  bool tracked = false;  // measured by GPS
};

// The organization's log as read: its rows and, counted while they are read, how many are not
// billed yet.
struct MileageLogs {
  std::vector<base::Json> rows;
  int unbilled = 0;
};

class MileageService {
 public:
  static MileageService& instance();

  static constexpr double kFallbackRate = 0.67;

  // Newest day first; empty without an organization.
  base::Future<MileageLogs> listLogs();
  // The organization's clients by company name.
  base::Future<std::vector<ClientsRow>> listClients();
  base::Future<double> getDefaultRate();
  // The new row's id; none without an organization. A backend without the mode and unit columns
  // gets the trip with the mode's label in its purpose.
  base::Future<std::optional<std::int64_t>> logTrip(MileageTrip trip);
  // Bills the trips on one new draft invoice; none on success, else the sentence to show. The
  // invoice and the marking of the trips happen together or not at all.
  base::Future<std::optional<std::string>> addToInvoice(std::int64_t clientId,
                                                        std::vector<std::int64_t> ids);

  static TravelMode tripMode(const base::Json& row);
  static std::string tripUnit(const base::Json& row);
  static double tripAmount(const base::Json& row);
  // Only the value true counts.
  static bool isBilled(const base::Json& row);
  // One line per row, in the rows' order.
  static std::vector<DocumentLineInput> invoiceLines(const std::vector<base::Json>& rows);

 private:
  MileageService() = default;
};

}  // namespace app
