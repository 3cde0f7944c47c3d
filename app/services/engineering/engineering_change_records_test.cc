// Change order and change request records as read from rows, and where request photos are stored.
#include <gtest/gtest.h>

#include "app/services/engineering/eco_service.h"
#include "app/services/engineering/ecr_service.h"

namespace app {
namespace {

using base::Json;

// Checks, without a backend, how change order and change request rows become records and how photo
// objects are named. Rows are written as JSON and passed to the fromMap functions, then the
// fields, labels and derived answers are compared. Many cases concern missing, unknown or
// unreadable values, where a record takes a default and does not fail. The exception is a change
// order without an id, which throws.
TEST(EngineeringChangeRecordsTest, IdsReadBackAndUnknownOnesFallBack) {
  struct TargetCase {
    std::optional<std::string_view> id;
    EcoTargetType type;
    std::string_view label;
  } targets[] = {{"bom", EcoTargetType::bom, "Assembly / BOM"},
                 {"part", EcoTargetType::part, "Part"},
                 {"machine", EcoTargetType::machine, "Machine"},
                 {"Machine", EcoTargetType::bom, "Assembly / BOM"},
                 {std::nullopt, EcoTargetType::bom, "Assembly / BOM"}};
  // Ids are matched by exact case: "Machine" is unknown and falls back to a BOM target, just as a
  // missing id does.
  for (const auto& c : targets) {
    EXPECT_EQ(EcoTargetTypes::fromId(c.id), c.type) << c.id.value_or("(none)");
    EXPECT_EQ(EcoTargetTypes::label(EcoTargetTypes::fromId(c.id)), c.label);
  }
  struct ReasonCase {
    std::optional<std::string_view> id;
    EcrReason reason;
    std::string_view label;
  } reasons[] = {{"print_error", EcrReason::printError, "Print or drawing is wrong"},
                 {"cost_saving", EcrReason::costSaving, "Cost saving idea"},
                 {"obsolete", EcrReason::obsolete, "Part is obsolete or unavailable"},
                 {"broken", EcrReason::other, "Something else"},
                 {std::nullopt, EcrReason::other, "Something else"}};
  // Unknown and missing reasons both become "other", so a row with an id the app does not know can
  // still be read.
  for (const auto& c : reasons) {
    EXPECT_EQ(EcrReasons::fromId(c.id), c.reason);
    EXPECT_EQ(EcrReasons::label(c.reason), c.label);
  }
  EXPECT_EQ(EcrReasons::all().size(), 9u);
  // The round trip matters because of that fallback: a reason left out of fromId would quietly
  // read back as "other".
  for (EcrReason r : EcrReasons::all()) EXPECT_EQ(EcrReasons::fromId(EcrReasons::id(r)), r);
  struct SeverityCase {
    std::optional<std::string_view> id;
    EcrSeverity severity;
    std::string_view label;
  } severities[] = {{"high", EcrSeverity::high, "High — holding up a build"},
                    {"safety", EcrSeverity::safety, "Safety — stop work"},
                    {"low", EcrSeverity::low, "Low"},
                    {"urgent", EcrSeverity::normal, "Normal"}};
  // "urgent" is not a known id and becomes normal, not high.
  for (const auto& c : severities) {
    EXPECT_EQ(EcrSeverities::fromId(c.id), c.severity);
    EXPECT_EQ(EcrSeverities::label(c.severity), c.label);
  }
}

TEST(EngineeringChangeRecordsTest, ChangeOrderRowsAndWhatTheyTarget) {
  // A date that cannot be parsed gives no date instead of an error, and the BOM's name comes from
  // the joined row nested under its table name.
  const auto eco = EngineeringChangeOrder::fromMap(
      {{"id", 7}, {"cut_in_date", "not a date"}, {"assembly_boms", {{"name", "Hoist"}}}});
  EXPECT_EQ(eco.status, "draft");
  EXPECT_EQ(eco.statusLabel(), "Draft");
  EXPECT_EQ(eco.ecoNumber, "");
  EXPECT_EQ(eco.cutInDate, std::nullopt);
  EXPECT_EQ(eco.bomName, "Hoist");
  EXPECT_EQ(EngineeringChangeOrder::fromMap({{"id", 1}, {"status", "in_review"}}).statusLabel(),
            "In review");
  // A status without a label of its own is shown as it is stored.
  EXPECT_EQ(EngineeringChangeOrder::fromMap({{"id", 1}, {"status", "parked"}}).statusLabel(),
            "parked");
  EXPECT_THROW(EngineeringChangeOrder::fromMap({{"title", "x"}}), base::JsonTypeError);

  struct Case {
    Json row;
    std::string description;
  } cases[] = {
      {{{"id", 1}, {"target_label", "SN-44"}, {"assembly_boms", {{"name", "Hoist"}}}}, "SN-44"},
      {{{"id", 1}, {"target_label", ""}, {"assembly_boms", {{"name", "Hoist"}}}}, "Hoist"},
      {{{"id", 1}, {"target_type", "machine"}}, "Machine"},
      {{{"id", 1}, {"target_type", "part"}, {"target_part_id", 12}}, "Part #12"},
      {{{"id", 1}, {"target_type", "part"}}, "Part"},
      {{{"id", 1}, {"assembly_boms", {{"name", ""}}}}, "No BOM set"},
  };
  // The label wins over the BOM's name, but empty text counts as missing for both. After that the
  // target type decides: a part shows its id if it has one, as in "Part #12", and a BOM target
  // without a name ends at "No BOM set".
  for (const Case& c : cases)
    EXPECT_EQ(EngineeringChangeOrder::fromMap(c.row).targetDescription(), c.description)
        << c.row.dump();

  // A whole number in the row reads as a double, and a line without an action counts as a quantity
  // change.
  const auto line = EngineeringChangeLine::fromMap({{"qty_per", 2}, {"old_qty_per", 1.5}});
  EXPECT_EQ(line.action, "change_qty");
  EXPECT_EQ(line.qtyPer, 2.0);
  EXPECT_EQ(line.oldQtyPer, 1.5);
}

TEST(EngineeringChangeRecordsTest, EffectivityCountsWholeLocalDaysBothEndsInside) {
  const auto day = [](int d) { return EcoService::localDateText(base::DateTime::local(2026, 12, d)); };
  const auto eco = EngineeringChangeOrder::fromMap(
      {{"id", 1}, {"effectivity_start", day(10)}, {"effectivity_end", day(12)}});
  struct Case {
    base::DateTime at;
    bool effective;
  } cases[] = {
      {base::DateTime::local(2026, 12, 9, 23, 59), false},
      {base::DateTime::local(2026, 12, 10, 0, 0), true},
      {base::DateTime::local(2026, 12, 12, 23, 59), true},
      {base::DateTime::local(2026, 12, 13, 0, 0), false},
  };
  // With a window from the 10th to the 12th, 23:59 on the 9th is outside and midnight on the 10th
  // inside; 23:59 on the 12th is still inside and the next midnight is not.
  for (const Case& c : cases) EXPECT_EQ(eco.isEffectiveOn(c.at), c.effective) << c.at.day();
  // With neither end set there is no limit.
  EXPECT_TRUE(EngineeringChangeOrder::fromMap({{"id", 1}}).isEffectiveOn(base::DateTime::now()));

  // Read once and used for both the date text and the check, so midnight passing between the two
  // cannot change the result.
  const base::DateTime now = base::DateTime::now();
  const base::DateTime yesterday =
      base::DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - 86400LL * 1000000);
  EXPECT_TRUE(EngineeringChangeOrder::fromMap(
                  {{"id", 1}, {"effectivity_start", EcoService::localDateText(now)}})
                  .isEffectiveOn(now));
  EXPECT_FALSE(EngineeringChangeOrder::fromMap(
                   {{"id", 1}, {"effectivity_end", EcoService::localDateText(yesterday)}})
                   .isEffectiveOn(now));
}

TEST(EngineeringChangeRecordsTest, ChangeRequestRowsWithTheirJoins) {
  // Taken before the rows are read, as a lower bound: a creation time that is missing or
  // unreadable, like "soon", is replaced by the current time.
  const base::DateTime before = base::DateTime::now();
  const auto bare = EngineeringChangeRequest::fromMap({{"id", 3}, {"created_at", "soon"}});
  EXPECT_EQ(bare.status, "open");
  EXPECT_TRUE(bare.isOpen());
  EXPECT_EQ(bare.statusLabel(), "Open");
  EXPECT_EQ(bare.reason, EcrReason::other);
  EXPECT_EQ(bare.severity, EcrSeverity::normal);
  EXPECT_TRUE(bare.photos.empty());
  EXPECT_GE(bare.createdAt.microsecondsSinceEpoch(), before.microsecondsSinceEpoch());
  EXPECT_GE(EngineeringChangeRequest::fromMap({{"id", 3}}).createdAt.microsecondsSinceEpoch(),
            before.microsecondsSinceEpoch());

  // Joined rows arrive under their table names. The second photo has no url and a null caption,
  // and still becomes a photo, with an empty url.
  const auto full = EngineeringChangeRequest::fromMap(
      {{"id", 4},
       {"status", "converted"},
       {"reason", "print_error"},
       {"created_at", "2026-12-01T08:00:00Z"},
       {"assembly_boms", {{"name", "Hoist"}}},
       {"engineering_change_orders", {{"eco_number", "ECO-0003"}}},
       {"engineering_change_request_photos",
        Json::array({{{"id", 1}, {"url", "https://x/a.jpg"}}, {{"id", 2}, {"caption", nullptr}}})}});
  EXPECT_FALSE(full.isOpen());
  EXPECT_EQ(full.statusLabel(), "Became a change order");
  EXPECT_EQ(full.reason, EcrReason::printError);
  EXPECT_EQ(full.bomName, "Hoist");
  EXPECT_EQ(full.ecoNumber, "ECO-0003");
  ASSERT_EQ(full.photos.size(), 2u);
  EXPECT_EQ(full.photos[0].url, "https://x/a.jpg");
  EXPECT_EQ(full.photos[1].url, "");
  // Compared in UTC because 08:00Z on the 1st is still the day before in zones far enough west.
  EXPECT_EQ(full.createdAt.toUtc().day(), 1);
  // A request under review still counts as open.
  EXPECT_TRUE(EngineeringChangeRequest::fromMap({{"id", 1}, {"status", "under_review"}}).isOpen());
}

TEST(EngineeringChangeRecordsTest, PhotoObjectsHaveRandomNamesInTheOrganizationsFolder) {
  struct Case {
    const char* fileName;
    const char* extension;
    const char* contentType;
  } cases[] = {
      {"IMG_0001.PNG", "png", "image/png"},
      {"snapshot", "jpg", "image/jpeg"},
      {"photo.heic", "heic", "image/jpeg"},
      {"a.tar.JPEG", "jpeg", "image/jpeg"},
      {"trailing.", "jpg", "image/jpeg"},
      {"x.png/../../y", "jpg", "image/jpeg"},
  };
  // The extension is lower-cased, and "jpg" stands in when there is none or when what follows the
  // last dot is not a plain extension, so "x.png/../../y" brings no path parts into the object's
  // name. "heic" keeps its extension but is sent as image/jpeg.
  for (const Case& c : cases) {
    const EcrPhotoObject object = EcrService::photoObject("org-1", c.fileName);
    const std::string prefix = "ecr/org-1/";
    // ASSERT, because the name below is cut off at the prefix's length and would mean nothing
    // without the prefix.
    ASSERT_TRUE(object.path.starts_with(prefix)) << object.path;
    const std::string name = object.path.substr(prefix.size());
    // Takes everything after the first dot, so "a.tar.JPEG" passes only if "tar" was dropped.
    EXPECT_EQ(name.substr(name.find('.') + 1), c.extension) << c.fileName;
    // The dot at index 32 means exactly 32 characters stand before it, which the next check limits
    // to lower-case hex digits.
    EXPECT_EQ(name.find('.'), 32u) << name;
    EXPECT_EQ(name.substr(0, 32).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(object.contentType, c.contentType) << c.fileName;
  }
  // Equal arguments give different paths, so two photos with the same file name do not overwrite
  // each other.
  EXPECT_NE(EcrService::photoObject("o", "a.jpg").path, EcrService::photoObject("o", "a.jpg").path);
}

}  // namespace
}  // namespace app
