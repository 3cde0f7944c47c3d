// How many rounds a piece of work's requests took: the longest chain of requests in which each
// went out only after the one before it in the chain was answered. Requests in flight together
// take one round between them; one sent on another's answer takes a round more. A count, not a
// time: a new read in series shows on any machine.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/http/http_client.h"

namespace http::testing {

class RoundsCounter {
 public:
  using Request = std::size_t;

  // A request goes out; the events come in the order they happen.
  Request started();
  // Its answer (or its failure) is in.
  void answered(Request request);

  // The longest chain among the requests answered so far: one still in flight counts once it is.
  int rounds() const { return deepestAnswered_; }
  std::size_t startedCount() const { return chain_.size(); }
  std::size_t answeredCount() const { return answered_; }

 private:
  // Per request, the length of the longest chain it ends.
  std::vector<int> chain_;
  std::vector<bool> done_;
  int deepestAnswered_ = 0;
  std::size_t answered_ = 0;
};

// Counts the rounds of every HttpClient's requests while it lives. The observer there before goes
// on being told, and is put back at the end.
class ClientRounds {
 public:
  ClientRounds();
  ~ClientRounds();
  ClientRounds(const ClientRounds&) = delete;
  ClientRounds& operator=(const ClientRounds&) = delete;

  // Counts afresh from here (the requests in flight count no more).
  void restart();
  int rounds() const { return counter_->rounds(); }
  std::size_t requests() const { return counter_->startedCount(); }
  std::size_t answered() const { return counter_->answeredCount(); }

 private:
  std::shared_ptr<RoundsCounter> counter_;
  HttpClient::RequestObserver previous_;
};

// The fewest rounds over `tries` runs of `measure` (each opening a screen afresh and answering its
// rounds). Requests are chained by time, not by cause: on a busy machine an independent request
// can start just after an answer it does not need and look like one more round; a read truly in
// series shows in every run.
template <typename Measure>
int fewestRounds(int tries, Measure measure) {
  int fewest = measure();
  for (int i = 1; i < tries; ++i) {
    const int next = measure();
    if (next < fewest) fewest = next;
  }
  return fewest;
}

}  // namespace http::testing
