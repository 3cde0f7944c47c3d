/*
 * Turns store offers, saved catalog parts and remote listings into scored findings, each list
 * sorted highest score first, and builds the web search that can stand beside them. Descriptions
 * are compared by their distinctive words: distinctiveTokens picks them, sharedWords looks for
 * them in the other text, and compareDescriptions turns the portion found into points, to which a
 * part number match adds a larger bonus. searchQuery draws on the same words after the numbers and
 * the brand. The one thing remembered between calls is the search engine address, which
 * webInvestigation reads.
 */
#include "app/services/online_lookup/part_web_search.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <stdexcept>
#include <string_view>

#include "app/backend/sqlite/part_search.h"
#include "app/services/online_lookup/store_links.h"
#include "app/utils/unicode_text.h"
#include "platform/http/http_client.h"

namespace app {
namespace {

// Words too common to tell parts apart. They are matched whole and exactly against the tokens, so
// an entry must be spelled as PartSearch::tokens delivers it, and the array size must grow with
// the list. Adding a word also shrinks the word count that compareDescriptions divides by, which
// raises the scores of descriptions containing it.
constexpr std::array<std::string_view, 32> kGenericWords = {
    "tire",        "tyre",        "load",   "range",  "the",      "and",    "for",
    "with",        "part",        "new",    "buy",    "make",     "from",   "your",
    "used",        "size",        "type",   "inch",   "black",    "white",  "lighting",
    "accessories", "receptacle",  "duplex", "listed", "standard", "wiring", "electrical",
    "compliance",  "residential", "device", "outlet"};

std::string trimmed(const std::optional<std::string>& text) { return trimText(text.value_or("")); }

bool hasDigit(const std::string& word) {
  return std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The description's distinctive words found in the other text, at most four, in their order.
std::vector<std::string> sharedWords(const std::optional<std::string>& a,
                                     const std::optional<std::string>& b) {
  const std::string normal = PartSearch::normalize(b);
  const std::string compact = PartSearch::compact(b);
  std::vector<std::string> out;
  for (const auto& word : PartWebSearch::distinctiveTokens(a)) {
    // The limit also caps the score: of eight distinctive words at most four count as shared,
    // which gives 500 points in compareDescriptions.
    if (out.size() == 4) break;
    // A word counts when it occurs anywhere in the text, even inside a longer word. The compact
    // forms are tried as well, to catch words that the two texts write differently.
    if (normal.find(word) != std::string::npos ||
        compact.find(PartSearch::compact(word)) != std::string::npos)
      out.push_back(word);
  }
  return out;
}

std::string joined(const std::vector<std::string>& pieces, const char* separator) {
  std::string out;
  for (const auto& piece : pieces) out += (out.empty() ? "" : separator) + piece;
  return out;
}

// Findings highest score first; equal scores keep their order.
std::vector<InvestigatedPart> byScore(std::vector<InvestigatedPart> found) {
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.score > b.score; });
  return found;
}

// A function-local static is set up on first use and is one value for the whole process, so a
// change reaches all later searches.
std::string& searchEngine() {
  static std::string url = "https://www.google.com";
  return url;
}

}  // namespace

std::optional<std::string> InvestigatedPart::openUrl() const {
  // An empty affiliate link counts as none, so the plain url is opened instead.
  if (affiliateUrl && !affiliateUrl->empty()) return affiliateUrl;
  return url;
}

bool InvestigatedPart::hasCouponCode() const {
  return !trimmed(couponCode).empty();
}

// Works on a copy and writes only the members that are set in the change; the rest keep their
// present values.
InvestigatedPart InvestigatedPart::withCoupon(const CouponChange& change) const {
  InvestigatedPart copy = *this;
  if (change.couponCode) copy.couponCode = *change.couponCode;
  if (change.couponUrl) copy.couponUrl = *change.couponUrl;
  if (change.priceAfterCoupon) copy.priceAfterCoupon = *change.priceAfterCoupon;
  return copy;
}

// Hands out a reference to the shared string, so a holder sees later changes; copy it to keep the
// present value.
const std::string& PartWebSearch::searchEngineUrl() { return searchEngine(); }
void PartWebSearch::setSearchEngineUrl(std::string url) { searchEngine() = std::move(url); }

// Gives 0 for no likeness, else 200 to 800 points. Two of four words shared give 200 + 600 * 2 / 4
// = 500. The result is not symmetric, because only the first description's words are counted.
int PartWebSearch::compareDescriptions(const std::optional<std::string>& description,
                                       const std::optional<std::string>& other) {
  const auto words = distinctiveTokens(description);
  if (words.empty()) return 0;
  const auto shared = sharedWords(description, other);
  // A single shared word of four bytes or fewer is too weak as evidence, since it may match by
  // chance inside another word.
  if (shared.empty() || (shared.size() == 1 && shared[0].size() <= 4)) return 0;
  // The multiplication comes before the division because these are integers: 600 * 1 / 7 is 85,
  // whereas 1 / 7 would already be 0.
  return 200 + static_cast<int>(600 * shared.size() / words.size());
}

