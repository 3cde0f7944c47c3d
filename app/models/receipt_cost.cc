/*
 * Finds what one unit cost from the text of a receipt. The function read takes the lines in order,
 * sorts each into subtotal, tax, total, payment or item, and gives nothing unless a total with an
 * amount turned up. From its result fromText picks the item by code, or the sole item, and costFor
 * adds that item's share of the tax. The text is parsed anew on each call of fromText, isReceipt
 * or itemCount, whereas isPaymentLine judges a single line by the patterns alone.
 */
#include "app/models/receipt_cost.h"

#include <algorithm>
#include <vector>

#include "app/utils/icu_regex.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

// An open-ended run of digits matched from inside a longer run also matches from its start, which
// is found first; so such runs may not start inside one. ICU would otherwise walk each long run
// of digits once for every digit in it.
struct ReceiptPatterns {
  // Group 1 is the whole part and group 2 the cents. The closing word boundary keeps 12.345 from
  // being read as 12.34.
  IcuRegex money{"\\$?\\s*([0-9]{1,3}(?:,[0-9]{3})+|(?<![0-9])[0-9]+)\\.([0-9]{2})\\b"};
  IcuRegex moneyOnly{"^\\$?\\s*(?:[0-9]{1,3}(?:,[0-9]{3})+|[0-9]+)\\.[0-9]{2}$"};
  // Matched against the line as printed, so it ignores case itself. The word patterns below are in
  // lower case and need lowered text.
  IcuRegex qtyUnit{
      "(?<![0-9])([0-9]+)\\s*[@x]\\s*\\$?\\s*([0-9]{1,3}(?:,[0-9]{3})+|[0-9]+)\\.([0-9]{2})",
      {.ignoreCase = true}};
  // The guards on both sides make a run of 15 digits no code at all, not a code cut out of it.
  IcuRegex code{"(?<![0-9])([0-9]{8,14})(?![0-9])"};
  IcuRegex strongTotal{
      "\\b(?:grand\\s+total|amount\\s+due|balance\\s+due|total\\s+due|amount\\s+paid|"
      "total\\s+paid|you\\s+pay)\\b"};
  IcuRegex plainTotal{"\\btotal\\b"};
  IcuRegex notAPaymentTotal{
      "\\btotal\\s+(?:length|weight|qty|quantity|items|count|pieces|width|height)\\b"};
  IcuRegex tax{"\\b(?:sales\\s+tax|tax)\\b"};
  IcuRegex paymentWords{"\\b(?:change|cash|visa|mastercard|amex|debit|credit|tender|approval)\\b"};
  IcuRegex percentage{"(?<![0-9])[0-9]+(?:\\.[0-9]+)?\\s*%"};
  // Joins the blank-separated groups of a code: "0 76543 210982 9.00" becomes "076543210982 9.00".
  // The price stays apart because a lone 9 is shorter than three digits.
  IcuRegex splitDigitGroups{"(?<=[0-9])\\s+(?=[0-9]{3,})"};
  IcuRegex paymentLine{
      "\\b(?:sub\\s*total|subtotal|sales\\s+tax|\\btax\\b|grand\\s+total|amount\\s+due|"
      "balance\\s+due|total\\s+due|amount\\s+paid|total\\s+paid|you\\s+pay|total|change|cash|"
      "visa|mastercard|amex|debit|credit|tender|approval)\\b"};
};

const ReceiptPatterns& receiptPatterns() {
  // Built once on first use and never destroyed, so the patterns stay usable while the program
  // shuts down.
  static const ReceiptPatterns* p = new ReceiptPatterns();
  return *p;
}

// Amounts in whole cents: every amount on a receipt has two decimals, so sums and products of
// them stay exact.
using Cents = __int128;

// The two amounts differ on quantity lines: "2 @ 3.50" has a unit price of 350 and a line total of
// 700. The line total serves just to build the base for the tax when no subtotal was read.
struct Item {
  Cents unitPrice = 0;
  Cents lineTotal = 0;
  std::optional<std::string> code;
};

struct Receipt {
  std::vector<Item> items;
  std::optional<Cents> subtotal;
  Cents tax = 0;
  Cents total = 0;
};

std::string lower(std::string_view line) {
  return toLowerText(line);
}

