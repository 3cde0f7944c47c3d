// Return rows as read, their labels and openness, and the warranty sentence.
#include <gtest/gtest.h>

#include "app/services/returns/rma_records.h"

namespace app {
namespace {

using base::Json;

// Covers the three outcomes of reading a return: defaults for what is absent, values for what is
// present, and an exception for a wrong type.
TEST(RmaRecords, ReadersTakeDefaultsAndRefuseWrongTypes) {
  // The id is the one column a row must have. As 7.9 it also shows that the fraction is cut off,
  // not rounded up to 8.
  const Rma bare = Rma::fromMap({{"id", 7.9}});
  EXPECT_EQ(bare.id, 7);
  EXPECT_EQ(bare.rmaNumber, "");
  EXPECT_EQ(bare.status, "open");
  EXPECT_TRUE(bare.isOpen());
  EXPECT_EQ(bare.statusLabel(), "Open");
  EXPECT_EQ(bare.direction, RmaDirection::toVendor);
  EXPECT_EQ(bare.failureReason, RmaFailure::other);

  // The credit is a JSON integer here and must still arrive as 125.0. "closed_at" has no field in
  // the record, so the row only shows that valid text there is accepted.
  const Rma full = Rma::fromMap({{"id", 3},
                                 {"rma_number", "RMA-0003"},
                                 {"direction", "from_customer"},
                                 {"failure_reason", "out_of_spec"},
                                 {"created_at", "2026-03-09T10:00:00Z"},
                                 {"part_number", "PUMP-1"},
                                 {"under_warranty", false},
                                 {"credit_amount", 125},
                                 {"closed_at", "2026-03-10T10:00:00Z"}});
  EXPECT_EQ(full.direction, RmaDirection::fromCustomer);
  EXPECT_EQ(full.failureReason, RmaFailure::outOfSpec);
  EXPECT_EQ(full.createdAt.year(), 2026);
  // Comparing the optional itself tells a stored false from a missing value, which would be empty
  // and fail here.
  EXPECT_EQ(full.underWarranty, false);
  EXPECT_EQ(full.creditAmount, 125.0);

  EXPECT_EQ(Rma::fromMap({{"id", 1}, {"direction", "To_Vendor "}}).direction,
            RmaDirection::toVendor);
  // Ids outside the tables are not errors: "gremlins" becomes other, unlike a value of the wrong
  // JSON type.
  EXPECT_EQ(Rma::fromMap({{"id", 1}, {"direction", "sideways"}, {"failure_reason", "gremlins"}})
                .failureReason,
            RmaFailure::other);

  // Each row holds one fault, so a failure points to a single reader. The first has no id, and the
  // others hold a wrong type. "quantity", "build_order_id" and "replacement_received_at" are never
  // kept in the record but must still be refused.
  const Json wrong[] = {{{"rma_number", "RMA-1"}},
                        {{"id", "1"}},
                        {{"id", 1}, {"quantity", "1"}},
                        {{"id", 1}, {"build_order_id", "4"}},
                        {{"id", 1}, {"replacement_received_at", 5}},
                        {{"id", 1}, {"under_warranty", "yes"}},
                        {{"id", 1}, {"credit_amount", "10"}}};
  for (const Json& row : wrong) EXPECT_THROW(Rma::fromMap(row), base::JsonTypeError) << row.dump();
}

// Label and openness are checked side by side, since "replaced" and "shipped" sound finished but
// leave the return open. "on_hold" stands for a status the code does not know: it is its own label
// and counts as open.
TEST(RmaRecords, StatusLabelsAndWhichStatusesCloseAReturn) {
  struct Case {
    const char* status;
    const char* label;
    bool open;
  } cases[] = {{"open", "Open", true},         {"authorised", "Authorised", true},
               {"shipped", "Shipped back", true}, {"replaced", "Replaced", true},
               {"credited", "Credited", false}, {"rejected", "Rejected", false},
               {"closed", "Closed", false},     {"on_hold", "on_hold", true}};
  for (const auto& c : cases) {
    Rma r;
    r.status = c.status;
    EXPECT_EQ(r.statusLabel(), c.label) << c.status;
    EXPECT_EQ(r.isOpen(), c.open) << c.status;
  }
}

// Compares the whole list of labels, so moving, adding or renaming a row in the table fails here.
// The round trip through id and fromId also catches two reasons sharing an id.
TEST(RmaRecords, FailureReasonsInTheirOrderWithIdsThatReadBack) {
  std::vector<std::string> labels;
  for (RmaFailure f : RmaFailures::all()) {
    labels.emplace_back(RmaFailures::label(f));
    EXPECT_EQ(RmaFailures::fromId(RmaFailures::id(f)), f);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Dead on arrival", "Failed in test",
                                              "Failed in the field", "Damaged in transit",
                                              "Wrong part supplied", "Out of spec",
                                              "Something else"}));
  for (RmaDirection d : RmaDirections::all())
    EXPECT_EQ(RmaDirections::fromId(RmaDirections::id(d)), d);
  EXPECT_EQ(RmaDirections::label(RmaDirection::fromCustomer), "Back from a customer");
}

