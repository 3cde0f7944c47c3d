/*
 * Gives each request a chain length one above the deepest answer heard when it starts, so no links
 * between requests are stored. ClientRounds feeds the counter from HttpClient's request observer.
 */
#include "platform/http/testing/rounds_counter.h"

#include <algorithm>
#include <utility>

namespace http::testing {

RoundsCounter::Request RoundsCounter::started() {
  // Any request answered by now may have been waited for: this one may end a chain one longer.
  chain_.push_back(deepestAnswered_ + 1);
  done_.push_back(false);
  return chain_.size() - 1;
}

void RoundsCounter::answered(Request request) {
  // An unknown or repeated answer is dropped, keeping answered_ to one per request.
  if (request >= chain_.size() || done_[request]) return;
  done_[request] = true;
  ++answered_;
  deepestAnswered_ = std::max(deepestAnswered_, chain_[request]);
}

ClientRounds::ClientRounds() : counter_(std::make_shared<RoundsCounter>()) {
  previous_ = HttpClient::setRequestObserver([this]() -> HttpClient::RequestWatch {
    HttpClient::RequestWatch watch = previous_ ? previous_() : HttpClient::RequestWatch{};
    // Each request holds the counter it started with, so an answer arriving after restart() goes
    // to the old one and cannot mark a new request with the same index.
    std::shared_ptr<RoundsCounter> counter = counter_;
    const RoundsCounter::Request request = counter->started();
    auto answered = [counter, request, also = std::move(watch.answered)] {
      counter->answered(request);
      if (also) also();
    };
    return {.answered = std::move(answered), .over = std::move(watch.over)};
  });
}

ClientRounds::~ClientRounds() {
  HttpClient::setRequestObserver(std::move(previous_));
}

void ClientRounds::restart() {
  counter_ = std::make_shared<RoundsCounter>();
}

}  // namespace http::testing
