// What outside names and links become before they are stored.
#include "app/services/parts/part_catalog_service.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(PartCatalogServiceTest, PhotoNamesPickAKnownImageType) {
  struct Case {
    const char* fileName;
    const char* extension;
    const char* contentType;
  };
  // Only the text after the last dot counts, with letter case ignored and nothing trimmed:
  // "f.tar.png" is a png, while "d.png " with its trailing space and "a.p/../x" match no served
  // type and fall back to jpg. "a.jpeg" keeps its own extension but shares its content type with
  // jpg.
  const Case cases[] = {
      {"Shot.PNG", "png", "image/png"}, {"a.jpeg", "jpeg", "image/jpeg"},
      {"a.JPG", "jpg", "image/jpeg"},   {"b.webp", "webp", "image/webp"},
      {"photo", "jpg", "image/jpeg"},   {"a.p/../x", "jpg", "image/jpeg"},
      {"c.gif", "jpg", "image/jpeg"},   {"d.png ", "jpg", "image/jpeg"},
      {"e.", "jpg", "image/jpeg"},      {"f.tar.png", "png", "image/png"},
  };
  for (const auto& c : cases) {
    const auto target = PartCatalogService::photoTargetFor(c.fileName);
    EXPECT_EQ(target.extension, c.extension) << c.fileName;
    EXPECT_EQ(target.contentType, c.contentType) << c.fileName;
  }
}

TEST(PartCatalogServiceTest, WebLinksGetAScheme) {
  // A blank link becomes null, not a bare scheme, and outer spaces go before the scheme is added.
  // A link that already has http keeps it and is not turned into https.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},
      {"  ", std::nullopt},
      {" example.test/a ", "https://example.test/a"},
      {"http://example.test", "http://example.test"},
      {"https://example.test", "https://example.test"},
  };
  for (const auto& [link, want] : cases)
    EXPECT_EQ(PartCatalogService::normalizeUrl(link), want) << link.value_or("(none)");
}

}  // namespace
}  // namespace app
