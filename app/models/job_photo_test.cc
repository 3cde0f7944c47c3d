/*
 * Checks the photo texts in both directions and the grouping of rows by stage. Tables list each
 * enumerator with its expected texts, and each entry is also looked up by its stored text. The
 * fallback cases use near misses, since an exact comparison is the rule being protected. The
 * grouping test builds rows with missing, null and unknown stages and compares the ids that land
 * in each list.
 */
#include "app/models/job_photo.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Type = PhotoStorageProviderType;

// The table repeats the texts as literals on purpose: they are stored, so a changed key should
// fail here.
TEST(JobPhotoTest, ProviderKindsAndLookups) {
  struct Case {
    Type type;
    const char* key;
    const char* name;
    bool beta;
  } kinds[] = {
      {Type::googleDrive, "google_drive", "Google Drive", true},
      {Type::googlePhotos, "google_photos", "Google Photos", false},
      {Type::oneDrive, "onedrive", "OneDrive", true},
      {Type::immich, "immich", "Immich", true},
      {Type::applePhotos, "apple_photos", "Apple Photos", true},
  };
  // Stops the test when a provider is added without an entry in the table, and keeps the indexing
  // below within both arrays.
  ASSERT_EQ(std::size(kinds), kPhotoStorageProviderTypes.size());
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    const auto& c = kinds[i];
    // Position matters as well as membership, because lists of stores follow this order.
    EXPECT_EQ(kPhotoStorageProviderTypes[i], c.type);
    EXPECT_EQ(photoStorageProviderKey(c.type), c.key);
    EXPECT_EQ(photoStorageProviderDisplayName(c.type), c.name);
    EXPECT_EQ(photoStorageProviderShowsBeta(c.type), c.beta);
    EXPECT_EQ(photoStorageProviderTypeFromString(std::string(c.key)), c.type) << c.key;
  }

  // Each text differs from a real key by case, a blank or an underscore, or is no photo store
  // here, so trimming or case folding added to the lookup would show up.
  const std::optional<std::string> fallbacks[] = {std::nullopt,    "",          "OneDrive",
                                                  "one_drive",     " onedrive", "supabase",
                                                  "GOOGLE_PHOTOS", "immich "};
  for (const auto& text : fallbacks)
    EXPECT_EQ(photoStorageProviderTypeFromString(text), Type::googleDrive) << text.value_or("null");
}

TEST(JobPhotoTest, StagesAndSources) {
  struct Case {
    JobPhotoStage stage;
    const char* name;
    const char* label;
    const char* hint;
  } stages[] = {
      {JobPhotoStage::general, "general", "Other photos", "Anything else worth keeping on the job"},
      {JobPhotoStage::before, "before", "Before", "Condition when we arrived"},
      {JobPhotoStage::after, "after", "After", "Condition when we finished"},
  };
  // The index ties the table to the order of `kJobPhotoStages`.
  for (std::size_t i = 0; i < std::size(stages); ++i) {
    const auto& c = stages[i];
    EXPECT_EQ(kJobPhotoStages[i], c.stage);
    EXPECT_EQ(jobPhotoStageName(c.stage), c.name);
    EXPECT_EQ(jobPhotoStageLabel(c.stage), c.label);
    EXPECT_EQ(jobPhotoStageHint(c.stage), c.hint);
    EXPECT_EQ(jobPhotoStageFromName(std::string(c.name)), c.stage);
  }
  for (const std::optional<std::string>& text :
       {std::optional<std::string>(), std::optional<std::string>("Before"),
        std::optional<std::string>(" after"), std::optional<std::string>("")})
    EXPECT_EQ(jobPhotoStageFromName(text), JobPhotoStage::general);

  EXPECT_EQ(jobPhotoSourceFromName(std::string("customer")), JobPhotoSource::customer);
  EXPECT_EQ(jobPhotoSourceFromName(std::string("staff")), JobPhotoSource::staff);
  // One capital letter is enough to make a customer's photo count as staff.
  EXPECT_EQ(jobPhotoSourceFromName(std::string("Customer")), JobPhotoSource::staff);
  EXPECT_EQ(jobPhotoSourceFromName(std::nullopt), JobPhotoSource::staff);
  EXPECT_EQ(jobPhotoSourceName(JobPhotoSource::customer), "customer");
}

TEST(JobPhotoTest, GroupingKeepsOrderWithinEachStage) {
  // Builds a row in which a discarded value leaves its column out altogether, while a null is
  // stored as null. The two cases take different paths in `rowText`.
  auto row = [](int id, base::Json stage, base::Json url) {
    base::Json r = {{"id", id}};
    if (!stage.is_discarded()) r["photo_stage"] = stage;
    if (!url.is_discarded()) r["file_url"] = url;
    return supabase::Row::fromJson(r);
  };
  const base::Json none = base::Json::value_t::discarded;
  // Ids 3, 4, 5 and 8 have a stage in the wrong case, missing, null and unknown. They join 7, the
  // one row that really says "general".
  std::vector<supabase::Row> rows = {
      row(1, "after", "https://x/1"),   row(2, "before", "https://x/2"),
      row(3, "Before", "https://x/3"),  row(4, none, none),
      row(5, nullptr, "https://x/5"),   row(6, "after", "https://x/6"),
      row(7, "general", "https://x/7"), row(8, "sideways", "https://x/8"),
  };
  const JobPhotoGrouping g = JobPhotoGrouping::of(rows);
  auto ids = [](const std::vector<StagedJobPhoto>& photos) {
    std::vector<std::int64_t> out;
    // The id is used without a check because the lambda above sets it on each row.
    for (const auto& p : photos) out.push_back(p.row.find("id")->integer());
    return out;
  };
  // The ids run upward in the input, so ascending lists prove that the order was kept.
  EXPECT_EQ(ids(g.before), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(ids(g.after), (std::vector<std::int64_t>{1, 6}));
  EXPECT_EQ(ids(g.other), (std::vector<std::int64_t>{3, 4, 5, 7, 8}));
  EXPECT_EQ(g.after[1].fileUrl(), "https://x/6");
  EXPECT_EQ(g.other[1].fileUrl(), "");  // no file_url at all
  EXPECT_EQ(g.other[1].stage, JobPhotoStage::general);

  // The type is spelled out to pick the vector overload.
  const JobPhotoGrouping empty = JobPhotoGrouping::of(std::vector<supabase::Row>{});
  EXPECT_TRUE(empty.before.empty() && empty.after.empty() && empty.other.empty());
}

}  // namespace
}  // namespace app
