// The rounds of hand-made sequences of request events, and of the client's own requests as the
// observer hears them.
#include "platform/http/testing/rounds_counter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/run_loop.h"
#include "platform/http/testing/local_server.h"

namespace http::testing {
namespace {

// "A(" is request A going out, "A)" its answer coming in.
int roundsOf(const std::string& events) {
  RoundsCounter counter;
  std::map<char, RoundsCounter::Request> requests;
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    if (events[i + 1] == '(') requests[events[i]] = counter.started();
    if (events[i + 1] == ')') counter.answered(requests.at(events[i]));
  }
  return counter.rounds();
}

TEST(RoundsCounterTest, TheLongestChainOfRequestsEachSentAfterTheOneBeforeWasAnswered) {
  struct Case {
    const char* what;
    const char* events;
    int rounds;
  } cases[] = {
      {"nothing sent", "", 0},
      {"three at once", "A( B( C( B) A) C)", 1},
      {"one after the other", "A( A) B( B)", 2},
      {"sent before the other's answer", "A( B( A) B)", 1},
      {"A, then B and C together, then D after C", "A( A) B( C( C) D( B) D)", 3},
      {"a long one beside a chain of three", "A( B( B) C( C) D( D) A)", 3},
      {"the chain goes on from the longer branch", "A( A) B( C( C) D( D) B) E( E)", 4},
      {"two chains of two that cross", "A( B( A) C( B) D( C) D)", 2},
      {"one still in flight counts not yet", "A( A) B(", 1},
      {"an answer heard twice counts once", "A( A) A) B( B)", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(roundsOf(c.events), c.rounds) << c.what;
}

base::Future<void> oneAfterTheOther(HttpClient& client, std::string url) {
  co_await client.get(url);
  co_await client.get(url);
}

class ClientRoundsTest : public ::testing::Test {
 protected:
  LocalServer server_{[](SoupServerMessage* msg, const std::string&) {
    LocalServer::respond(msg, 200, "text/plain", "ok");
  }};
  HttpClient client_;
};

// A request sent by what another's answer resumes is a round after it, though the first is not
// over until its sender has gone on.
TEST_F(ClientRoundsTest, ARequestSentOnAnAnswerIsARoundMoreAndTwoAtOnceAreOne) {
  ClientRounds rounds;
  base::runUntil(oneAfterTheOther(client_, server_.url("/")));
  EXPECT_EQ(rounds.requests(), 2u);
  EXPECT_EQ(rounds.rounds(), 2);

  rounds.restart();
  auto a = client_.get(server_.url("/a"));
  auto b = client_.get(server_.url("/b"));
  base::runUntil(a);
  base::runUntil(b);
  EXPECT_EQ(rounds.requests(), 2u);
  EXPECT_EQ(rounds.answered(), 2u);
  EXPECT_EQ(rounds.rounds(), 1);
}

TEST_F(ClientRoundsTest, TheObserverBeforeIsStillToldAndIsPutBack) {
  int started = 0, answered = 0, over = 0;
  HttpClient::setRequestObserver([&]() -> HttpClient::RequestWatch {
    ++started;
    return {.answered = [&] { ++answered; }, .over = [&] { ++over; }};
  });
  {
    ClientRounds rounds;
    base::runUntil(client_.get(server_.url("/")));
    EXPECT_EQ(rounds.rounds(), 1);
  }
  base::runUntil(client_.get(server_.url("/")));
  EXPECT_EQ(started, 2);
  EXPECT_EQ(answered, 2);
  EXPECT_EQ(over, 2);
  HttpClient::setRequestObserver(nullptr);
}

}  // namespace
}  // namespace http::testing
