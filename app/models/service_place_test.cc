/*
 * Tests move places in both directions between job rows and service columns, then check the text,
 * naming and default choice built on them. Rows made from ColumnValues go in through fromJobRow,
 * and places go out through toCloudColumns and toJobColumns. Two rules recur: a row gives a place
 * only when it has a where, and a temporary place gives no client location id. Most cases sit in
 * tables, so a new case is usually one more row.
 */
#include "app/models/service_place.h"

#include <gtest/gtest.h>

#include "app/backend/sqlite/sqlite_row.h"

namespace app {
namespace {

using base::Json;
using sqlite::ColumnValues;
using sqlite::Row;

// The last three rows come close to a where but miss it. The street is only blanks, or just one
// coordinate is usable: "north" does not parse as a latitude, which leaves the longitude alone.
TEST(ServicePlaceTest, RowWithoutWhereGivesNoPlace) {
  const ColumnValues cases[] = {
      {},
      {{"service_location_name", "Cabin"}},
      {{"service_latitude", 33.9}, {"service_location_name", "Cabin"}},
      {{"service_street", "   "}, {"service_longitude", "-112.7"}},
      {{"service_latitude", "north"}, {"service_longitude", -112.7}},
  };
  for (const auto& c : cases) {
    // The label is the number of columns, which tells the empty row and the one-column row apart
    // from the three rows of two columns.
    EXPECT_EQ(ServicePlace::fromJobRow(Row(c)), std::nullopt) << Row(c).size();
  }
}

// SQLite does not force a column to one kind of value, so the row mixes kinds on purpose: a
// numeric zip, a padded text latitude, an integer longitude and a text id must each reach the type
// of its field.
TEST(ServicePlaceTest, ReadsTrimmedColumnsAndCoordinateText) {
  const auto place = ServicePlace::fromJobRow(Row({{"service_location_name", "  Cabin "},
                                                   {"service_street", " 12 Oak Rd "},
                                                   {"service_unit", ""},
                                                   {"service_zip", 85201},
                                                   {"service_latitude", " 33.9686 "},
                                                   {"service_longitude", -112},
                                                   {"client_location_id", "42"}}));
  ASSERT_TRUE(place);
  EXPECT_EQ(place->name, "Cabin");
  EXPECT_EQ(place->street, "12 Oak Rd");
  // An empty column reads as absent and not as empty text, so callers have one form of "no unit"
  // to test for.
  EXPECT_EQ(place->unit, std::nullopt);
  EXPECT_EQ(place->zip, "85201");
  EXPECT_EQ(place->latitude, 33.9686);
  EXPECT_EQ(place->longitude, -112.0);
  EXPECT_EQ(place->clientLocationId, 42);
  // The row has no flag column, and a missing flag means a saved place. That is also why the id 42
  // above survives.
  EXPECT_FALSE(place->temporary);

  // One coordinate alone does not make a where, but a street does; the lone coordinate gives no
  // pin.
  const auto half =
      ServicePlace::fromJobRow(Row({{"service_street", "Main St"}, {"service_latitude", 1.5}}));
  ASSERT_TRUE(half);
  EXPECT_EQ(half->pinLine(), "");
}

// The flag decides whether the stored id counts, so both are checked on the same row.
TEST(ServicePlaceTest, TemporaryFlagAndClientLocationId) {
  struct Case {
    sqlite::Value flag;
    bool temporary;
  };
  // Any number here other than zero sets the flag, 2.5 included. Text sets it as "1" or as "true"
  // in any case with blanks around it, while "yes" does not.
  const Case flags[] = {{1, true},      {"1", true},     {" TRUE ", true}, {true, true},
                        {2.5, true},    {0, false},      {"0", false},     {"yes", false},
                        {false, false}, {nullptr, false}};
  for (const auto& c : flags) {
    // The city is there to give the row a where; without one fromJobRow gives nullopt and the flag
    // could not be seen.
    const auto place = ServicePlace::fromJobRow(Row({{"service_city", "Mesa"},
                                                     {"client_location_id", 42},
                                                     {"service_location_temporary", c.flag}}));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->temporary, c.temporary) << textFormOf(c.flag).value_or("null");
    // Each row stores the id 42, so a missing id here comes from the flag alone: a temporary place
    // has no saved place behind it.
    EXPECT_EQ(place->clientLocationId,
              c.temporary ? std::nullopt : std::optional<std::int64_t>(42));
  }

  struct IdCase {
    sqlite::Value id;
    std::optional<std::int64_t> expected;
  };
  // A real is cut to its whole part, 42.9 to 42. Text that is no number loses only the id, and the
  // place itself still loads.
  const IdCase ids[] = {{"42", 42}, {42.9, 42}, {"forty", std::nullopt}, {nullptr, std::nullopt}};
  for (const auto& c : ids) {
    const auto place =
        ServicePlace::fromJobRow(Row({{"service_city", "Mesa"}, {"client_location_id", c.id}}));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->clientLocationId, c.expected);
  }
}

