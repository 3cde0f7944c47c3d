// The intake fields' rules without a backend: reading and writing a field, the merge with the
// catalog, and what each trade template switches on.
#include "app/services/portal/portal_intake.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace app {
namespace {

using Catalog = PortalIntakeFieldCatalog;
using Type = PortalIntakeFieldType;

// Gives lookup by key. A repeated key would keep its last field, so the tests check counts and
// order on the vector itself and use this map just to reach one field.
std::map<std::string, PortalIntakeField> byKey(const std::vector<PortalIntakeField>& fields) {
  std::map<std::string, PortalIntakeField> out;
  for (const auto& f : fields) out[f.key] = f;
  return out;
}

// Reads a table of JSON objects, then writes fields back and copies them. An unknown type such as
// "checkbox" reads as text, and a missing or null "enabled" reads as on.
TEST(PortalIntakeFieldTest, ReadsAndWritesAField) {
  // A member left out of an expected field takes the struct's default, so the {} beside the empty
  // object says that reading nothing gives a default field. Options become texts: 2 turns into "2"
  // and null into an empty one.
  struct Case {
    base::Json json;
    PortalIntakeField field;
  } cases[] = {
      {base::Json::object(), {}},
      {{{"key", "vin"}, {"label", "VIN"}, {"type", "checkbox"}},
       {.key = "vin", .label = "VIN", .type = Type::text}},
      {{{"key", "when"}, {"type", "date"}, {"enabled", false}, {"required", true}},
       {.key = "when", .type = Type::date, .enabled = false, .required = true}},
      {{{"key", "pick"}, {"type", "select"}, {"options", {"A", 2, nullptr}}},
       {.key = "pick", .type = Type::select, .options = {"A", "2", ""}}},
      {{{"key", "n"}, {"type", "textarea"}, {"enabled", nullptr}},
       {.key = "n", .type = Type::textarea}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json.dump());
    EXPECT_EQ(PortalIntakeField::fromJson(c.json), c.field);
  }
  const PortalIntakeField text{.key = "city", .label = "City"};
  // The whole object is compared, so this also shows that a text field is written without an
  // "options" key, and that both flags are written even at their defaults.
  EXPECT_EQ(text.toJson(), (base::Json{{"key", "city"},
                                       {"label", "City"},
                                       {"type", "text"},
                                       {"enabled", true},
                                       {"required", false}}));
  // A select does write its options, and reading the result back must give an equal field.
  const PortalIntakeField select{.key = "s", .type = Type::select, .options = {"Phone"}};
  EXPECT_EQ(select.toJson()["options"], base::Json({"Phone"}));
  EXPECT_EQ(PortalIntakeField::fromJson(select.toJson()), select);

  // The arguments are enabled, label and required, in that order. Key, type and options can't be
  // passed here and must come through unchanged.
  const auto changed = select.copyWith(false, std::string("Pick one"), true);
  EXPECT_EQ(changed, (PortalIntakeField{.key = "s",
                                        .label = "Pick one",
                                        .type = Type::select,
                                        .enabled = false,
                                        .required = true,
                                        .options = {"Phone"}}));
  EXPECT_EQ(select.copyWith(), select);
}

// A list of fields has to be an array, so null gives no fields, and neither does a lone field
// object that isn't wrapped in one. Inside an array, the elements that aren't objects are dropped:
// of "vin", the zip object and 3, one field is left.
TEST(PortalIntakeFieldTest, ParsingSkipsWhatIsNotAField) {
  EXPECT_TRUE(PortalIntakeService::_parseFields(base::Json()).empty());
  EXPECT_TRUE(PortalIntakeService::_parseFields({{"key", "vin"}}).empty());
  const auto fields =
      PortalIntakeService::_parseFields(base::Json::array({"vin", {{"key", "zip"}}, 3}));
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].key, "zip");
}

