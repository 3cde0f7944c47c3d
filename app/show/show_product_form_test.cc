// The product form: what a row fills in, what a save writes, typed prices and lead times.
#include "app/show/show_product_form.h"

#include <gtest/gtest.h>

#include <limits>

namespace app {
namespace {

using base::Json;

// The first row has nothing but an id, so each checked value must come from the struct's defaults;
// the second sets values opposite to or outside them.
TEST(ShowProductForm, MissingColumnsReadAsDefaults) {
  const ShowProductForm f = ShowProductForm::fromRow({{"id", "p1"}});
  EXPECT_FALSE(f.published || f.buyable || f.showPartNumber || f.trackInventory);
  EXPECT_TRUE(f.quotable && f.configurable);
  EXPECT_EQ(f.productKind, "machine");
  EXPECT_EQ(f.stockPolicy, "made_to_order");
  EXPECT_EQ(f.displayMode, "auto");
  EXPECT_EQ(f.basePrice, "");
  EXPECT_EQ(f.name, "");

  const ShowProductForm g = ShowProductForm::fromRow(
      {{"quotable", false}, {"configurable", false}, {"published", true}, {"lead_time_days", 14},
       {"base_price_cents", 450000}, {"product_kind", "trailer"}, {"stock_policy", "drop_ship"},
       {"display_mode", "carousel"}, {"access_mode", "private"}});
  EXPECT_FALSE(g.quotable || g.configurable);
  EXPECT_TRUE(g.published);
  // The stored number 14 arrives as text, because the control edits text.
  EXPECT_EQ(g.leadTimeDays, "14");
  EXPECT_EQ(g.basePrice, "4500.00");
  // Values outside the offered ones go back as they came.
  const Json p = g.savePayload("2026-12-20T07:00:00.000");
  EXPECT_EQ(p["product_kind"], "trailer");
  EXPECT_EQ(p["stock_policy"], "drop_ship");
  EXPECT_EQ(p["display_mode"], "carousel");
  EXPECT_FALSE(p.contains("access_mode")) << "a save keeps private and link-only products so";
  EXPECT_EQ(p["updated_at"], "2026-12-20T07:00:00.000");
  // Counts the keys, so adding or dropping a column in savePayload fails here until the number is
  // updated.
  EXPECT_EQ(p.size(), 23u);
  // A stored zero prefills as blank, not as "0.00".
  EXPECT_EQ(ShowProductForm::fromRow({{"base_price_cents", 0}}).basePrice, "");
}

// Each case pairs typed text with what the save must hold. The expected numbers are Json so that
// leadDays can also be null, as for "10.5", "ten" and blank. " 0.005 " must round up to 1 cent,
// and a blank address beside a blank name gives an empty slug.
TEST(ShowProductForm, SavedPricesLeadTimesAndAddresses) {
  struct Case {
    const char* price;
    const char* lead;
    const char* name;
    const char* address;
    Json cents, leadDays;
    const char* slug;
  } cases[] = {
      {"12.5", "10", "Crew Cab 4x4", "", 1250, 10, "crew-cab-4x4"},
      {"19.99", "10.5", "x", "--Hello__World--", 1999, nullptr, "hello-world"},
      {"abc", "", "", "  ", 0, nullptr, ""},
      {"", " 7 ", "A", "", 0, 7, "a"},
      {" 0.005 ", "ten", "A", "", 1, nullptr, "a"},
      {"1e3", "+3", "A", "", 100000, 3, "a"},
  };
  // A fresh form per case keeps one case's text from leaking into the next.
  for (const Case& c : cases) {
    ShowProductForm f;
    f.basePrice = c.price;
    f.leadTimeDays = c.lead;
    f.name = c.name;
    f.slug = c.address;
    const Json p = f.savePayload("now");
    EXPECT_EQ(p["base_price_cents"], c.cents) << c.price;
    EXPECT_EQ(p["lead_time_days"], c.leadDays) << c.lead;
    EXPECT_EQ(p["slug"], c.slug) << c.name << "|" << c.address;
  }
  ShowProductForm big;
  // One cent more than int64 can hold, written as a plain decimal, so it takes the exact path in
  // showTypedCents. The exponent form below takes the path through Money; both must end in the
  // same exception.
  big.basePrice = "92233720368547758.08";
  EXPECT_THROW(big.savePayload("now"), std::runtime_error);
  big.basePrice = "1e30";
  EXPECT_THROW(big.savePayload("now"), std::runtime_error);
}

TEST(ShowProductForm, TextsAreTrimmedBlanksAreNullAndOddTextKept) {
  // Quotes, markup, length and a four-byte UTF-8 character must all survive, since the form trims
  // the ends and does no escaping or cutting.
  const std::string odd = "Say \"hi\" <b>" + std::string(500, 'x') + " \xF0\x9F\x9A\x9A";
  ShowProductForm f;
  f.name = "  " + odd + " ";
  f.description = odd;
  f.sku = "   ";
  const Json p = f.savePayload("now");
  EXPECT_EQ(p["name"], odd);
  EXPECT_EQ(p["description"], odd);
  // Spaces alone count as blank, the same as the engineering name that was never set.
  EXPECT_TRUE(p["sku"].is_null());
  EXPECT_TRUE(p["engineering_name"].is_null());
  EXPECT_EQ(ShowProductForm::fromRow({{"name", odd}}).name, odd);
}

TEST(ShowOptionDraft, PrefillAndSave) {
  const ShowOptionDraft blank = ShowOptionDraft::fromOption(nullptr);
  EXPECT_TRUE(blank.visible) << "a new option starts visible";
  EXPECT_FALSE(blank.defaultSelected);
  EXPECT_EQ(blank.fields("p1", 3), std::nullopt) << "a blank name writes nothing";

  // Copied from the blank draft, so it has neither id nor sort order.
  ShowOptionDraft fresh = blank;
  fresh.name = " Winch ";
  fresh.price = "19.99";
  // Compares the whole object, which also proves that no id key is written. The sort order 3 is
  // the listed count passed in, placing the option after those numbered 0 to 2.
  EXPECT_EQ(fresh.fields("p1", 3),
            (Json{{"machine_id", "p1"}, {"name", "Winch"}, {"option_group", nullptr},
                  {"description", nullptr}, {"price_cents", 1999}, {"default_selected", false},
                  {"published", true}, {"sort_order", 3}}));

  // Holds a column the draft does not read, option_code, to show below that a save leaves it out.
  const Json stored = {{"id", "o7"},          {"name", "6.7L"},       {"option_group", "Engine"},
                       {"price_cents", 450000}, {"sort_order", 9},      {"published", false},
                       {"option_code", "ENG"},  {"default_selected", true}};
  ShowOptionDraft edit = ShowOptionDraft::fromOption(&stored);
  EXPECT_EQ(edit.price, "4500.00");
  EXPECT_FALSE(edit.visible);
  EXPECT_TRUE(edit.defaultSelected);
  edit.price = "abc";
  // Passes the same listed count of 3, so a stored order of 9 in the result shows that the draft's
  // own value wins.
  const Json saved = *edit.fields("p1", 3);
  EXPECT_EQ(saved["id"], "o7");
  EXPECT_EQ(saved["sort_order"], 9) << "an edit keeps its place";
  // Text that is no number replaces the stored 450000 with 0 and does not throw; the exception is
  // kept for amounts past the range.
  EXPECT_EQ(saved["price_cents"], 0);
  EXPECT_FALSE(saved.contains("option_code")) << "the code and BOM line stay as stored";
  const Json free = {{"name", "Free"}, {"price_cents", 0}};
  EXPECT_EQ(ShowOptionDraft::fromOption(&free).price, "");

  EXPECT_EQ(showOptionSubtitle(stored), "Engine \u00b7 $4,500.00");
  // With no group the separator goes too, and a missing price reads as zero.
  EXPECT_EQ(showOptionSubtitle({{"name", "Plain"}}), "$0.00");
}

}  // namespace
}  // namespace app