TEST(ServicePlaceTest, CloudColumns) {
  // Designated initializers must follow the order in which the struct declares its members; the
  // ones left out keep their defaults. Street and note give this place its where, as the lone
  // latitude would not.
  ServicePlace place{.name = " Cabin ",
                     .street = " 12 Oak Rd ",
                     .unit = "  ",
                     .note = "Gate",
                     .latitude = 33.5,
                     .clientLocationId = 42,
                     .temporary = true};
  // Columns are cleaned one by one: the blank unit becomes null, and the latitude is written
  // although no longitude goes with it. The id 42 becomes null because the place is temporary. The
  // flag is a JSON boolean here, where the local job row takes 1 or 0.
  EXPECT_EQ(place.toCloudColumns(), (Json{{"client_location_id", nullptr},
                                          {"service_location_name", "Cabin"},
                                          {"service_street", "12 Oak Rd"},
                                          {"service_unit", nullptr},
                                          {"service_city", nullptr},
                                          {"service_state", nullptr},
                                          {"service_zip", nullptr},
                                          {"service_location_note", "Gate"},
                                          {"service_latitude", 33.5},
                                          {"service_longitude", nullptr},
                                          {"service_location_temporary", true}}));
  // Turning off the flag brings the id back, so toCloudColumns leaves it out of the output without
  // erasing it from the place.
  place.temporary = false;
  EXPECT_EQ(place.toCloudColumns()["client_location_id"], 42);
  EXPECT_EQ(place.toCloudColumns()["service_location_temporary"], false);

  // Without a where every column is cleared, even for a named temporary place with an id.
  const ServicePlace nameOnly{
      .name = "Cabin", .latitude = 1.0, .clientLocationId = 7, .temporary = true};
  const Json cleared = nameOnly.toCloudColumns();
  // The loop below looks only at columns that are present, so the count has to be checked first or
  // a column left out would go unnoticed.
  ASSERT_EQ(cleared.size(), 11u);
  for (const auto& [column, value] : cleared.items()) {
    if (column == "service_location_temporary") {
      EXPECT_EQ(value, false);
    } else {
      EXPECT_TRUE(value.is_null()) << column;
    }
  }
}

