// Good / better / best estimates. One ordinary estimate row carries the three tiers: its notes
// begin with the tier marker (the tier names and the chosen tier as JSON, then the notes for the
// customer) and each line holds its tier's key, which puts it in the tier's band of sort orders
// (0 good, 100 better, 200 best).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/document_line_input.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

enum class EstimateTier { good, better, best };

inline constexpr std::array<EstimateTier, 3> kEstimateTiers = {
    EstimateTier::good, EstimateTier::better, EstimateTier::best};
inline constexpr int kTierBandSize = 100;
inline constexpr const char* kTierMarker = "__TIERS__:";
inline constexpr const char* kTierFull = "A tier holds at most 100 lines.";

// "good", "better", "best".
std::string_view tierKey(EstimateTier tier);
// "Good", "Better", "Best".
std::string_view defaultTierName(EstimateTier tier);
// The first sort order of the tier's band: 0, 100, 200.
int tierBand(EstimateTier tier);
std::optional<EstimateTier> tierFromKey(std::string_view key);
// The tier whose band holds a stored sort order; a missing one counts as the first line of good.
EstimateTier tierOfSortOrder(std::optional<std::int64_t> sortOrder);

struct TierItems {
  std::vector<DocumentLineInput> lines;
  // Quantity × unit price over the lines, unrounded.
  Money total() const;
};

struct TierMeta {
  std::map<std::string, std::string> names;  // tier key to display name
  std::string selected;                      // a tier key, or empty
  std::string notes;                         // for the customer; may be empty

  // The whole notes value: the marker, the JSON object in compact form ("names" in the order
  // good, better, best; "selected", null when empty) and, when there are notes, a line feed and
  // the notes unchanged.
  std::string encode() const;

  // Whether stored notes begin with the marker.
  static bool isTiered(std::string_view notes);
  // What follows the marker line; the notes themselves when they carry no marker.
  static std::string customerNotes(std::string_view notes);
};

class TieredEstimateService {
 public:
  static TieredEstimateService& instance();

  // The new estimate's id. The row and every line are written in one transaction, numbered as any
  // estimate; the amount is the good tier's total. `lines` holds only tiers that have lines.
  // Refuses a tier of more than 100 lines; backend failures reach the caller and leave nothing.
  base::Future<std::int64_t> createTieredEstimate(std::int64_t clientId,
                                                  std::optional<std::int64_t> jobId,
                                                  std::optional<std::string> notes,
                                                  std::map<std::string, std::string> names,
                                                  std::map<EstimateTier, TierItems> lines,
                                                  std::optional<base::DateTime> validUntil);
};

}  // namespace app