// Runs answers through fromAnswer and summary together, so the expected sentence depends on both
// the reading and the wording.
TEST(WarrantyStatus, TheSummaryOfEachAnswer) {
  // The cases sit on the edges: 1 day takes the singular, 30 is the last count that is spelled
  // out, 31 gives only the date, and 2.7 is cut to 2. A missing "covered" reads as false, giving
  // "ended", while a missing or unreadable date such as "soon" outweighs covered being true. An
  // empty list and null both read as no warranty.
  struct Case {
    Json answer;
    const char* summary;
  } cases[] = {
      {Json::array({{{"covered", true}, {"expires_at", "2026-03-09"}, {"days_left", 1}}}),
       "Under warranty, but only 1 more day — until 2026-03-09."},
      {Json::array({{{"covered", true}, {"expires_at", "2026-03-09"}, {"days_left", 30}}}),
       "Under warranty, but only 30 more days — until 2026-03-09."},
      {Json::array({{{"covered", true}, {"expires_at", "2026-03-09"}, {"days_left", 31}}}),
       "Under warranty until 2026-03-09."},
      {Json::array({{{"covered", true}, {"expires_at", "2026-03-09"}}}),
       "Under warranty until 2026-03-09."},
      {Json::array({{{"covered", true}, {"expires_at", "2026-03-09"}, {"days_left", 2.7}}}),
       "Under warranty, but only 2 more days — until 2026-03-09."},
      {Json::array({{{"covered", true}, {"days_left", 3}}}),
       "No warranty recorded for this machine."},
      {Json::array({{{"covered", false}, {"expires_at", "2025-11-30"}, {"days_left", 0}}}),
       "Warranty ended 2025-11-30."},
      {Json::array({{{"expires_at", "2025-11-30"}}}), "Warranty ended 2025-11-30."},
      {Json::array({{{"covered", true}, {"expires_at", "soon"}}}),
       "No warranty recorded for this machine."},
      {Json::array(), "No warranty recorded for this machine."},
      {Json(), "No warranty recorded for this machine."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WarrantyStatus::fromAnswer(c.answer, "m-1").summary(), c.summary) << c.answer.dump();
  // The machine id comes from the caller, not from the row, and is kept when a row was answered.
  EXPECT_EQ(WarrantyStatus::fromAnswer(cases[0].answer, "m-1").machineId, "m-1");
  EXPECT_FALSE(WarrantyStatus::fromAnswer(Json::array(), "m-1").covered);
}

// The faults go from the outside in: an object where a list is due, a list holding text instead of
// a row, then wrong types within a row. The last has the right type, but 1e12 days do not fit an
// int, and it must raise the same error.
TEST(WarrantyStatus, AnAnswerOfTheWrongShapeIsAnError) {
  const Json wrong[] = {Json::object({{"covered", true}}),
                        Json::array({"covered"}),
                        Json::array({{{"covered", "yes"}}}),
                        Json::array({{{"covered", true}, {"days_left", "3"}}}),
                        Json::array({{{"covered", true}, {"days_left", 1e12}}})};
  for (const Json& answer : wrong)
    EXPECT_THROW(WarrantyStatus::fromAnswer(answer, "m-1"), base::JsonTypeError) << answer.dump();
}

}  // namespace
}  // namespace app