std::string digitsOf(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// Whole part with its thousands commas, and two cent digits.
std::optional<Cents> amount(const std::string& whole, const std::string& cents) {
  const std::string digits = digitsOf(whole);
  // Thirteen whole digits at most it is no amount (and products of two stay inside 128 bits).
  if (digits.empty() || digits.size() > 13) return std::nullopt;
  Cents value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  // The patterns capture exactly two cent digits, so both indexes exist. "1,402" and "92" give
  // 140292.
  return value * 100 + (cents[0] - '0') * 10 + (cents[1] - '0');
}

std::optional<Cents> lastMoney(std::string_view line) {
  const ReceiptPatterns& p = receiptPatterns();
  // Rates go first, or "TAX 8.25%" would yield an amount of 8.25. Of the amounts left the last one
  // counts, as line totals are printed to the right of unit prices.
  const std::string noRates = p.percentage.replaceAll(line, "");
  const auto all = p.money.findAll(noRates);
  if (all.empty()) return std::nullopt;
  return amount(*all.back().group(1), *all.back().group(2));
}

bool isSubtotal(const std::string& lower) {
  return lower.find("subtotal") != std::string::npos ||
         lower.find("sub total") != std::string::npos;
}

bool isTax(const std::string& lower) {
  // A line such as "amount due incl. tax" names a total, so the strong words win over the tax
  // word.
  if (receiptPatterns().strongTotal.contains(lower) || isSubtotal(lower)) return false;
  return receiptPatterns().tax.contains(lower);
}

// Above 0 means a total line. The subtotal, tax and "total weight" tests must come first, since
// such lines can hold the word "total" as well.
int rank(const std::string& lower) {
  const ReceiptPatterns& p = receiptPatterns();
  if (isSubtotal(lower) || p.notAPaymentTotal.contains(lower) || isTax(lower)) return 0;
  if (p.strongTotal.contains(lower)) return 3;
  if (p.plainTotal.contains(lower)) return 2;
  return 0;
}

// Adding half the divisor before dividing rounds to nearest: 100 / 200 becomes (200 + 200) / 400 =
// 1. Signs are taken off first because integer division cuts toward zero. The denominator must not
// be 0.
Cents roundedDivision(Cents numerator, Cents denominator) {
  const bool negative = (numerator < 0) != (denominator < 0);
  const Cents n = numerator < 0 ? -numerator : numerator;
  const Cents d = denominator < 0 ? -denominator : denominator;
  const Cents q = (2 * n + d) / (2 * d);  // half away from zero
  return negative ? -q : q;
}

// Codes of eight or more digits also match when one has a single extra digit in front, as a
// 12-digit UPC-A has in its 13-digit form: "012345678905" equals "0012345678905".
bool sameCode(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a.size() < 8 || b.size() < 8) return false;
  const std::string& longer = a.size() >= b.size() ? a : b;
  const std::string& shorter = a.size() >= b.size() ? b : a;
  return longer.size() - shorter.size() <= 1 &&
         longer.compare(longer.size() - shorter.size(), shorter.size(), shorter) == 0;
}

std::vector<std::string> receiptLines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    // "\r\n" and a lone "\r" both end a line.
    const std::size_t end = text.find_first_of("\r\n", at);
    const std::string line = trimText(
        text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    // Blank lines are dropped, so the "next line" in read is the next one with text.
    if (!line.empty()) out.push_back(line);
    if (end == std::string_view::npos) break;
    at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return out;
}

