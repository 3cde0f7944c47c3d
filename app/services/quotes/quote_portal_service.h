// The public quote page's backend calls (resolving a slug, submitting a request, the page's
// settings) and the staff pipeline over `quote_requests`. Holds no state: each call reads the
// current user and organization from the auth service. Methods are virtual so screens can be
// tested with a stand-in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/estimates.h"
#include "app/backend/supabase/database/tables/quote_requests.h"
#include "app/services/quotes/quote_request.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

struct QuoteSubmission {
  std::string slug;
  std::string requesterName;
  std::string requesterEmail;
  std::string requesterPhone;
  std::string companyName;
  std::string projectDescription;
  std::optional<std::string> itemTitle;
  bool notDesigned = true;
  bool needsEngineering = true;
  std::int64_t machineQuantity = 1;
};

struct QuoteAssignee {
  std::string label;
  std::string userId;
  bool operator==(const QuoteAssignee&) const = default;
};

// One deal-details save: each field is either cleared, set, or (for owner, date and probability)
// left alone when neither is asked.
struct QuoteDealFields {
  std::optional<std::string> ownerUserId;
  bool clearOwner = false;
  std::optional<base::DateTime> expectedCloseDate;
  bool clearExpectedCloseDate = false;
  std::optional<double> probability;
  bool clearProbability = false;
  std::string lostReason;
  bool clearLostReason = false;
};

class QuotePortalService {
 public:
  static QuotePortalService& instance();
  virtual ~QuotePortalService() = default;

  static constexpr const char* kOnlyAdminsSettings =
      "Only admins can update quote portal settings.";
  static constexpr const char* kOnlyAdminsStages = "Only admins can edit pipeline stages.";
  static constexpr const char* kStageRequired = "At least one stage is required.";
  static constexpr const char* kSlugTaken = "That URL slug is already in use.";
  static constexpr const char* kNegativeAmount = "Per-machine amount cannot be negative.";
  static constexpr const char* kRespondFirst =
      "Respond with a per-machine price before creating an estimate.";
  static constexpr std::size_t kMaxDescription = 10000;
  static constexpr std::size_t kMaxName = 200;
  static constexpr std::int64_t kMaxMachines = 1000000;

  static double requestTotal(std::int64_t machineQuantity, double perUnitAmount) {
    return quoteRequestTotal(machineQuantity, perUnitAmount);
  }
  static std::string quotePathForSlug(const std::string& slug) { return "/quote/" + slug; }
  static std::string quoteUrlForSlug(const std::string& slug);
  // The description the procedure carries: the item title, "Machines: N" above one, the text.
  static std::string procedureDescription(const QuoteSubmission& submission);
  // The estimate notes of a priced request (basis sentence and its paragraphs).
  static std::string estimateNotes(const QuoteRequest& request);

  // Public half. Never fail: every failed way is logged to the console.
  virtual base::Future<std::optional<QuotePortalConfig>> resolveSlug(std::string slug);
  virtual base::Future<std::optional<std::int64_t>> submitQuoteRequest(QuoteSubmission submission);

  // Settings of the current organization; backend failures reach the caller.
  virtual base::Future<std::optional<QuotePortalConfig>> getCurrentOrgSettings();
  // Fails with kOnlyAdminsSettings (nothing written) and kSlugTaken.
  virtual base::Future<void> updateSettings(bool enabled, std::string slug, std::string mode,
                                            std::string headline, std::string welcome);

  // Pipeline, for the current organization only. The requests newest first, read in place.
  virtual base::Future<std::vector<QuoteRequestsRow>> listQuoteRequests();
  virtual base::Future<std::optional<QuoteRequest>> getQuoteRequest(std::int64_t id);
  virtual base::Future<QuoteRequest> markReviewing(std::int64_t id);
  virtual base::Future<void> updateStatus(std::int64_t id, std::string status);
  virtual base::Future<std::vector<std::string>> pipelineStages();
  virtual base::Future<void> savePipelineStages(std::vector<std::string> stages);
  virtual base::Future<void> updateDealFields(std::int64_t id, QuoteDealFields fields);
  virtual base::Future<void> updateDealValue(std::int64_t id, std::optional<double> value);
  virtual base::Future<std::vector<QuoteAssignee>> listOrgAssignees();
  virtual base::Future<void> linkEstimate(std::int64_t estimateId, std::int64_t requestId);
  virtual base::Future<QuoteRequest> respondWithPerMachineQuote(std::int64_t id,
                                                                std::string responseNotes,
                                                                double amount);
  virtual base::Future<EstimatesRow> createEstimateFromRequest(std::int64_t clientId,
                                                               QuoteRequest request);

  // The assignees sorted by label, code point by code point.
  static void sortAssignees(std::vector<QuoteAssignee>& assignees);

 protected:
  QuotePortalService() = default;
};

}  // namespace app
