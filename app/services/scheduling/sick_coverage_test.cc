// The delay text a customer gets when their technician is out.
#include <gtest/gtest.h>

#include "app/services/scheduling/sick_coverage_service.h"

namespace app {
namespace {

TEST(DelayNoticeDraft, GreetsTheCustomerAndSaysWhy) {
  const base::DateTime friday = base::DateTime::local(2026, 3, 6, 9, 30);
  struct Case {
    const char* customer;
    const char* kind;
    const char* text;
  } cases[] = {
      {"Ana", "sick",
       "Hi Ana, we need to delay Boiler service on Friday, Mar 6 \u2014 Sam is out sick. We will "
       "confirm a new time shortly."},
      {"   ", "sick",
       "Hi there, we need to delay Boiler service on Friday, Mar 6 \u2014 Sam is out sick. We will "
       "confirm a new time shortly."},
      {" Ana ", "vacation",
       "Hi Ana, Boiler service on Friday, Mar 6 needs to move \u2014 Sam is off. We will confirm "
       "a new time shortly."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(delayNoticeDraft(c.customer, "Boiler service", c.kind, "Sam", friday), c.text);
  EXPECT_NE(delayNoticeDraft("A", "T", "sick", "S", base::DateTime::local(2026, 12, 20))
                .find("on Sunday, Dec 20 "),
            std::string::npos);
}

}  // namespace
}  // namespace app