// Always gives a finding, but without a url when the query is blank. Its score of 1 lies below the
// 200 points that the weakest description match earns.
InvestigatedPart PartWebSearch::webInvestigation(const std::string& query) {
  const std::string q = trimmed(query);
  InvestigatedPart found{
      .source = "Search the web",
      .title = q,
      .reason = "Compare listings to the description saved in Baltrune. This is not a confirmed "
                "store listing.",
      .score = 1};
  if (!q.empty()) found.url = searchEngineUrl() + "/search?q=" + http::encodeComponent(q);
  return found;
}

std::vector<InvestigatedPart> PartWebSearch::fromStoreOffers(
    const std::vector<ProductOffer>& offers) {
  std::vector<InvestigatedPart> found;
  for (const auto& offer : offers) {
    const std::string link = trimmed(offer.url);
    // Only direct http or https links to a page are kept, as these findings are presented as
    // listings.
    if (link.empty() || StoreProductLinks::isSearchPage(link) || !link.starts_with("http"))
      continue;
    std::string reason = "Product page";
    // The base separates the kinds of offer and the price is then subtracted, so cheaper offers
    // come first within a kind: a product page at 12.40 scores 3000 - 12 = 2988. An offer without
    // a price counts as 0 and keeps the full base.
    int base = 3000;
    if (offer.kind == "maker") {
      reason = "From the maker";
      base = 2500;
    } else if (offer.kind == "quantity") {
      reason = offer.packCount ? "Case of " + std::to_string(*offer.packCount) : "Buy in quantity";
      base = 2200;
    }
    const std::string title = trimmed(offer.title);
    // A blank title is replaced by the store's name, so that the finding still has something to
    // show.
    found.push_back({.source = offer.store,
                     .title = title.empty() ? offer.store : title,
                     .reason = std::move(reason),
                     .score = base - static_cast<int>(std::round(offer.price.value_or(0))),
                     .url = link,
                     .affiliateUrl = link,
                     .isListing = true,
                     .price = offer.price});
  }
  return byScore(std::move(found));
}

// Keeps a saved part when one of its numbers equals one of the wanted numbers, or when its
// description is comparable.
std::vector<InvestigatedPart> PartWebSearch::comparableInCatalog(
    const std::vector<CatalogPartSnapshot>& parts, const std::optional<std::string>& mfgPartNumber,
    const std::optional<std::string>& partNumber, const std::optional<std::string>& description) {
  const std::string wantedPart = PartSearch::compact(partNumber);
  const std::string wantedMaker = PartSearch::compact(mfgPartNumber);
  const auto sameNumber = [&](const std::optional<std::string>& number) {
    const std::string c = PartSearch::compact(number);
    // The empty check is essential: without it a part lacking a number would equal a wanted number
    // that was not given. Either number of the part may match either wanted one, because the two
    // are easily entered in each other's place.
    return !c.empty() && (c == wantedPart || c == wantedMaker);
  };
  std::vector<InvestigatedPart> found;
  for (const auto& part : parts) {
    const bool same = sameNumber(part.partNumber) || sameNumber(part.mfgPartNumber);
    // The type and maker's number are added to the compared text, so a part with a sparse
    // description can still be recognised by them.
    std::vector<std::string> about;
    for (const auto& piece : {std::optional<std::string>(part.description), part.partType,
                              part.mfgPartNumber})
      if (piece) about.push_back(*piece);
    const int likeness = compareDescriptions(description, joined(about, " "));
    if (!same && likeness <= 0) continue;
    std::string title = trimmed(part.description);
    if (title.empty()) title = part.mfgPartNumber ? *part.mfgPartNumber : part.partNumber;
    std::string reason = "Same part number already saved in Baltrune";
    if (!same) {
      // Only the description is searched here, while the likeness also covered type and maker's
      // number. A part can therefore qualify with no word to name, and then gets the general
      // wording.
      const auto shared = sharedWords(description, part.description);
      reason = shared.empty() ? "Description is comparable to the one saved in Baltrune"
                              : "Shares " + joined(shared, ", ") + " with your saved description";
    }
    InvestigatedPart finding{.source = part.partNumber,
                             .title = std::move(title),
                             .reason = std::move(reason),
                             .score = likeness + (same ? 1000 : 0),
                             .inCatalog = true};
    // A saved search page is not passed on as the part's link, and the part then does not count as
    // a listing either.
    if (!StoreProductLinks::isSearchPage(part.websiteUrl)) finding.url = part.websiteUrl;
    finding.isListing = !trimmed(part.websiteUrl).empty() &&
                        !StoreProductLinks::isSearchPage(part.websiteUrl);
    found.push_back(std::move(finding));
  }
  return byScore(std::move(found));
}

