// The five kinds of catalog product, the website tabs a company shows, and the previews of what
// its public site lists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace app {

struct ShowProductKind {
  std::string_view code, singular, plural;

  // Canonical kind order, used everywhere kinds are listed.
  static const std::vector<ShowProductKind>& all();
  static const ShowProductKind* find(const std::optional<std::string>& code);
  static std::string singularOf(const std::optional<std::string>& code);
  static std::string pluralOf(const std::optional<std::string>& code);
};

// The kind to send with a catalog query: a search always spans every kind.
std::optional<std::string> showCatalogKindFilter(const std::optional<std::string>& kind,
                                                 const std::optional<std::string>& search);

struct ShowWebsiteTabs {
  // The kinds shown as tabs, in canonical order; a stored value that is no list means all five.
  static std::vector<std::string> effective(const base::Json& value);
  // The codes of `kinds` in canonical order, each once.
  static std::vector<std::string> ordered(const std::vector<std::string>& kinds);
};

struct ShowWebsitePreviewRow {
  std::string name, kind;
  bool shown = false;
  bool operator==(const ShowWebsitePreviewRow&) const = default;
};

struct ShowWebsitePreview {
  std::vector<std::string> kinds;
  std::vector<ShowWebsitePreviewRow> rows;
  std::string title;

  // Rows are catalog product rows as the staff list returns them.
  static ShowWebsitePreview now(const std::vector<std::string>& visibleKinds,
                                const std::vector<base::Json>& products);
  static ShowWebsitePreview adding(const std::vector<std::string>& visibleKinds,
                                   const std::string& addedKind,
                                   const std::vector<base::Json>& products);
};

// A product row's kind ("machine" when unknown) and whether the public site may list it.
std::string showRowKind(const base::Json& row);
bool showRowPublished(const base::Json& row);

}  // namespace app
