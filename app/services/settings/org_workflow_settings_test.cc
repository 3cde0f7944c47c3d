// The workflow rules read from and written to their JSON object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/settings/org_workflow_settings_service.h"

namespace app {
namespace {

using base::Json;
using Texts = std::vector<std::string>;

// A null, an array and a text leave fromJson at its first check, while the empty object goes
// through every key lookup. Both paths must end in the same defaults.
TEST(OrgWorkflowSettingsTest, AnAbsentOrEmptyObjectGivesTheDefaults) {
  for (const Json& value : {Json(), Json::object(), Json::array(), Json("text")}) {
    const auto s = OrgWorkflowSettings::fromJson(value);
    EXPECT_EQ(s.timeChangeAutoApproveThresholdMinutes, 15) << value.dump();
    EXPECT_FALSE(s.timeChangeRequireAllApproval);
    EXPECT_TRUE(s.timeChangeRequireReason);
    EXPECT_EQ(s.reimbursementAutoApproveUnderUsd, Money::fromInt(50));
    EXPECT_EQ(s.reimbursementManagerApproveLimitUsd, Money::fromInt(200));
    EXPECT_EQ(s.reimbursementRequireOwnerOverUsd, Money::fromInt(500));
    EXPECT_FALSE(s.requireCompanyWifi);
    EXPECT_EQ(s.allowedWifiSsids, Texts{});
    EXPECT_TRUE(s.requireShippingInfoToShip);
    EXPECT_EQ(s.requiredShippingFields,
              (Texts{"carrier", "tracking_number", "ship_date", "destination"}));
    EXPECT_TRUE(s.notifyCustomerOnShip);
  }
}

TEST(OrgWorkflowSettingsTest, StoredValuesAreReadByTheirKeys) {
  const Texts defaultFields{"carrier", "tracking_number", "ship_date", "destination"};
  // Each case sets one or two keys and lists the expected result for five settings, so a key read
  // into the wrong field shows up as a default that moved. Unknown field names such as
  // pallet_count are kept, and duplicate network names are not merged.
  const struct {
    const char* json;
    Texts ssids, fields;
    long long minutes;
    bool wifi, reason;
  } cases[] = {
      {R"({"required_shipping_fields": []})", {}, defaultFields, 15, false, true},
      {R"({"required_shipping_fields": ["  ", ""]})", {}, defaultFields, 15, false, true},
      {R"({"required_shipping_fields": ["carrier", "  notes "]})", {}, {"carrier", "notes"}, 15,
       false, true},
      {R"({"required_shipping_fields": ["carrier", "pallet_count"]})", {},
       {"carrier", "pallet_count"}, 15, false, true},
      {R"({"allowed_wifi_ssids": ["  Shop ", "", 5], "require_company_wifi": true})",
       {"Shop", "5"}, defaultFields, 15, true, true},
      {R"({"allowed_wifi_ssids": ["Shop", "Shop"]})", {"Shop", "Shop"}, defaultFields, 15, false,
       true},
      {R"({"allowed_wifi_ssids": "Shop"})", {}, defaultFields, 15, false, true},
      {R"({"time_change_auto_approve_threshold_minutes": 20.9})", {}, defaultFields, 20, false,
       true},
      {R"({"time_change_auto_approve_threshold_minutes": null})", {}, defaultFields, 15, false,
       true},
      {R"({"require_company_wifi": null, "time_change_require_reason": null})", {},
       defaultFields, 15, false, true},
      {R"({"time_change_require_reason": false})", {}, defaultFields, 15, false, false},
  };
  // The JSON text is attached to each check, since the cases have no names and a failure would
  // otherwise not say which one it was.
  for (const auto& c : cases) {
    const auto s = OrgWorkflowSettings::fromJson(Json::parse(c.json));
    EXPECT_EQ(s.allowedWifiSsids, c.ssids) << c.json;
    EXPECT_EQ(s.requiredShippingFields, c.fields) << c.json;
    // 20.9 is cut to 20, not rounded to 21, and null leaves the 15 minutes in place.
    EXPECT_EQ(s.timeChangeAutoApproveThresholdMinutes, c.minutes) << c.json;
    EXPECT_EQ(s.requireCompanyWifi, c.wifi) << c.json;
    EXPECT_EQ(s.timeChangeRequireReason, c.reason) << c.json;
  }
}

// Ties toJson and fromJson together: a key misspelled in one of them would lose its value on the
// way back. The count of eleven fails when a setting is added to the JSON form without this test
// being looked at again.
TEST(OrgWorkflowSettingsTest, TheJsonFormHasElevenKeysAndReadsBackTheSame) {
  const OrgWorkflowSettings defaults;
  const Json json = defaults.toJson();
  ASSERT_EQ(json.size(), 11u);
  EXPECT_TRUE(json.at("time_change_auto_approve_threshold_minutes").is_number_integer());
  // The amount is a whole 50 here, so this fails if the writer turns whole dollars into a JSON
  // integer.
  EXPECT_TRUE(json.at("reimbursement_auto_approve_under_usd").is_number_float());
  EXPECT_EQ(json.at("allowed_wifi_ssids"), Json::array());
  EXPECT_EQ(OrgWorkflowSettings::fromJson(json), defaults);

  // Sets values that differ from the defaults, because a round trip of defaults alone would also
  // pass if fromJson ignored the keys.
  const auto changed =
      defaults.copyWith({.reimbursementAutoApproveUnderUsd = *Money::parse("49.99"),
                         .requireCompanyWifi = true,
                         .allowedWifiSsids = Texts{"Shop", "Yard 2"},
                         .requiredShippingFields = Texts{"bol_number"},
                         .notifyCustomerOnShip = false});
  EXPECT_EQ(changed.timeChangeAutoApproveThresholdMinutes, 15);  // not given: kept
  EXPECT_EQ(changed.reimbursementAutoApproveUnderUsd, *Money::parse("49.99"));
  // Goes through text, as stored JSON does, so it also shows that 49.99 survives being written as
  // a floating-point number and parsed back to an equal Money.
  EXPECT_EQ(OrgWorkflowSettings::fromJson(Json::parse(changed.toJson().dump())), changed);
}

TEST(OrgWorkflowSettingsTest, TheShippingFieldsAreOfferedInOrder) {
  Texts keys;
  // Collects the keys in iteration order; the list is a vector of pairs and not a map, so the
  // order offered is the order written.
  for (const auto& [key, label] : OrgWorkflowSettings::shippingFieldLabels()) keys.push_back(key);
  EXPECT_EQ(keys, (Texts{"carrier", "tracking_number", "ship_date", "destination", "bol_number",
                         "contact_name", "contact_phone", "notes"}));
  EXPECT_EQ(OrgWorkflowSettings::shippingFieldLabels()[3].second, "Destination / ship-to");
}

}  // namespace
}  // namespace app
