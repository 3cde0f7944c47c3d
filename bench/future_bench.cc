// Awaiting a ready Future<int> against calling a std::function<int()>.
#include <benchmark/benchmark.h>

#include <functional>

#include "base/future.h"
#include "bench/bench_ratio.h"

namespace {

// Sums 1,000 co_awaits of one already completed future inside a coroutine and sets that against
// 1,000 calls through a std::function. Both loops count 1,000 items per iteration, so the reported
// rates are per await and per call.
base::Future<long> awaitReady(const base::Future<int>& ready, long n) {
  long sum = 0;
  for (long i = 0; i < n; ++i) sum += co_await ready;
  co_return sum;
}

void BM_AwaitReadyFuture(benchmark::State& state) {
  auto ready = base::Future<int>::ready(1);
  for (auto _ : state) {
    auto f = awaitReady(ready, 1000);
    benchmark::DoNotOptimize(f.get());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_AwaitReadyFuture);

void BM_CallStdFunction(benchmark::State& state) {
  std::function<int()> fn = [] { return 1; };
  benchmark::DoNotOptimize(fn);
  for (auto _ : state) {
    long sum = 0;
    for (long i = 0; i < 1000; ++i) {
      sum += fn();
      // Makes the compiler assume that memory changed after each call, so the thousand calls
      // cannot be folded into one constant.
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CallStdFunction);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({{"BM_AwaitReadyFuture", "BM_CallStdFunction", 10.0}});
}
