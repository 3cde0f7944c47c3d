// A stand-in pricing service for the storefront pricing screens' headless tests: rows held in
// memory, each call recorded, any call made to fail or to wait on the test.
#pragma once

#include <deque>
#include <map>
#include <stdexcept>

#include "app/show/show_pricing_service.h"

namespace app::testing {

// Answers at once from public fields that a test sets and reads directly. Saves, deletes, quotes
// and publishes are recorded before the failure check, so the records list attempts and not
// successes.
class StubPricing : public ShowPricingService {
 public:
  std::vector<ShowPricingRule> rules;
  std::vector<std::string> types;
  std::set<std::int64_t> listed;
  std::map<std::int64_t, ShowPriceQuote> quotes;
  std::vector<ShowPricingRule> saved;
  std::vector<std::string> deleted;
  std::vector<std::int64_t> quoted;
  std::vector<std::vector<std::int64_t>> published;
  ShowPublishResult publishResult;
  int repriced = 0;
  // The message the next calls of these fail with; empty: they succeed.
  std::string failList, failSave, failDelete, failReprice, failPublish, failQuote;
  // While set, quotes wait for the test to complete them.
  bool holdQuotes = false;
  // One entry per waiting quote, in the order asked, so a test can answer them out of order. A
  // deque leaves existing completers in place when another is added.
  std::deque<base::Completer<std::optional<ShowPriceQuote>>> heldQuotes;

  // Fails through the returned future instead of throwing from the call, so the error surfaces
  // where the caller awaits it.
  template <typename T>
  static base::Future<T> refuse(const std::string& message) {
    return base::Future<T>::failed(std::make_exception_ptr(std::runtime_error(message)));
  }

  base::Future<std::vector<ShowPricingRule>> listRules() override {
    if (!failList.empty()) return refuse<std::vector<ShowPricingRule>>(failList);
    return base::Future<std::vector<ShowPricingRule>>::ready(rules);
  }
  base::Future<void> saveRule(ShowPricingRule rule) override {
    saved.push_back(rule);
    if (!failSave.empty()) return refuse<void>(failSave);
    if (rule.id.empty()) {
      // The list has already grown by this rule, so the first save gets "new1". Refused saves
      // count too: one refusal followed by a success gives "new2".
      rule.id = "new" + std::to_string(saved.size());
      rules.push_back(rule);
    } else {
      // Replaces the stored rule in place and so keeps the order of the cards. An id found nowhere
      // changes nothing and still succeeds.
      for (auto& r : rules)
        if (r.id == rule.id) r = rule;
    }
    return base::readyFuture();
  }
  base::Future<void> deleteRule(std::string id) override {
    deleted.push_back(id);
    if (!failDelete.empty()) return refuse<void>(failDelete);
    std::erase_if(rules, [&](const ShowPricingRule& r) { return r.id == id; });
    return base::readyFuture();
  }
  base::Future<int> repriceCatalog() override {
    if (!failReprice.empty()) return refuse<int>(failReprice);
    return base::Future<int>::ready(repriced);
  }
  // A set failure wins over holding, and holding wins over the stored quotes. A part without a
  // stored quote gives none, not an error.
  base::Future<std::optional<ShowPriceQuote>> previewPrice(std::int64_t partId) override {
    quoted.push_back(partId);
    if (!failQuote.empty()) return refuse<std::optional<ShowPriceQuote>>(failQuote);
    if (holdQuotes) {
      heldQuotes.emplace_back();
      return heldQuotes.back().future();
    }
    auto it = quotes.find(partId);
    return base::Future<std::optional<ShowPriceQuote>>::ready(
        it == quotes.end() ? std::nullopt : std::optional(it->second));
  }
  base::Future<std::vector<std::string>> partTypes() override {
    return base::Future<std::vector<std::string>>::ready(types);
  }
  base::Future<std::set<std::int64_t>> publishedPartIds() override {
    return base::Future<std::set<std::int64_t>>::ready(listed);
  }
  // The answer is whatever the test put in publishResult; it is not worked out from the ids.
  base::Future<ShowPublishResult> publishParts(std::vector<std::int64_t> ids, bool, bool) override {
    published.push_back(ids);
    if (!failPublish.empty()) return refuse<ShowPublishResult>(failPublish);
    for (std::int64_t id : ids) listed.insert(id);
    return base::Future<ShowPublishResult>::ready(publishResult);
  }
};

}  // namespace app::testing
