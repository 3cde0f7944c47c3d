/*
 * Checks the filters made from acceptedTypes by asking GTK whether they accept given names and
 * MIME types, and checks that malformed lists are refused with the bad-arguments code. No dialog
 * is opened.
 */
#include "plugins/file_selector/file_selector_plugin.h"

#include <gtest/gtest.h>

#include "engine/channels/method_channel.h"

namespace {

bool accepts(GtkFileFilter* filter, const char* name, const char* mime) {
  GtkFileFilterInfo info{};
  // GTK reads only the fields named in contains, so both must be flagged for a filter to see them.
  info.contains = GtkFileFilterFlags(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_MIME_TYPE);
  info.display_name = name;
  info.mime_type = mime;
  return gtk_file_filter_filter(filter, &info);
}

TEST(FileSelectorFiltersTest, TypeGroupsMatchByExtensionInAnyCaseOrByMimeType) {
  auto filters = plugins::fileFiltersFrom(base::Json::parse(R"([
      {"label": "Images", "extensions": ["png", "jpg"]},
      {"label": "PDF", "mimeTypes": ["application/pdf"]}])"));
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_STREQ(gtk_file_filter_get_name(filters[0]), "Images");
  struct Case {
    int filter;
    const char* name;
    const char* mime;
    bool accepted;
  };
  // Filter 0 looks at the name alone, which must end in a dot and the extension: "photo.png.txt"
  // and "png" fail. Filter 1 looks at the MIME type alone, so "a.pdf" given as text/plain fails.
  const Case cases[] = {
      {0, "photo.png", "image/png", true},       {0, "PHOTO.JPG", "image/jpeg", true},
      {0, "photo.png.txt", "text/plain", false}, {0, "png", "text/plain", false},
      {1, "a.bin", "application/pdf", true},     {1, "a.pdf", "text/plain", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(accepts(filters[c.filter], c.name, c.mime), c.accepted) << c.name;
  for (auto* f : filters) g_object_unref(f);
}

TEST(FileSelectorFiltersTest, MalformedTypeListsAreRefused) {
  // The last list fails in its second group, after a filter for the first was made, so it also
  // runs the cleanup.
  const char* bad[] = {
      R"({"label": "x"})",
      R"([1])",
      R"([{"label": "Nothing"}])",
      R"([{"label": "x", "extensions": "png"}])",
      R"([{"label": "x", "extensions": [""]}])",
      R"([{"label": "x", "extensions": ["p*g"]}])",
      R"([{"label": 3, "extensions": ["png"]}])",
      R"([{"label": "ok", "extensions": ["png"]}, {"label": "x", "mimeTypes": [7]}])",
  };
  for (const char* text : bad) {
    try {
      plugins::fileFiltersFrom(base::Json::parse(text));
      ADD_FAILURE() << "accepted " << text;
    } catch (const ui::PlatformException& e) {
      EXPECT_EQ(e.code(), ui::kBadArguments) << text;
    }
  }
}

}  // namespace
