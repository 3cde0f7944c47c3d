// A barcode lookup whose UPCitemdb answer lists 10 store offers, each store page checked (6 at a
// time), all on one local fake https server, against the same requests sent straight through the
// HTTP client, same run (goal: at most 1.3 times).
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/services/online_lookup/product_lookup.h"
#include "app/services/online_lookup/testing/fake_product_databases.h"
#include "base/async.h"
#include "base/json.h"
#include "base/run_loop.h"
#include "bench/bench_ratio.h"
#include "platform/http/http_client.h"

namespace {

using Db = app::testing::FakeProductDatabases::Database;

constexpr char kCode[] = "4006381333931";
constexpr int kOffers = 10;
// Must match the number of store pages the lookup checks at a time, or the two sides would queue
// differently: with 10 pages, 6 can be out at first and the other 4 wait for a free worker.
constexpr std::size_t kAtOnce = 6;

struct Fixture {
  Fixture() {
    base::Json offers = base::Json::array();
    for (int i = 0; i < kOffers; ++i) {
      const std::string path = "/dp/B00" + std::to_string(i);
      // Pages answer after 1 ms (the fake's default is 20): the clients' own work shows.
      fake.answer(Db::storePage, path, {.delayMs = 1});
      pages.push_back(fake.pageUrl(path));
      // The link is the same URL kept in pages, so the bare requests and the lookup's offers name
      // the same ten pages, /dp/B000 to /dp/B009.
      offers.push_back({{"merchant", "Amazon"}, {"link", pages.back()}, {"price", 10 + i}});
    }
    // Comes after the loop because dump() takes the offers as text at this moment. Field values
    // are given as JSON source, hence the quotes inside the title's raw string.
    fake.answer(Db::upcItemDb, kCode,
                {.body = app::testing::FakeProductDatabases::upcItem(
                     {{"title", R"("Pipe wrench")"}, {"offers", offers.dump()}})});
    // Read from the service's own settings, so that the bare request goes to the address the
    // lookup is set to use.
    upcUrl = app::ProductBarcodeLookupService::instance().settings().upcItemDbUrl +
             "/prod/trial/lookup?upc=" + kCode;
  }
  app::testing::FakeProductDatabases fake;
  std::vector<std::string> pages;
  std::string upcUrl;
};

Fixture& fixture() {
  // Built on the first call and shared by both benchmarks, whichever runs first.
  static Fixture f;
  return f;
}

// The lookup's requests, as it sends them, without reading or checking anything.
base::Future<std::size_t> bareRequests(const Fixture& f) {
  // A new client for each call, so no client state carries over between iterations.
  http::HttpClient client({.userAgent = "Baltrune/1.0"});
  const http::Response upc = co_await client.send(
      {.url = f.upcUrl,
       .headers = {{"Accept", "application/json"}, {"User-Agent", "Baltrune/1.0"}},
       .timeLimit = std::chrono::seconds(8),
       .maxBodyBytes = 2 * 1024 * 1024});
  if (!upc.ok()) throw std::runtime_error("UPCitemdb did not answer");
  auto next = std::make_shared<std::size_t>(0);
  auto answered = std::make_shared<std::size_t>(0);
  // The closure holds references to this coroutine's client, and the workers use the closure after
  // they suspend; both stay alive because whenAll is awaited before the frame ends.
  const auto worker = [&client, &f, next, answered]() -> base::Future<void> {
    while (*next < f.pages.size()) {
      // The index moves on before the co_await, so a worker resumed meanwhile takes the next page
      // and none is fetched twice.
      const std::string url = f.pages[(*next)++];
      const http::Response r = co_await client.send(
          {.url = url,
           .headers = {{"User-Agent", "Mozilla/5.0"}, {"Accept", "text/html"}},
           .timeLimit = std::chrono::seconds(8),
           .followRedirects = false,
           .headersOnly = true});
      if (r.ok()) ++*answered;
    }
  };
  std::vector<base::Future<void>> workers;
  for (std::size_t i = 0; i < kAtOnce; ++i) workers.push_back(worker());
  co_await base::whenAll(std::move(workers));
  co_return *answered;
}

void BM_BareRequests(benchmark::State& state) {
  auto& f = fixture();
  std::size_t answered = 0;
  for (auto _ : state) answered = base::runUntil(bareRequests(f));
  // Checks the last iteration's count only.
  if (answered != kOffers) state.SkipWithError("pages went unanswered");
}
// Wall time, since CPU time would leave out the waiting on replies; it also adds the "/real_time"
// suffix that main's names need.
BENCHMARK(BM_BareRequests)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LookupWithTenOffers(benchmark::State& state) {
  // Called for its effect: the fake's answers must be in place even when this benchmark runs
  // alone.
  fixture();
  std::size_t offers = 0;
  for (auto _ : state) {
    const auto hit =
        base::runUntil(app::ProductBarcodeLookupService::instance().lookup(kCode));
    // A lookup without a hit counts as zero offers and so ends in the error below.
    offers = hit ? hit->offers.size() : 0;
  }
  if (offers != kOffers) state.SkipWithError("the lookup lost offers");
}
BENCHMARK(BM_LookupWithTenOffers)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Subject, baseline, goal: if the bare requests took 10 ms, the lookup could take up to 13 ms.
  return bench::runAndReport(
      {{"BM_LookupWithTenOffers/real_time", "BM_BareRequests/real_time", 1.3}});
}
