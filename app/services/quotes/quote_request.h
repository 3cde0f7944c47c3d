// The records of the public quote page: one quote request row, the page's configuration, the
// slug rules of customer-facing links, and the money rule of a request's total.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace app {

struct QuoteRequest {
  std::int64_t id = 0;
  std::string source = "customer";
  std::string requesterName;
  std::optional<std::string> requesterEmail;
  std::optional<std::string> companyName;
  std::string projectDescription;
  std::string status = "new";
  std::optional<std::string> itemTitle;
  bool notDesigned = true;
  bool needsEngineering = true;
  std::int64_t machineQuantity = 1;
  std::optional<double> perUnitAmount;
  std::optional<double> requestTotal;
  std::optional<std::string> responseNotes;
  std::optional<std::int64_t> estimateId;

  // Throws std::invalid_argument for a row without an integer id or with a column of the wrong
  // kind. Numeric columns may arrive as numbers or decimal text.
  static QuoteRequest fromMap(const base::Json& row);
  // The stored total, else the quantity times the per-machine amount, else none.
  std::optional<double> computedTotal() const;
};

struct QuotePortalConfig {
  std::string organizationName = "Company";
  std::string slug;
  bool enabled = false;
  std::string mode = "customer";
  std::optional<std::string> headline;
  std::optional<std::string> welcome;

  // The server function's "config" object. Throws std::invalid_argument for a member of the
  // wrong kind.
  static QuotePortalConfig fromMap(const base::Json& map);
};

// The three portal modes with their labels, in menu order.
struct QuotePortalMode {
  const char* value;
  const char* label;
};
const std::vector<QuotePortalMode>& quotePortalModes();

class CustomerFacingLinks {
 public:
  // Trimmed, lower-cased, every run of white space one "-"; nothing else changes.
  static std::string normalizeSlug(const std::string& text);
  static std::string quoteNotFoundStaffHelp(const std::string& slug);
};

// Quantity times the per-machine amount in exact decimals, rounded half away from zero to cents;
// 0 for a quantity below 1.
double quoteRequestTotal(std::int64_t machineQuantity, double perUnitAmount);

// "$" with thousands separators and two decimals, rounded half away from zero.
std::string quoteCurrency(double amount);

// The built-in stages, also the default pipeline: "new", "reviewing", "quoted", "won", "lost",
// "spam".
const std::vector<std::string>& defaultPipelineStages();
// Each element's text form trimmed and lower-cased, empty ones dropped; order and duplicates
// stay. Texts only from a list; anything else gives an empty list.
std::vector<std::string> cleanPipelineStages(const base::Json& stored);
std::vector<std::string> cleanPipelineStages(const std::vector<std::string>& stages);

}  // namespace app