std::optional<Receipt> read(std::string_view text) {
  if (trimText(text).empty()) return std::nullopt;
  const ReceiptPatterns& p = receiptPatterns();
  const auto lines = receiptLines(text);
  Receipt receipt;
  // A code printed above its item waits here until a priced line takes it.
  std::optional<std::string> pendingCode;
  // openLine is true after a line of words without a price, which is taken as the start of the
  // next item.
  bool taxSeen = false, totalSeen = false, openLine = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string low = lower(line);
    std::optional<Cents> nextAmount;
    if (i + 1 < lines.size() && p.moneyOnly.contains(lines[i + 1]))
      nextAmount = lastMoney(lines[i + 1]);
    // The amount on the line, else the one alone on the next line (which is then used up).
    auto onLineOrNext = [&](std::optional<Cents> own) {
      if (own) return own;
      // Steps the loop past the amount line, which would otherwise be read again as an item.
      if (nextAmount) ++i;
      return nextAmount;
    };

    // The order of these tests matters: "sub total" also contains the word "total", and whatever
    // none of them claims is treated as an item.
    if (isSubtotal(low)) {
      if (auto a = onLineOrNext(lastMoney(line))) receipt.subtotal = *a;
      openLine = false;
      continue;
    }
    if (isTax(low)) {
      if (auto a = onLineOrNext(lastMoney(line))) {
        receipt.tax += *a;
        taxSeen = true;
      }
      openLine = false;
      continue;
    }
    if (rank(low) > 0) {
      std::optional<Cents> own = lastMoney(line);
      // Zero, negative and over 100,000.00 are not accepted as a total. If the next line has no
      // lone amount either, the line falls through and may become an item, as "TOTAL 0.00" does.
      if (own && (*own <= 0 || *own > Cents(100'000) * 100)) own.reset();
      if (auto a = onLineOrNext(own)) {
        // Each accepted total replaces the one before it.
        receipt.total = *a;
        totalSeen = true;
        openLine = false;
        continue;
      }
    }
    // Tested after the totals, so "total paid cash 5.00" still counts as a total, while "VISA
    // 19.99" is skipped and doesn't become an item.
    if (p.paymentWords.contains(low)) {
      openLine = false;
      continue;
    }

    const std::string joined = p.splitDigitGroups.replaceAll(line, "");
    std::optional<std::string> code;
    if (auto m = p.code.find(joined)) code = m->group(1);
    // Compares digits alone, so a line with letters beside the code still counts as code only.
    const bool codeOnly = code && digitsOf(joined) == *code;
    const std::optional<Cents> lineAmount = lastMoney(line);
    if (codeOnly && !lineAmount) {
      // A code under a priced item belongs to that item, unless it already has one or a new
      // description has begun; then it waits for the next item.
      if (!receipt.items.empty() && !receipt.items.back().code && !openLine) {
        receipt.items.back().code = code;
      } else {
        pendingCode = code;
      }
      continue;
    }
    openLine = true;
    if (!lineAmount) continue;
    // A code on the line itself wins over one that was waiting.
    Item item{
        .unitPrice = *lineAmount, .lineTotal = *lineAmount, .code = code ? code : pendingCode};
    if (auto m = p.qtyUnit.find(line)) {
      const std::string qtyDigits = *m->group(1);
      const auto unit = amount(*m->group(2), *m->group(3));
      // Nine digits at most keep stoll in range.
      if (unit && qtyDigits.size() <= 9) {
        const Cents product = Cents(std::stoll(qtyDigits)) * *unit;
        item.unitPrice = *unit;
        const Cents difference =
            product > *lineAmount ? product - *lineAmount : *lineAmount - product;
        // In "BOLTS 2 @ 3.50" the last amount is the unit price: 350 against a product of 700, so
        // the product becomes the line total. A gap of one cent is left as rounding and the
        // printed amount stays.
        if (difference >= 2) item.lineTotal = product;
      }
    }
    receipt.items.push_back(std::move(item));
    pendingCode.reset();
    openLine = false;
  }
  if (!totalSeen) return std::nullopt;
  if (!taxSeen) receipt.tax = 0;
  return receipt;
}

Cents costFor(const Receipt& receipt, const Item& item) {
  // The tax is shared out by price: for a unit of 1000 cents, a tax of 320 and a base of 4000, the
  // share is 80 and the cost 1080.
  if (receipt.tax > 0) {
    Cents base = 0;
    if (receipt.subtotal) {
      base = *receipt.subtotal;
    } else {
      for (const Item& i : receipt.items) base += i.lineTotal;
    }
    // unit + unit ÷ base × tax, in cents, rounded once on the exact value.
    if (base > 0) return item.unitPrice + roundedDivision(item.unitPrice * receipt.tax, base);
  }
  return item.unitPrice;
}

Money money(Cents cents) {
  return Money::fromCents(static_cast<std::int64_t>(cents));
}

}  // namespace

std::optional<Money> ReceiptCost::fromText(std::string_view text,
                                           const std::optional<std::string>& barcode) {
  const auto receipt = read(text);
  if (!receipt) return std::nullopt;
  const std::string digits = barcode ? digitsOf(*barcode) : std::string();
  // A barcode with fewer than eight digits is treated as if none was given.
  if (digits.size() >= 8) {
    for (const Item& item : receipt->items)
      if (item.code && sameCode(*item.code, digits)) return money(costFor(*receipt, item));
  }
  // A sole item is the answer even if its printed code differs from the one asked for.
  if (receipt->items.size() == 1) return money(costFor(*receipt, receipt->items.front()));
  // With no items the total stands in for the cost, but not when a usable barcode was asked for,
  // as nothing ties the total to it.
  if (digits.size() < 8 && receipt->items.empty()) return money(receipt->total);
  return std::nullopt;
}

bool ReceiptCost::isReceipt(std::string_view text) {
  return read(text).has_value();
}

// A receipt with a total but no priced items gives 0, which is distinct from null.
std::optional<int> ReceiptCost::itemCount(std::string_view text) {
  const auto receipt = read(text);
  if (!receipt) return std::nullopt;
  return static_cast<int>(receipt->items.size());
}

bool ReceiptCost::isPaymentLine(std::string_view raw) {
  const std::string line = trimText(raw);
  if (line.empty()) return false;
  const ReceiptPatterns& p = receiptPatterns();
  if (p.moneyOnly.contains(line)) return true;
  const std::string low = lower(line);
  // Needed before the last test, whose pattern would accept the bare word "total" in "TOTAL WEIGHT
  // 5.00". Unlike read, this function asks for no amount, so "Amount due" alone is a payment line.
  if (p.notAPaymentTotal.contains(low)) return false;
  return p.paymentLine.contains(low);
}

}  // namespace app