// The parts appear in the order name, address or pin, note, and an empty part leaves no separator
// behind.
TEST(ServicePlaceTest, Summary) {
  struct Case {
    ServicePlace place;
    const char* summary;
  };
  // The comma needs a city before it, so a state and zip alone give "AZ 85201". Coordinates are
  // padded to five decimals, 33.9686 to 33.96860, and a single coordinate adds nothing, which
  // leaves just "Cabin".
  const Case cases[] = {
      {{.name = "Cabin",
        .street = "12 Oak Rd",
        .unit = "Apt 4",
        .city = "Mesa",
        .state = "AZ",
        .zip = "85201",
        .note = " Gate by the barn "},
       "Cabin · 12 Oak Rd Apt 4 · Mesa, AZ 85201 · Gate by the barn"},
      {{.name = "  ", .zip = "85201"}, "85201"},
      {{.name = "Shop", .state = "AZ", .zip = "85201"}, "Shop · AZ 85201"},
      {{.name = "", .unit = " Unit 2 ", .city = "Mesa"}, "Unit 2 · Mesa"},
      {{.name = "Roadside", .note = "Mile 40", .latitude = 33.9686, .longitude = -112.7298},
       "Roadside · 33.96860, -112.72980 · Mile 40"},
      {{.name = " Cabin ", .latitude = 33.9686}, "Cabin"},
      {{.name = ""}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.place.summary(), c.summary);
}

// The local row stores the flag as 1 or 0, and the place must survive the way out and back in.
TEST(ServicePlaceTest, LocalJobColumnsKeepTheFlagAsANumber) {
  const ServicePlace stop{
      .name = "Cabin", .street = "12 Oak Rd", .clientLocationId = 9, .temporary = true};
  const Json columns = stop.toJobColumns();
  EXPECT_EQ(columns["service_location_temporary"], 1);
  EXPECT_TRUE(columns["client_location_id"].is_null());
  EXPECT_EQ(columns["service_street"], "12 Oak Rd");
  // A name is no where, so the flag is written as 0 even though the place says temporary.
  const ServicePlace nameOnly{.name = "Cabin", .temporary = true};
  EXPECT_EQ(nameOnly.toJobColumns()["service_location_temporary"], 0);

  // What the local columns hold reads back as the same place.
  auto row = stop.asTemporary().toJobColumns();
  // The JSON columns are turned into SQLite values by kind. Reals would end up as null in the last
  // branch, which loses nothing here because this place has no coordinates.
  sqlite::ColumnValues values;
  for (const auto& [column, value] : row.items()) {
    if (value.is_string())
      values.emplace_back(column, value.get<std::string>());
    else if (value.is_number_integer())
      values.emplace_back(column, value.get<std::int64_t>());
    else
      values.emplace_back(column, nullptr);
  }
  const auto back = ServicePlace::fromJobRow(Row(values));
  ASSERT_TRUE(back);
  // The summary covers name and street in one comparison; the flag does not show in it and is
  // checked by itself.
  EXPECT_EQ(back->summary(), "Cabin · 12 Oak Rd");
  EXPECT_TRUE(back->temporary);
}

TEST(ServicePlaceTest, CustomerAndOneOffCopies) {
  const auto customer = ServicePlace::customer("12 Oak Rd", std::nullopt, "Mesa", "AZ", "85201");
  EXPECT_EQ(customer.summary(), "Customer address · 12 Oak Rd · Mesa, AZ 85201");
  EXPECT_FALSE(customer.temporary);
  EXPECT_EQ(customer.clientLocationId, std::nullopt);

  // A blank name and an id together show both changes asTemporary makes: the name becomes
  // "Roadside" and the id goes, while the note stays.
  const ServicePlace saved{.name = "  ", .note = "Mile 40", .clientLocationId = 42};
  const auto stop = saved.asTemporary();
  EXPECT_EQ(stop.name, "Roadside");
  EXPECT_EQ(stop.note, "Mile 40");
  EXPECT_EQ(stop.clientLocationId, std::nullopt);
  EXPECT_TRUE(stop.temporary);
  // A name that is not blank is kept and only trimmed. The copy can be made even from a place
  // without a where.
  const ServicePlace cabin{.name = " Cabin "};
  EXPECT_EQ(cabin.asTemporary().name, "Cabin");
}

TEST(ServicePlaceTest, EditorValidation) {
  // Both messages are compared in full, so a change of wording in validate has to be made here
  // too.
  const char* kName = "Name this place, for example Main home or Cabin.";
  const char* kWhere = "Add a street, a note, or a pin the customer sent.";
  struct Case {
    bool jobOnly;
    std::optional<double> lat, lng;
    const char* name;
    const char* note;
    const char* street;
    const char* message;  // nullptr: accepted
  };
  // The first two rows differ only in jobOnly, which lifts the need for a name but not the need
  // for a where. validate has no city parameter, so a place with just a city looks the same to it
  // as one with no address.
  const Case cases[] = {
      {false, {}, {}, "  ", "", "12 Oak Rd", kName},
      {true, {}, {}, "  ", "", "12 Oak Rd", nullptr},  // saved as Roadside
      {false, {}, {}, "Cabin", "", "", kWhere},        // a city alone is not a where
      {false, 33.9, {}, "Cabin", "", "", kWhere},      // one coordinate is no pin
      {false, 33.9, -112.7, "Cabin", "", "", nullptr},
      {false, {}, {}, "Cabin", " Gate ", "", nullptr},
      {false, {}, {}, "Cabin", "", "   ", kWhere},
  };
  for (const auto& c : cases) {
    const auto message = ServicePlace::validate(c.jobOnly, c.lat, c.lng, c.name, c.note, c.street);
    // The null pointer is turned into nullopt by hand, because building a std::string from a null
    // pointer is undefined.
    EXPECT_EQ(message, c.message ? std::optional<std::string>(c.message) : std::nullopt)
        << c.name << "|" << c.street;
  }
  EXPECT_EQ(ServicePlace::resolvedName(" ", true), "Roadside");
  EXPECT_EQ(ServicePlace::resolvedName(" ", false), "");
  EXPECT_EQ(ServicePlace::resolvedName(" Barn ", true), "Barn");
}

TEST(ServicePlaceTest, DefaultPlaceKey) {
  struct Case {
    bool hasAddress;
    std::vector<SavedPlaceMark> places;
    std::optional<std::string> key;
  };
  // The usual place wins over the address even when it is listed second, hence "saved:9". Without
  // a usual one the address comes next, and only then the first place in the list, "saved:7".
  const Case cases[] = {
      {true, {{7, false}, {9, true}}, "saved:9"},
      {true, {{7, false}, {9, false}}, "customer"},
      {false, {{7, false}, {9, false}}, "saved:7"},
      {false, {}, std::nullopt},
      {true, {}, "customer"},
  };
  for (const auto& c : cases) EXPECT_EQ(defaultServiceLocationKey(c.hasAddress, c.places), c.key);
}

}  // namespace
}  // namespace app
