// The CRM report against the local backend: a seeded organization's four sections, another
// organization's rows never counted, rows past the row cap, and no organization.
#include <gtest/gtest.h>

#include "app/services/reports/crm_ops_report_service.h"
#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

class CrmOpsReportBackendTest : public testing::OwnerBackendTest {
 protected:
  CrmOpsReportBackendTest()
      : OwnerBackendTest({.tag = "crm-report", .organization = "Crm Co", .otherOrganization = true}) {}

  void seed(const std::string& org) {
    sql("insert into public.quote_requests (organization_id, status, deal_value, probability) values "
        "($1::uuid, 'new', 1000, 25), ($1::uuid, ' ', 500, null), ($1::uuid, 'won', 4000, 100)",
        {org});
    sql("insert into public.invoices (organization_id, amount, status, due_date) values "
        "($1::uuid, 500, 'sent', current_date - 45), ($1::uuid, 300, 'paid', current_date - 45), "
        "($1::uuid, 250, 'overdue', current_date + 3)",
        {org});
    sql("insert into public.payments (organization_id, invoice_id, amount) select $1::uuid, id, 100 "
        "from public.invoices where organization_id = $1::uuid and amount = 500",
        {org});
    sql("insert into public.sms_messages (organization_id, to_phone, direction, message_type, status, "
        "created_at) values ($1::uuid, '1', 'inbound', 'reply', null, now()), "
        "($1::uuid, '1', 'outbound', null, 'failed', now()), "
        "($1::uuid, '1', 'outbound', 'reply', null, now() - interval '100 days')",
        {org});
    sql("insert into public.marketing_campaigns (organization_id, name, status) values "
        "($1::uuid, 'a', 'sent'), ($1::uuid, 'b', 'failed')",
        {org});
    const std::string tech = value(
        "insert into public.technicians (organization_id, full_name) values ($1::uuid, 'Dana') "
        "returning id::text",
        {org});
    sql("insert into public.time_card_punches (organization_id, technician_id, punch_type, punched_at) "
        "values ($1::uuid, $2::bigint, 'clock_in', date_trunc('day', now()) - interval '2 days' + interval '8 hours'), "
        "($1::uuid, $2::bigint, 'clock_out', date_trunc('day', now()) - interval '2 days' + interval '16 hours 30 minutes')",
        {org, tech});
  }
};

TEST_F(CrmOpsReportBackendTest, ASeededOrganizationAndNoneOfAnother) {
  seed(org_);
  seed(otherOrg_);
  const CrmOpsReport report = wait(CrmOpsReportService::instance().load());
  ASSERT_EQ(report.pipeline.size(), 2u);
  EXPECT_EQ(report.pipeline[0].status, "won");
  EXPECT_EQ(report.pipeline[1].status, "new");
  EXPECT_EQ(report.pipeline[1].count, 2);
  EXPECT_EQ(report.pipeline[1].weightedValue, *Money::parse("750"));
  ASSERT_EQ(report.arAging.size(), 5u);
  EXPECT_EQ(report.arAging[0].amount, *Money::parse("250"));
  EXPECT_EQ(report.arAging[2].label, "31–60");
  EXPECT_EQ(report.arAging[2].amount, *Money::parse("400"));
  EXPECT_EQ(report.arAging[2].count, 1);
  EXPECT_EQ(report.sms.inbound, 1);
  EXPECT_EQ(report.sms.outbound, 1) << "a message older than 90 days is left out";
  EXPECT_EQ(report.sms.failed, 1);
  EXPECT_EQ(report.sms.campaignsSent, 1);
  EXPECT_EQ(report.sms.campaignsFailed, 1);
  ASSERT_EQ(report.techUtilization.size(), 1u);
  EXPECT_EQ(report.techUtilization[0].name, "Dana");
  EXPECT_DOUBLE_EQ(report.techUtilization[0].hours, 8.5);
  EXPECT_DOUBLE_EQ(report.techUtilization[0].capacityHours, 720);
}

TEST_F(CrmOpsReportBackendTest, RowsPastTheRowCapAndJobSessionsWithoutPunches) {
  sql("insert into public.invoices (organization_id, amount, status, due_date) select $1::uuid, 10, "
      "'sent', current_date - 5 from generate_series(1, 1500)",
      {org_});
  const std::string tech = value(
      "insert into public.technicians (organization_id, full_name) values ($1::uuid, 'Lee') "
      "returning id::text",
      {org_});
  const std::string job = value(
      "insert into public.jobs (organization_id, job_id, title, created_at) values ($1::uuid, 'J-1', 'Pump', now()) "
      "returning id::text",
      {org_});
  sql("insert into public.job_sessions (organization_id, job_id, technician_id, duration_minutes) "
      "values ($1::uuid, $2::bigint, $3::bigint, 150)",
      {org_, job, tech});
  const CrmOpsReport report = wait(CrmOpsReportService::instance().load());
  EXPECT_EQ(report.arAging[1].count, 1500);
  EXPECT_EQ(report.arAging[1].amount, Money::fromInt(15000));
  ASSERT_EQ(report.techUtilization.size(), 1u);
  EXPECT_EQ(report.techUtilization[0].name, "Lee");
  EXPECT_DOUBLE_EQ(report.techUtilization[0].hours, 2.5);
}

TEST_F(CrmOpsReportBackendTest, NoOrganizationGivesTheEmptyReport) {
  AuthService::instance().setOrganizationContext(std::nullopt);
  const CrmOpsReport report = wait(CrmOpsReportService::instance().load());
  EXPECT_TRUE(report.pipeline.empty());
  EXPECT_TRUE(report.arAging.empty());
  EXPECT_TRUE(report.techUtilization.empty());
}

}  // namespace
}  // namespace app
