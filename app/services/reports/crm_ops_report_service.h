// The CRM and collections report of the current organization: the lead pipeline, receivables by
// age, text messages and campaigns of the last 90 days, and technician utilization.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/utils/money.h"
#include "base/future.h"
#include "base/time.h"
#include "platform/supabase/rows.h"

namespace app {

struct PipelineBucket {
  std::string status;
  int count = 0;
  Money totalValue;
  Money weightedValue;
  bool operator==(const PipelineBucket&) const = default;
};

struct ArBucket {
  std::string label;
  Money amount;
  int count = 0;
  bool operator==(const ArBucket&) const = default;
};

struct SmsMarketingStats {
  int outbound = 0, inbound = 0, failed = 0;
  std::vector<std::pair<std::string, int>> byMessageType;  // in order of first appearance
  int campaignsSent = 0, campaignsFailed = 0;
  bool operator==(const SmsMarketingStats&) const = default;
};

struct TechUtilization {
  std::string name;
  double hours = 0;
  double capacityHours = 0;
  // hours / capacity within 0..2; 0 without capacity.
  double pct() const;
};

struct CrmOpsReport {
  std::vector<PipelineBucket> pipeline;
  std::vector<ArBucket> arAging;
  SmsMarketingStats sms;
  std::vector<TechUtilization> techUtilization;
};

// The sections from rows as read; `now` is local time.
std::vector<PipelineBucket> crmPipeline(const supabase::Rows& quoteRequests);
// "Current", "1–30", "31–60", "61–90", "90+".
std::string_view crmAgingLabel(std::int64_t daysPastDue);
// Whole local days from the due date's calendar day to now; 0 without a date that parses.
std::int64_t crmDaysPastDue(std::string_view dueDate, const base::DateTime& now);
std::vector<ArBucket> crmArAging(const supabase::Rows& invoices, const supabase::Rows& payments,
                                 const base::DateTime& now);
SmsMarketingStats crmSmsMarketing(const supabase::Rows& messages, const supabase::Rows& campaigns);
// Hours per technician from clock-in/clock-out pairs, punches oldest first.
std::map<std::int64_t, double> crmPunchHours(const supabase::Rows& punches);
std::map<std::int64_t, double> crmSessionHours(const supabase::Rows& sessions);
double crmCapacityHours(const base::DateTime& periodStart, const base::DateTime& now);

class CrmOpsReportService {
 public:
  static CrmOpsReportService& instance();

  // The empty report without an organization. A failed read fails the load (after a line on the
  // debug output), so that the screen can say so.
  base::Future<CrmOpsReport> load();
  base::Future<CrmOpsReport> load(base::DateTime now);
};

}  // namespace app
