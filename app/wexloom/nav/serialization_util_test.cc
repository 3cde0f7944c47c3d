/*
 * Checks both directions of the route-parameter text form, value to text and text to value, and
 * the filter that drops absent entries. The larger tests are tables run in one loop. Values read
 * back are turned by describe() into one line of text, so that results of different types can be
 * compared alike. A ConsoleLines object catches what failed conversions print, and take() empties
 * it, so a loop that calls it after each case sees only that case's lines. The console sink is
 * shared state, so a test holds one such object at a time.
 */
#include "app/wexloom/nav/serialization_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/utils/real_text.h"
#include "app/wexloom/lat_lng.h"
#include "app/wexloom/wx_place.h"
#include "app/wexloom/wx_uploaded_file.h"
#include "base/debug_log.h"
#include "base/json.h"
#include "engine/core/geometry.h"

namespace app {
namespace {

// One comparable line per value, so that cases of every type share one table.
std::string describe(const std::any& v);

// Answers false and leaves `out` untouched when `v` is not a vector of T, so describe() can chain
// the element types with ||. The pointer form of any_cast gives null on another type instead of
// throwing.
template <typename T>
bool describeList(const std::any& v, std::string& out) {
  auto* list = std::any_cast<std::vector<T>>(&v);
  if (!list) return false;
  out = "[";
  // `out` has size 1 after the bracket, so the separator starts with the second element: 1 and 3
  // give "[int 1, int 3]". An empty list stays "[]", which differs from "none".
  for (const auto& e : *list) out += (out.size() > 1 ? ", " : "") + describe(std::any(e));
  out += "]";
  return true;
}

// The caller gives the class name because the row arrives as its base type. The kind is written
// before each value, so an integer 1 and a text "1" differ; a blob shows only its length.
std::string describeLocal(const std::string& cls, const SqliteRow& row) {
  std::string out = cls;
  for (std::size_t i = 0; i < row.data.size(); ++i) {
    const auto& value = row.data.values()[i];
    out += " " + row.data.columns()[i] + "=";
    if (value.isNull()) out += "null";
    if (value.isInteger()) out += "int:" + std::to_string(value.asInteger());
    if (value.isReal()) out += "real:" + realToText(value.asReal());
    if (value.isText()) out += "text:" + value.asText();
    if (value.isBlob()) out += "blob:" + std::to_string(value.asBlob().bytes.size());
  }
  return out;
}

// Writes microseconds although the parameter text counts milliseconds, so l1000 is described as
// "local 1000000".
std::string describeTime(const base::DateTime& d) {
  return std::string(d.isUtc() ? "utc " : "local ") + std::to_string(d.microsecondsSinceEpoch());
}

// any_cast matches the exact stored type: a plain int is not std::int64_t and a C string is not
// std::string, so both end at "unexpected". A result of the wrong type therefore fails the
// comparison even when its number is right. A further parameter type or row class needs a branch
// here before its values can be compared.
std::string describe(const std::any& v) {
  if (!v.has_value()) return "none";
  if (auto* x = std::any_cast<std::int64_t>(&v)) return "int " + std::to_string(*x);
  if (auto* x = std::any_cast<double>(&v)) return "double " + realToText(*x);
  if (auto* x = std::any_cast<std::string>(&v)) return "text " + *x;
  if (auto* x = std::any_cast<bool>(&v)) return *x ? "bool true" : "bool false";
  if (auto* x = std::any_cast<base::DateTime>(&v)) return describeTime(*x);
  if (auto* x = std::any_cast<DateTimeRange>(&v))
    return describeTime(x->start) + " .. " + describeTime(x->end);
  if (auto* x = std::any_cast<LatLng>(&v)) return "point " + x->serialize();
  // hex() puts alpha first, while the parameter text puts it last: #ff000080 is described as
  // "color #80ff0000".
  if (auto* x = std::any_cast<ui::Color>(&v)) return "color " + x->hex();
  if (auto* x = std::any_cast<WxPlace>(&v))
    return "place " + x->latLng.serialize() + " " + x->name + "/" + x->address + "/" + x->city +
           "/" + x->state + "/" + x->country + "/" + x->zipCode;
  if (auto* x = std::any_cast<WxUploadedFile>(&v)) return "file " + x->serialize();
  if (auto* x = std::any_cast<base::Json>(&v)) return "json " + x->dump();
  if (auto* x = std::any_cast<JobsRow>(&v)) return "JobsRow " + x->data().dump();
  if (auto* x = std::any_cast<ClientsRow>(&v)) return "ClientsRow " + x->data().dump();
  if (auto* x = std::any_cast<GetJobRow>(&v)) return describeLocal("GetJobRow", *x);
  std::string out;
  if (describeList<std::int64_t>(v, out) || describeList<double>(v, out) ||
      describeList<std::string>(v, out) || describeList<base::DateTime>(v, out) ||
      describeList<LatLng>(v, out) || describeList<ui::Color>(v, out) ||
      describeList<JobsRow>(v, out) || describeList<GetJobRow>(v, out))
    return out;
  return std::string("unexpected ") + v.type().name();
}

// Collects the console lines written while it lives.
class ConsoleLines {
 public:
  // The sink keeps a raw `this`, so the object must stay where it was built, and the destructor
  // clears the sink before lines_ goes away.
  ConsoleLines() {
    base::setDebugConsoleSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  ~ConsoleLines() { base::setDebugConsoleSink({}); }
  std::vector<std::string> take() { return std::exchange(lines_, {}); }

 private:
  std::vector<std::string> lines_;
};

constexpr std::int64_t kNov2023 = 1'700'000'000'000;

base::DateTime utcMs(std::int64_t ms) {
  return base::DateTime::fromMillisecondsSinceEpoch(ms, true);
}
base::DateTime localMs(std::int64_t ms) {
  return base::DateTime::fromMillisecondsSinceEpoch(ms);
}

// readsBack is false where the text is right but reading it would not give the same value and
// type. An int 7 comes back as std::int64_t, 2.5 does not parse as Int, and an int 3 written as
// Double comes back as a double.
TEST(SerializeParamTest, TextFormOfEachType) {
  struct Case {
    const char* name;
    std::any value;
    ParamType type;
    std::optional<std::string> text;
    bool readsBack;  // the text reads back as the same value
  };
  const auto photo = std::make_shared<const ByteArray>(ByteArray{1, 2});
  // Times round toward the past: -1500 microseconds are -1.5 ms and become l-2. Colour text leaves
  // out full alpha and shortens only when each channel written has two equal digits: 0x88112233
  // gives #1238, but the 80 in 0x80ff0000 forces the long form #ff000080.
  const Case cases[] = {
      {"int", std::int64_t{-42}, ParamType::Int, "-42", true},
      {"plain int", 7, ParamType::Int, "7", false},
      {"int given a real", 2.5, ParamType::Int, "2.5", false},
      {"double", 45.5, ParamType::Double, "45.5", true},
      {"whole double", 3.0, ParamType::Double, "3.0", true},
      {"shortest double", 0.1 + 0.2, ParamType::Double, "0.30000000000000004", true},
      {"double given an int", 3, ParamType::Double, "3", false},
      {"text", std::string("Roof | leak"), ParamType::String, "Roof | leak", true},
      {"C text", "Roof", ParamType::String, "Roof", false},
      {"bool", false, ParamType::Bool, "false", true},
      {"utc time", utcMs(kNov2023), ParamType::DateTime, "u1700000000000", true},
      {"local time", localMs(kNov2023), ParamType::DateTime, "l1700000000000", true},
      {"milliseconds rounded down", base::DateTime::fromMicrosecondsSinceEpoch(-1500),
       ParamType::DateTime, "l-2", false},
      {"range", DateTimeRange{localMs(0), utcMs(1000)}, ParamType::DateTimeRange, "l0|u1000", true},
      {"point", LatLng(45.5, -122.7), ParamType::LatLng, "45.5,-122.7", true},
      {"opaque white", ui::Color(0xffffffff), ParamType::Color, "#fff", true},
      {"brand green", ui::Color(0xff4b986c), ParamType::Color, "#4b986c", true},
      {"half-transparent red", ui::Color(0x80ff0000), ParamType::Color, "#ff000080", true},
      {"doubled digits with alpha", ui::Color(0x88112233), ParamType::Color, "#1238", true},
      {"place", WxPlace{{1, 2}, "Shop", "1 Main", "Town", "OR", "US", "97201"}, ParamType::WxPlace,
       R"({"latLng":"1.0,2.0","name":"Shop","address":"1 Main","city":"Town","state":"OR",)"
       R"("country":"US","zipCode":"97201"})",
       true},
      {"file", WxUploadedFile("a.png", photo, 2.0, std::nullopt, std::nullopt, "A.PNG"),
       ParamType::WxUploadedFile,
       R"({"name":"a.png","bytes":[1,2],"height":2.0,"width":null,"blurHash":null,)"
       R"("originalFilename":"A.PNG"})",
       true},
      {"json", base::Json::parse(R"({"a":[1,2.5,"x"]})"), ParamType::Json, R"({"a":[1,2.5,"x"]})",
       true},
      {"backend row", JobsRow(base::Json{{"id", 7}, {"title", "Roof"}}), ParamType::SupabaseDataRow,
       R"({"id":7,"title":"Roof"})", true},
      {"absent", std::any(), ParamType::String, std::nullopt, false},
  };
  ConsoleLines console;
  for (const auto& c : cases) {
    EXPECT_EQ(serializeParam(c.value, c.type), c.text) << c.name;
    if (c.readsBack) {
      // std::any has no equality, so the descriptions are compared. The row class matters only to
      // the backend row case. A case without a text must keep readsBack false, because *c.text
      // needs one.
      EXPECT_EQ(describe(deserializeParam(*c.text, c.type, false, &typeid(JobsRow))),
                describe(c.value))
          << c.name;
    }
  }
  EXPECT_EQ(console.take(), std::vector<std::string>{}) << "no case above fails";
}

TEST(SerializeParamTest, AValueOfAnotherTypeFailsWithAConsoleLine) {
  struct Case {
    const char* name;
    std::any value;
    ParamType type;
  };
  const Case cases[] = {
      {"text as a time", std::string("2024-01-01"), ParamType::DateTime},
      {"int as a bool", 1, ParamType::Bool},
      {"int as text", 1, ParamType::String},
      {"point as a number", LatLng(1, 2), ParamType::Int},
      {"unknown row class", ClientLocationsRow(base::Json::object()), ParamType::SupabaseDataRow},
      {"local row as a backend row", GetJobRow(sqlite::Row()), ParamType::SupabaseDataRow},
  };
  ConsoleLines console;
  for (const auto& c : cases) {
    EXPECT_EQ(serializeParam(c.value, c.type), std::nullopt) << c.name;
    auto lines = console.take();
    // Asserted rather than expected, because the next line reads lines[0].
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].rfind("Error serializing parameter: ", 0), 0u) << lines[0];
  }
  // A row of any class goes through when passed as itself.
  EXPECT_EQ(serializeParam(ClientLocationsRow(base::Json{{"id", 3}}), ParamType::SupabaseDataRow),
            R"({"id":3})");
  // The overload still checks the type, so a backend row asked for as Json gives nothing. The one
  // line counted below comes from this call, which shows that the successful call above printed
  // none.
  EXPECT_EQ(serializeParam(ClientLocationsRow(base::Json{{"id", 3}}), ParamType::Json),
            std::nullopt);
  EXPECT_EQ(console.take().size(), 1u);
}

// Text can give a value, a silent none, or a none with a console line. Which none applies depends
// on the type as well as the text: "abc" as Double is silent, while "reddish" as Color prints a
// line.
TEST(DeserializeParamTest, ReadsEachTextForm) {
  struct Case {
    const char* text;
    ParamType type;
    std::string expected;
    bool consoleLine = false;
  };
  const std::string local0 = "local 0";
  // Int takes a plus sign but no fraction, and a number beyond 64 bits gives none instead of
  // wrapping. Bool is true only for exactly "true", so "TRUE" and the empty text are false, not
  // none. A time without the u or l mark is local. A point needs exactly two parts: "1,2,3" alone
  // is a silent none, but as the latLng of a place it fails the whole place with a console line.
  const Case cases[] = {
      {"42", ParamType::Int, "int 42"},
      {"+42", ParamType::Int, "int 42"},
      {"4.5", ParamType::Int, "none"},
      {"x", ParamType::Int, "none"},
      {"", ParamType::Int, "none"},
      {"99999999999999999999", ParamType::Int, "none"},
      {"45.5", ParamType::Double, "double 45.5"},
      {"1e3", ParamType::Double, "double 1000.0"},
      {"-Infinity", ParamType::Double, "double -Infinity"},
      {"abc", ParamType::Double, "none"},
      {"a|b", ParamType::String, "text a|b"},
      {"true", ParamType::Bool, "bool true"},
      {"TRUE", ParamType::Bool, "bool false"},
      {"", ParamType::Bool, "bool false"},
      {"u1700000000000", ParamType::DateTime, "utc 1700000000000000"},
      {"l1700000000000", ParamType::DateTime, "local 1700000000000000"},
      {"1700000000000", ParamType::DateTime, "local 1700000000000000"},
      {"", ParamType::DateTime, "none"},
      {"x17", ParamType::DateTime, "none"},
      {"u", ParamType::DateTime, "none"},
      {"u8640000000000001", ParamType::DateTime, "none", true},
      {"l0|l1000", ParamType::DateTimeRange, local0 + " .. local 1000000"},
      {"u1|u2|u3", ParamType::DateTimeRange, "none"},
      {"l0|", ParamType::DateTimeRange, "none"},
      {"l0|x", ParamType::DateTimeRange, "none"},
      {"45.5,-122.7", ParamType::LatLng, "point 45.5,-122.7"},
      {" 45.5 ,\t-122.7 ", ParamType::LatLng, "point 45.5,-122.7"},
      {"45.5", ParamType::LatLng, "none"},
      {"1,2,3", ParamType::LatLng, "none"},
      {"north,west", ParamType::LatLng, "none", true},
      {"red", ParamType::Color, "color #ffff0000"},
      {"#f00", ParamType::Color, "color #ffff0000"},
      {"rgb(255,0,0)", ParamType::Color, "color #ffff0000"},
      {" RED ", ParamType::Color, "color #ffff0000"},
      {"#ff000080", ParamType::Color, "color #80ff0000"},
      {"rgba(0, 0, 255, 0.5)", ParamType::Color, "color #800000ff"},
      {"hsl(120, 100%, 25%)", ParamType::Color, "color #ff008000"},
      {"reddish", ParamType::Color, "none", true},
      {R"({"name":"Shop","city":"Town"})", ParamType::WxPlace, "place 0.0,0.0 Shop//Town///"},
      {R"({"latLng":"1,2,3","name":"Shop"})", ParamType::WxPlace, "none", true},
      {R"({"latLng":"x,2"})", ParamType::WxPlace, "none", true},
      {R"({"name":5})", ParamType::WxPlace, "none", true},
      {"[1,2]", ParamType::WxPlace, "none", true},
      {R"({"originalFilename":"a.pdf"})", ParamType::WxUploadedFile,
       R"(file {"name":"","bytes":[],"height":null,"width":null,"blurHash":null,)"
       R"("originalFilename":"a.pdf"})"},
      {R"({"height":2})", ParamType::WxUploadedFile, "none", true},
      {R"([1,{"a":true}])", ParamType::Json, R"(json [1,{"a":true}])"},
      {"{", ParamType::Json, "none", true},
  };
  ConsoleLines console;
  for (const auto& c : cases) {
    // The half values in the colour cases round up: 0.5 * 255 = 127.5 becomes 128, hex 80. That is
    // the alpha in #800000ff and the green in #ff008000.
    EXPECT_EQ(describe(deserializeParam(c.text, c.type)), c.expected) << c.text;
    auto lines = console.take();
    EXPECT_EQ(lines.size(), c.consoleLine ? 1u : 0u) << c.text;
    for (const auto& line : lines)
      EXPECT_EQ(line.rfind("Error deserializing parameter: ", 0), 0u) << line;
  }
}

// A list is a JSON array of texts, each read like a single parameter. An element that is no text,
// like the 2, or that gives none, like "x", is dropped and the others keep their order. A dropped
// element still prints its own line if its type does so, as "nocolour" shows.
TEST(DeserializeParamTest, ListForm) {
  struct Case {
    const char* text;
    ParamType type;
    std::string expected;
    std::size_t consoleLines = 0;
  };
  // An array whose elements are all dropped gives an empty list, but an empty array gives none, as
  // does valid JSON that is not an array. Malformed JSON gives none too, with a console line.
  const Case cases[] = {
      {R"(["1","x","3",2])", ParamType::Int, "[int 1, int 3]"},
      {R"(["u1","l2"])", ParamType::DateTime, "[utc 1000, local 2000]"},
      {R"(["#fff","nocolour","red"])", ParamType::Color, "[color #ffffffff, color #ffff0000]", 1},
      {R"(["x"])", ParamType::Int, "[]"},
      {"[]", ParamType::Int, "none"},
      {R"({"a":"1"})", ParamType::Int, "none"},
      {R"("1")", ParamType::Int, "none"},
      {"[", ParamType::Int, "none", 1},
  };
  ConsoleLines console;
  for (const auto& c : cases) {
    EXPECT_EQ(describe(deserializeParam(c.text, c.type, true)), c.expected) << c.text;
    EXPECT_EQ(console.take().size(), c.consoleLines) << c.text;
  }
}

TEST(DeserializeParamTest, BackendRowsAsTheAskedClass) {
  ConsoleLines console;
  std::string text = *serializeParam(JobsRow(base::Json{{"id", 7}, {"title", "Roof"}}),
                                     ParamType::SupabaseDataRow);
  EXPECT_EQ(describe(deserializeParam(text, ParamType::SupabaseDataRow, false, &typeid(JobsRow))),
            R"(JobsRow {"id":7,"title":"Roof"})");
  // The row class alone decides what is built. The columns are not checked against it, so the text
  // of a JobsRow also makes a ClientsRow.
  EXPECT_EQ(
      describe(deserializeParam(text, ParamType::SupabaseDataRow, false, &typeid(ClientsRow))),
      R"(ClientsRow {"id":7,"title":"Roof"})");
  EXPECT_EQ(console.take(), std::vector<std::string>{});

  struct Refused {
    const char* name;
    std::string text;
    const std::type_info* rowClass;
  };
  const Refused refused[] = {
      {"a class outside the list", text, &typeid(ClientLocationsRow)},
      {"a local row class", text, &typeid(GetJobRow)},
      {"no class", text, nullptr},
      {"not an object", "[1]", &typeid(JobsRow)},
      {"malformed", "{", &typeid(JobsRow)},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(describe(deserializeParam(r.text, ParamType::SupabaseDataRow, false, r.rowClass)),
              "none")
        << r.name;
    auto lines = console.take();
    ASSERT_EQ(lines.size(), 1u) << r.name;
    EXPECT_EQ(lines[0].rfind("Error deserializing parameter: ", 0), 0u) << lines[0];
  }

  // In a list each row is itself a JSON text inside the array, hence the escaped quotes. The 5 is
  // no text and is dropped.
  EXPECT_EQ(describe(deserializeParam(R"(["{\"id\":1}", 5])", ParamType::SupabaseDataRow, true,
                                      &typeid(JobsRow))),
            R"([JobsRow {"id":1}])");
}

// Tests both directions for one class: the any_cast is null unless exactly Row was built, and
// serializeParam must then accept that class from an any. A class known to only one direction
// gives false.
template <typename Row>
bool rebuildsAs(ParamType type, std::string_view text) {
  std::any value = deserializeParam(text, type, false, &typeid(Row));
  return std::any_cast<Row>(&value) != nullptr && serializeParam(value, type).has_value();
}

// The class is a template argument, so the cases cannot sit in a run-time table and each class has
// its own line; a class added to the conversions is covered only once it has one too. A single id
// column is enough, because only the class and a successful conversion are checked.
TEST(DeserializeParamTest, EveryListedRowClassRoundTrips) {
  const auto backend = ParamType::SupabaseDataRow;
  const char* obj = R"({"id":1})";
  EXPECT_TRUE(rebuildsAs<ApprovedSuppliersRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<BomTemplatesRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<ChangeOrdersRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<ClientContactsRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<ClientsRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<InvoiceRemindersRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<InvoicesRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<JobRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<JobImagesRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<JobIntervalsRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<JobPartsRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<JobSessionsRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<JobTechniciansRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<JobsRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<PartLocationsRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<PartSuppliersRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<PartsRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<PaymentsRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<PurchaseHistoryRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<SupplierRow>(backend, obj));
  EXPECT_TRUE(rebuildsAs<TechniciansRow>(backend, obj));
  const auto local = ParamType::SqliteRow;
  EXPECT_TRUE(rebuildsAs<GetClientsRow>(local, obj));
  EXPECT_TRUE(rebuildsAs<GetClientRow>(local, obj));
  EXPECT_TRUE(rebuildsAs<GetPartsRow>(local, obj));
  EXPECT_TRUE(rebuildsAs<GetPartRow>(local, obj));
  EXPECT_TRUE(rebuildsAs<GetJobsRow>(local, obj));
  EXPECT_TRUE(rebuildsAs<GetJobRow>(local, obj));
  EXPECT_TRUE(rebuildsAs<GetJobSessionsRow>(local, obj));
  EXPECT_TRUE(rebuildsAs<GetUnsyncedClientsRow>(local, obj));
  EXPECT_TRUE(rebuildsAs<CurrentJobRow>(local, obj));
  EXPECT_TRUE(rebuildsAs<SumTechJobSessionsRow>(local, obj));
  EXPECT_TRUE(rebuildsAs<GetJobsCopyRow>(local, obj));
}

// The columns are not in alphabetical order, so sorting them on the way would show. The blob is
// written as an array of its byte values, 0 and 255 being the two ends of the range, and the data
// read back must equal the original.
TEST(DeserializeParamTest, LocalRowKeepsItsColumnsInOrder) {
  GetJobRow row(sqlite::Row(sqlite::ColumnValues{{"title", "Roof"},
                                                 {"job_Id", 12},
                                                 {"estimated_hours", 1.5},
                                                 {"notes", nullptr},
                                                 {"photo", sqlite::Blob{{0, 255}}}}));
  ConsoleLines console;
  auto text = serializeParam(row, ParamType::SqliteRow);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"title":"Roof","job_Id":12,"estimated_hours":1.5,"notes":null,"photo":[0,255]})");
  EXPECT_EQ(serializeParam(std::any(row), ParamType::SqliteRow), text);
  std::any back = deserializeParam(*text, ParamType::SqliteRow, false, &typeid(GetJobRow));
  ASSERT_TRUE(std::any_cast<GetJobRow>(&back));
  EXPECT_EQ(std::any_cast<GetJobRow>(back).data, row.data);
  // A backend class is refused for a local row. The one console line counted next comes from here,
  // so the conversions before it printed nothing.
  EXPECT_EQ(describe(deserializeParam(*text, ParamType::SqliteRow, false, &typeid(JobsRow))),
            "none");
  EXPECT_EQ(console.take().size(), 1u);
}

// The absent entry sits in the middle, so both neighbours must survive in order, now as plain
// strings.
TEST(WithoutNullsTest, DropsAbsentValuesAndKeepsTheOrder) {
  auto kept = withoutNulls({{"jobID", "7"}, {"clientID", std::nullopt}, {"jobTitle", "Roof"}});
  std::vector<std::pair<std::string, std::string>> expected = {{"jobID", "7"},
                                                               {"jobTitle", "Roof"}};
  EXPECT_EQ(kept, expected);
  EXPECT_TRUE(withoutNulls({}).empty());
}

}  // namespace
}  // namespace app