// Pins the facts other tests lean on: 21 fields, ten of them on by default and none required.
// Adding a catalog field changes the counts here and in the merge tests.
TEST(PortalIntakeCatalogTest, TheCatalog) {
  const auto& fields = Catalog::fields();
  ASSERT_EQ(fields.size(), 21u);
  EXPECT_EQ(fields.front().key, "first_name");
  EXPECT_EQ(fields.back().key, "equipment_serial");
  int enabled = 0;
  for (const auto& f : fields) {
    EXPECT_FALSE(f.required) << f.key;
    EXPECT_NE(f.type, Type::date) << f.key;
    // Checked both ways: a select without options fails, and so does a field of another type that
    // has some.
    EXPECT_EQ(f.options.empty(), f.type != Type::select) << f.key;
    // The flag adds 0 or 1, which makes the sum the number of fields that are on.
    enabled += f.enabled;
  }
  EXPECT_EQ(enabled, 10);
  EXPECT_EQ(byKey(fields).at("service_preference").options,
            (std::vector<std::string>{"Phone", "Email", "Text"}));
}

TEST(PortalIntakeCatalogTest, MergingWithTheCatalog) {
  // Only the organization's VIN, under its own label: every other catalog field is off.
  auto merged =
      Catalog::mergeWithCatalog({{.key = "vehicle_vin", .label = "Chassis VIN", .enabled = true}});
  ASSERT_EQ(merged.size(), 21u);
  // The merged list keeps the catalog's order whatever the organization saved, and "enabled" comes
  // from the saved fields, not from the catalog's own default: first_name ends up off here.
  for (std::size_t i = 0; i < merged.size(); ++i) {
    EXPECT_EQ(merged[i].key, Catalog::fields()[i].key);
    EXPECT_EQ(merged[i].enabled, merged[i].key == "vehicle_vin") << merged[i].key;
  }
  EXPECT_EQ(byKey(merged).at("vehicle_vin").label, "Chassis VIN");
  // A catalog field the organization did not save keeps the catalog's label, though it is switched
  // off.
  EXPECT_EQ(byKey(merged).at("first_name").label, "First name");

  // A saved field without "enabled" is on; custom fields follow the catalog in their order; of
  // two fields with one key the later wins.
  merged = Catalog::mergeWithCatalog(PortalIntakeService::_parseFields(base::Json::array({
      {{"key", "gate_code"}, {"label", "Gate code"}},
      {{"key", "city"}, {"label", "Town"}},
      {{"key", "pets"}, {"label", "Pets"}, {"type", "checkbox"}},
      {{"key", "city"}, {"label", "Town or city"}, {"required", true}},
  })));
  // 21 catalog fields plus gate_code and pets make 23; both city entries go into the one place the
  // catalog has for city.
  ASSERT_EQ(merged.size(), 23u);
  EXPECT_EQ(merged[21].key, "gate_code");
  EXPECT_TRUE(merged[21].enabled);
  EXPECT_EQ(merged[22].key, "pets");
  // Saved as "checkbox", which isn't a known type, so it has become text.
  EXPECT_EQ(merged[22].type, Type::text);
  const auto city = byKey(merged).at("city");
  EXPECT_EQ(city.label, "Town or city");
  EXPECT_TRUE(city.enabled && city.required);

  // An empty saved list means everything off. It doesn't fall back to the ten fields the catalog
  // has on by default.
  merged = Catalog::mergeWithCatalog({});
  ASSERT_EQ(merged.size(), 21u);
  for (const auto& f : merged) EXPECT_FALSE(f.enabled) << f.key;
}