std::vector<InvestigatedPart> PartWebSearch::confirmedRemote(
    const std::optional<std::string>& mfgPartNumber, const std::optional<std::string>& partNumber,
    const std::vector<IndustrialPartResult>& listings,
    const std::optional<std::string>& description) {
  // The maker's number is preferred and the other one is used only when it is blank; unlike in the
  // catalog comparison, just one number is looked for.
  std::string wanted = trimmed(mfgPartNumber);
  if (wanted.empty()) wanted = trimmed(partNumber);
  const std::string compactWanted = PartSearch::compact(wanted);
  std::vector<InvestigatedPart> found;
  for (const auto& listing : listings) {
    const std::string looks =
        PartSearch::normalize(listing.title + " " + listing.vendor.value_or(""));
    // Entries that merely lead to a store's search are recognised by their wording or their link
    // and dropped before scoring, since they would confirm nothing about the part.
    if (looks.starts_with("search ") || looks.find("search amazon") != std::string::npos ||
        looks.find("search walmart") != std::string::npos ||
        StoreProductLinks::isSearchPage(listing.url))
      continue;
    const std::string listed = PartSearch::compact(listing.partNumber);
    // The number must equal the listing's own, or occur anywhere in its title. The check for an
    // empty wanted number is needed because an empty string is found in every title.
    const bool numberMatch =
        !compactWanted.empty() &&
        ((!listed.empty() && listed == compactWanted) ||
         PartSearch::compact(listing.title).find(compactWanted) != std::string::npos);
    const int likeness =
        compareDescriptions(description, listing.partNumber + " " + listing.title);
    if (!numberMatch && likeness <= 0) continue;
    std::string source = trimmed(listing.vendor);
    if (source.empty()) source = trimmed(listing.manufacturer);
    if (source.empty()) source = listing.partNumber;
    std::string reason = "Part number matches";
    // The description's reason replaces the one about the number when both match; the score still
    // counts both.
    if (likeness > 0) {
      const auto shared = sharedWords(description, listing.title);
      reason = shared.empty() ? "Description matches the one saved in Baltrune"
                              : "Description matches " + joined(shared, ", ");
    }
    InvestigatedPart finding{.source = std::move(source),
                             .title = listing.title,
                             .reason = std::move(reason),
                             .score = likeness + (numberMatch ? 900 : 0),
                             .url = listing.url,
                             .isListing = !listing.url.empty(),
                             .price = listing.price};
    if (!listing.url.empty()) {
      try {
        finding.affiliateUrl =
            IndustrialPartsService::instance().appendAffiliateParams(listing.url);
      } catch (const std::invalid_argument&) {
        // Not a link the tracking parameters can be added to: opened as it is.
      }
    }
    found.push_back(std::move(finding));
  }
  return byScore(std::move(found));
}

// Keeps the order of first appearance, which decides the words that later limits of four and six
// let through.
std::vector<std::string> PartWebSearch::distinctiveTokens(const std::optional<std::string>& text) {
  std::vector<std::string> out;
  for (auto& word : PartSearch::tokens(text)) {
    if (std::find(kGenericWords.begin(), kGenericWords.end(), word) != kGenericWords.end())
      continue;
    // Short words are dropped unless they hold a digit, because sizes and ratings such as "20" do
    // tell parts apart while "of" does not.
    if (word.size() < 3 && !hasDigit(word)) continue;
    if (std::find(out.begin(), out.end(), word) != out.end()) continue;
    out.push_back(std::move(word));
  }
  return out;
}

// Puts the numbers first, then the brand, then up to six words of the description, so that the
// most specific terms lead the query.
std::string PartWebSearch::searchQuery(const std::optional<std::string>& partNumber,
                                       const std::optional<std::string>& description,
                                       const std::optional<std::string>& brand,
                                       const std::optional<std::string>& mfgPartNumber) {
  std::vector<std::string> numbers, compactNumbers;
  for (const auto& number : {trimmed(mfgPartNumber), trimmed(partNumber)}) {
    if (number.empty()) continue;
    const std::string c = PartSearch::compact(number);
    // Numbers are compared in compact form but added as they were typed, so the same number in two
    // spellings appears once, in the maker's spelling.
    if (std::find(compactNumbers.begin(), compactNumbers.end(), c) != compactNumbers.end())
      continue;
    numbers.push_back(number);
    compactNumbers.push_back(c);
  }
  std::vector<std::string> pieces = numbers;
  const std::string b = trimmed(brand);
  // A brand field that merely repeats one of the numbers adds nothing and is left out.
  if (!b.empty() && std::find(compactNumbers.begin(), compactNumbers.end(),
                              PartSearch::compact(b)) == compactNumbers.end())
    pieces.push_back(b);
  std::size_t words = 0;
  for (const auto& word : distinctiveTokens(description)) {
    if (words == 6) break;
    const std::string c = PartSearch::compact(word);
    const bool insideNumber =
        std::any_of(compactNumbers.begin(), compactNumbers.end(),
                    [&](const std::string& n) { return n.find(c) != std::string::npos; });
    // A word already contained in a number is skipped before it is counted, so it takes none of
    // the six places.
    if (insideNumber) continue;
    pieces.push_back(word);
    ++words;
  }
  std::string out;
  for (const auto& piece : pieces) {
    if (piece.empty()) continue;
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

}  // namespace app
