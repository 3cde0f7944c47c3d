/*
 * Builds generated rows from small JSON objects and checks what their getters return, with no
 * backend involved. The first tests cover table names, null handling and default values; the later
 * ones cover the combined getters for names, coordinates, labels, totals and addresses. Many tests
 * run a local table of cases through one getter and print the row or value on failure, so a new
 * case usually needs just one more entry. An absent column and an explicit null are both used as
 * inputs, since getters must cope with either.
 */
#include <gtest/gtest.h>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/models/service_place.h"

namespace app {
namespace {

using base::Json;

TEST(TableRowsTest, TableNamesAndRowTables) {
  EXPECT_EQ(TechniciansTable().tableName(), "technicians");
  EXPECT_EQ(SupplierTable().tableName(), "supplier");
  EXPECT_EQ(JobTable().tableName(), "job");
  EXPECT_EQ(InAppNotificationsRow(Json::object()).tableName(), "in_app_notifications");
  // A row made by its table must carry both the data and the table's name.
  const auto row = JobsTable().createRow(Json{{"id", 4}});
  EXPECT_EQ(row.id(), 4);
  EXPECT_EQ(row.tableName(), "jobs");
}

// Three outcomes are told apart for a null column: a getter with a default returns it, an optional
// one returns nullopt, and a required one throws NullCheckError.
TEST(TableRowsTest, NullRulesOfGeneratedGetters) {
  const JobsRow job(
      Json{{"id", 1}, {"job_id", "J-1"}, {"title", nullptr}, {"is_invoiced", nullptr}});
  EXPECT_FALSE(job.isInvoiced());
  // The flag reads false for an absent column just as it does for the explicit null above.
  EXPECT_FALSE(JobsRow(Json::object()).isInvoiced());
  EXPECT_THROW(job.title(), NullCheckError);
  EXPECT_EQ(job.description(), std::nullopt);
  EXPECT_EQ(job.jobId(), "J-1");

  // A row carried as route text and made again reads the same.
  const JobsRow again(Json::parse(JobsRow(Json{{"id", 2},
                                               {"job_id", "J-2"},
                                               {"title", "Fix"},
                                               {"scheduled_date", "2026-01-02T03:04:05Z"}})
                                      .data()
                                      .dump()));
  EXPECT_EQ(again.title(), "Fix");
  // The date has to survive dump() and parse() as the same UTC instant, not merely as similar
  // text.
  EXPECT_EQ(again.scheduledDate(), base::DateTime::utc(2026, 1, 2, 3, 4, 5));

  const PartsRow part(Json::object());
  EXPECT_EQ(part.sourcing(), "buy");
  EXPECT_EQ(part.trackingMode(), "none");
  EXPECT_TRUE(part.isActive());
  // The same column name has different types in the two tables: text in one, an integer in the
  // other.
  EXPECT_EQ(PartsRow(Json{{"part_id", "P-9"}}).partId(), "P-9");
  EXPECT_EQ(PartLocationsRow(Json{{"part_id", 9}}).partId(), 9);

  EXPECT_EQ(EstimatesRow(Json::object()).depositType(), "none");
  EXPECT_EQ(PurchaseOrdersRow(Json::object()).totalAmount(), 0.0);

  const MarketingCampaignsRow campaign(Json::object());
  EXPECT_EQ(campaign.channel(), "email");
  EXPECT_EQ(campaign.status(), "draft");
  EXPECT_TRUE(campaign.segmentFilter().empty());

  // One preference is set to null and the other five in the loop are absent; all six must read as
  // on, while the biometric unlock must read as off.
  const UserNotificationPreferencesRow prefs(
      Json{{"email_enabled", nullptr}, {"biometric_unlock_enabled", nullptr}});
  EXPECT_FALSE(prefs.biometricUnlockEnabled());
  for (bool on : {prefs.emailEnabled(), prefs.jobSignoff(), prefs.notificationsEnabled(),
                  prefs.pushEnabled(), prefs.quoteAccepted(), prefs.quoteDeclined()}) {
    EXPECT_TRUE(on);
  }

  // A null column gives no map at all, whereas an object comes back with its keys.
  EXPECT_EQ(InAppNotificationsRow(Json{{"data", nullptr}}).notificationData(), std::nullopt);
  EXPECT_EQ(InAppNotificationsRow(Json{{"data", {{"k", 1}}}}).notificationData()->at("k"), 1);
  EXPECT_EQ(OrganizationLocationsRow(Json::object()).sortOrder(), 0);
  EXPECT_TRUE(OrganizationLocationsRow(Json::object()).isActive());
}

TEST(TableRowsTest, ClientDisplayName) {
  struct Case {
    Json row;
    std::optional<std::string> expected;
  };
  // The cases go down the fallback: a trimmed company, the text "NULL" treated as blank, a blank
  // company giving way to the joined person name, and nothing usable giving nullopt, not an empty
  // string.
  const Case cases[] = {
      {{{"company_name", " Acme  "}, {"first_name", "Ann"}}, "Acme"},
      {{{"company_name", "NULL"}, {"first_name", "Ann"}}, "Ann"},
      {{{"company_name", " "}, {"first_name", " Ann "}, {"last_name", "Lee"}}, "Ann Lee"},
      {{{"company_name", ""}, {"first_name", " "}, {"last_name", nullptr}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ClientsRow(c.row).displayName(), c.expected) << c.row;
}

// The mark is the mere presence of deleted_at; the date itself is not compared with the current
// time.
TEST(TableRowsTest, ArchivedRowsHaveADeletedAt) {
  const Json deleted = {{"id", 1}, {"deleted_at", "2026-01-01T00:00:00Z"}};
  const Json live = {{"id", 1}, {"deleted_at", nullptr}};
  EXPECT_TRUE(ClientContactsRow(deleted).isArchived());
  EXPECT_TRUE(ClientLocationsRow(deleted).isArchived());
  EXPECT_TRUE(ClientVehiclesRow(deleted).isArchived());
  EXPECT_TRUE(OrganizationLocationsRow(deleted).isArchived());
  EXPECT_FALSE(ClientContactsRow(live).isArchived());
  EXPECT_FALSE(ClientVehiclesRow(live).isArchived());
}

TEST(TableRowsTest, ClientLocationCoordinatesAndName) {
  struct Case {
    Json latitude;
    std::optional<double> expected;
  };
  // Numbers and numeric text give the same result, an integer is widened to a real, and unreadable
  // text becomes nullopt without throwing.
  const Case cases[] = {
      {45.5, 45.5}, {"45.5", 45.5}, {7, 7.0}, {"north", std::nullopt}, {nullptr, std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(ClientLocationsRow(Json{{"latitude", c.latitude}}).latitude(), c.expected)
        << c.latitude;
  }
  EXPECT_EQ(ClientLocationsRow(Json::object()).latitude(), std::nullopt);
  EXPECT_EQ(ClientLocationsRow(Json{{"longitude", "-122.6"}}).longitude(), -122.6);
  EXPECT_EQ(ClientLocationsRow(Json::object()).name(), "");
}

TEST(TableRowsTest, ClientLocationPlaceAndLabel) {
  // Latitude is given as text and longitude as a number on purpose, so both ways of reading a
  // coordinate feed one place.
  const ClientLocationsRow cabin(Json{{"id", 42},
                                      {"name", "Cabin"},
                                      {"street", "12 Oak Rd"},
                                      {"unit", "Apt 4"},
                                      {"city", "Mesa"},
                                      {"state", "AZ"},
                                      {"zip", "85201"},
                                      {"notes", "Gate by the barn"},
                                      {"latitude", "33.9686"},
                                      {"longitude", -112.7298}});
  const ServicePlace place = cabin.place();
  EXPECT_EQ(place.clientLocationId, 42);
  EXPECT_FALSE(place.temporary);
  EXPECT_EQ(place.note, "Gate by the barn");
  EXPECT_EQ(place.latitude, 33.9686);
  // Pins the order of the summary and its format: coordinates carry five decimals, so 33.9686
  // prints as 33.96860.
  EXPECT_EQ(cabin.displayLabel(),
            "Cabin · 12 Oak Rd Apt 4 · Mesa, AZ 85201 · 33.96860, -112.72980 · Gate by the barn");

  // A null name becomes an empty string, and the label then starts with the next filled part and
  // has no stray separator.
  const ClientLocationsRow unnamed(Json{{"id", 3}, {"name", nullptr}, {"city", "Mesa"}});
  EXPECT_EQ(unnamed.place().name, "");
  EXPECT_EQ(unnamed.displayLabel(), "Mesa");
  // Here the id is missing, and place() needs it.
  EXPECT_THROW(ClientLocationsRow(Json{{"city", "Mesa"}}).place(), NullCheckError);
}

TEST(TableRowsTest, VehicleLabelsAndSubtitles) {
  struct Case {
    Json row;
    const char* label;
    const char* subtitle;
  };
  // Each row reaches a different step of the label's fallback. The plate is trimmed and put in
  // capitals, a mileage of 0 still shows, and a row with only an id has an empty subtitle.
  const Case cases[] = {
      {{{"id", 1}, {"year", 2019}, {"make", "Ford"}, {"nickname", "Blue"}}, "Blue · 2019 Ford", ""},
      {{{"id", 1}, {"license_plate", " abc123 "}}, "ABC123", "ABC123"},
      {{{"id", 1}, {"vin", " 1FT "}, {"mileage", 0}}, "VIN 1FT", "VIN 1FT · 0 mi"},
      {{{"id", 7}}, "Vehicle #7", ""},
      {{{"id", 2}, {"make", "Kia"}, {"model", " Rio "}, {"color", "red"}, {"license_plate", "x1"}},
       "Kia Rio",
       "X1 · red"},
      {{{"id", 3}, {"nickname", "Van"}}, "Van", ""},
  };
  for (const auto& c : cases) {
    const ClientVehiclesRow v(c.row);
    EXPECT_EQ(v.displayLabel(), c.label) << c.row;
    EXPECT_EQ(v.subtitle(), c.subtitle) << c.row;
  }
}

TEST(TableRowsTest, EstimateHostVehicleIsAnObjectOnly) {
  EXPECT_EQ(Json(*EstimatesRow(Json{{"host_vehicle", {{"make", "Ford"}}}}).hostVehicle()),
            (Json{{"make", "Ford"}}));
  // Text, a list and null are all refused, so callers get a map or nothing.
  for (const Json& other : {Json("Ford"), Json::array({1}), Json()}) {
    EXPECT_EQ(EstimatesRow(Json{{"host_vehicle", other}}).hostVehicle(), std::nullopt) << other;
  }
}

TEST(TableRowsTest, InvoiceSubtotalAndTaxBreakdown) {
  struct Case {
    Json tax;
    double subtotal;
  };
  // Amount is 110 throughout: a tax of 10 leaves 100, while zero, null and negative taxes change
  // nothing.
  const Case cases[] = {{10, 100}, {0, 110}, {nullptr, 110}, {-5, 110}};
  for (const auto& c : cases) {
    EXPECT_EQ(InvoicesRow(Json{{"amount", 110}, {"tax_amount", c.tax}}).subtotal(), c.subtotal)
        << c.tax;
  }
  // A missing amount is an error and is not read as zero.
  EXPECT_THROW(InvoicesRow(Json{{"tax_amount", 1}}).subtotal(), NullCheckError);

  const Json lines = Json::array({{{"name", "State"}, {"rate", 0.05}, {"amount", 5}}});
  EXPECT_EQ(Json(InvoicesRow(Json{{"tax_breakdown", lines}}).taxBreakdown()), lines);
  EXPECT_TRUE(InvoicesRow(Json{{"tax_breakdown", nullptr}}).taxBreakdown().empty());
  // The inner braces make an object, not a list, so the breakdown comes back empty.
  EXPECT_TRUE(InvoicesRow(Json{{"tax_breakdown", {{"a", 1}}}}).taxBreakdown().empty());
}

TEST(TableRowsTest, LineTotalsUseTheirDefaults) {
  // Invoice items default a null quantity to one, so 1 × 25 is 25; a null price counts as zero.
  EXPECT_EQ(InvoiceItemsRow(Json{{"quantity", nullptr}, {"unit_price", 25}}).lineTotal(), 25);
  EXPECT_EQ(InvoiceItemsRow(Json{{"quantity", 3}, {"unit_price", nullptr}}).lineTotal(), 0);
  // The purchase order items follow the same defaults when the column is absent: 4 × 0 is 0 and 1
  // × 12.5 is 12.5.
  EXPECT_EQ(PurchaseOrderItemsRow(Json{{"quantity", 4}}).lineTotal(), 0);
  EXPECT_EQ(PurchaseOrderItemsRow(Json{{"unit_price", 12.5}}).lineTotal(), 12.5);
  EXPECT_EQ(PurchaseOrderItemsRow(Json{{"quantity", 2}, {"unit_price", 1.5}}).lineTotal(), 3);
}

TEST(TableRowsTest, ShopLocationLabelAndAddress) {
  EXPECT_EQ(OrganizationLocationsRow(Json{{"name", "Warehouse"}, {"code", "W1"}}).displayLabel(),
            "W1 · Warehouse");
  // A code made of blanks is trimmed to nothing and must not leave a leading separator.
  EXPECT_EQ(OrganizationLocationsRow(Json{{"name", "Warehouse"}, {"code", "  "}}).displayLabel(),
            "Warehouse");
  struct Case {
    Json row;
    const char* line;
  };
  // Each case leaves out different parts to show that commas and blanks vanish with them, down to
  // an empty line for an empty row.
  const Case cases[] = {
      {{{"street", "1 Main"}, {"city", "Springfield"}, {"zip", "62704"}},
       "1 Main, Springfield 62704"},
      {{{"city", "Springfield"}, {"state", "IL"}, {"zip", "62704"}}, "Springfield, IL 62704"},
      {{{"street", " 1 Main "}, {"state", "IL"}}, "1 Main, IL"},
      {Json::object(), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OrganizationLocationsRow(c.row).addressLine(), c.line) << c.row;
}

}  // namespace
}  // namespace app