TEST(PortalIntakeCatalogTest, WhatEachTemplateSwitchesOn) {
  const auto& templates = Catalog::tradeTemplates();
  ASSERT_EQ(templates.size(), 17u);
  // A set drops duplicates, so 17 ids left from 17 templates means that no two share one.
  std::set<std::string> ids;
  for (const auto& t : templates) ids.insert(t.id);
  EXPECT_EQ(ids.size(), 17u);

  const std::set<std::string> contact = {"first_name", "last_name", "email", "phone"};
  const std::set<std::string> required = {"first_name", "email", "phone"};
  const std::set<std::string> vehicle = {"vehicle_year",   "vehicle_make",          "vehicle_model",
                                         "vehicle_vin",    "vehicle_license_plate", "vehicle_color",
                                         "vehicle_mileage"};
  // Takes the first set by value, so nested calls build a union without changing the shared sets
  // they start from.
  auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  const std::set<std::string> address = {"street", "city", "state", "zip"};
  const std::set<std::string> equipment = {"equipment_make", "equipment_model", "equipment_serial"};
  // "on" and "required" are complete lists: a field missing from them must be off or optional
  // after the merge. For mobile-mechanic that is 4 contact, 4 address and 7 vehicle fields plus
  // notes, 16 on and the other 5 off. "labels" names just the fields whose label is checked.
  struct Case {
    const char* id;
    std::set<std::string> on;
    std::set<std::string> required;
    std::string notes;
    std::map<std::string, std::string> labels = {};
  } cases[] = {
      {"lonaro-starting", with(contact, {"notes"}), required, "What do you need done?"},
      {"roadside-assistance", with(with(contact, vehicle), {"notes"}), required, "What happened?"},
      {"mobile-mechanic", with(with(with(contact, address), vehicle), {"notes"}),
       with(required, {"street", "city"}), "Describe the issue"},
      {"motorcycle-repair", with(with(with(contact, address), vehicle), {"notes"}), required,
       "Describe the issue"},
      {"general-contractor", with(with(contact, address), {"company_name", "notes"}), required,
       "Project description"},
      {"sewing-machine-repair",
       with(with(contact, equipment), {"notes"}),
       required,
       "What is it doing?",
       {{"equipment_make", "Machine make"},
        {"equipment_model", "Machine model"},
        {"equipment_serial", "Serial number (under the handwheel)"}}},
      {"hvac-plumbing-electrical",
       with(with(with(contact, address), equipment), {"notes"}),
       with(required, {"street", "city"}),
       "Describe the problem",
       {{"equipment_make", "Equipment make"},
        {"equipment_model", "Model number"},
        {"equipment_serial", "Serial number"}}},
      {"well-drilling", with(with(contact, address), {"company_name", "notes"}),
       with(required, {"street", "city"}), "Property, access and what you need"},
      {"manufacturer-service",
       with(with(with(contact, address), equipment), {"company_name", "notes"}),
       required,
       "Describe the fault or the request",
       {{"equipment_serial", "Machine serial number"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Points into the catalog's own list, which is held by reference, so the pointer stays good
    // after the lambda returns. An unknown id gives null and stops the test at the assertion
    // below.
    const auto* tmpl = [&]() -> const IntakeTemplate* {
      for (const auto& t : templates)
        if (t.id == c.id) return &t;
      return nullptr;
    }();
    ASSERT_TRUE(tmpl);
    const auto built = tmpl->build();
    // The template itself ends with notes; after the merge the catalog's order applies and
    // equipment_serial is last.
    EXPECT_EQ(built.back().key, "notes");
    const auto merged = Catalog::mergeWithCatalog(built);
    ASSERT_EQ(merged.size(), 21u);
    // Walks the merged fields rather than the expected names, so a field that a template switches
    // on by mistake is caught as well as one it forgets.
    for (const auto& f : merged) {
      EXPECT_EQ(f.enabled, c.on.count(f.key) == 1) << f.key;
      EXPECT_EQ(f.required, c.required.count(f.key) == 1) << f.key;
    }
    const auto fields = byKey(merged);
    EXPECT_EQ(fields.at("notes").label, c.notes);
    for (const auto& [key, label] : c.labels) EXPECT_EQ(fields.at(key).label, label) << key;
  }
}

}  // namespace
}  // namespace app
