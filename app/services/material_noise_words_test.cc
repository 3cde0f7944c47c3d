// The quick check of a line's opening noise word against the pattern it stands in for.
#include "app/services/material_noise_words.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "app/utils/ecma_regex.h"

namespace app {
namespace {

// Built on the first call and shared by all checks. It takes the same pattern and the same
// ignoreCase option as the function under test, so a differing answer can only come from the quick
// check on the opening letters.
const EcmaRegex& pattern() {
  static const EcmaRegex r(kNoiseWordsPattern, {.ignoreCase = true});
  return r;
}

// EXPECT rather than ASSERT, so a loop goes on to further texts after a difference; the text is
// printed in quotes so that blanks at its ends show.
void expectSameAnswer(const std::string& text) {
  EXPECT_EQ(startsWithNoiseWord(text), pattern().contains(text)) << "\"" << text << "\"";
}

// Each word of the pattern as written and as receipts spell it, then what may stand after it.
const char* const kWords[] = {"sub total",
                              "subtotal",
                              "sub\u00A0total",
                              "sub\t total",
                              "total",
                              "tax",
                              "grand total",
                              "balance",
                              "amount due",
                              "change",
                              "cash",
                              "credit",
                              "debit",
                              "visa",
                              "mastercard",
                              "thank you",
                              "thanks",
                              "receipt",
                              "invoice",
                              "order summary",
                              "order number",
                              "order #",
                              "customer copy",
                              "merchant copy",
                              "store #",
                              "store#",
                              "store\u2003#",
                              "reg #",
                              "reg#",
                              "cashier",
                              "date",
                              "time",
                              "page 2",
                              "page 12",
                              "page x",
                              "qty item",
                              "qty  description",
                              "qty\u00A0item",
                              "item qty",
                              "item description",
                              "description qty",
                              "material list",
                              "materials list",
                              "bill of materials",
                              "bom",
                              "shopping list",
                              "buy list",
                              "take off",
                              "takeoff",
                              "take  off"};
// The pattern ends in a word boundary, so the next character decides. "total:" matches and
// "totals" or "total_x" does not. After a "#" it is the reverse: "order #5" matches, while "order
// #" at the end of the text does not.
const char* const kAfter[] = {"",   " ",  " 145.20",   ":",      "s", "5", "#",
                              "_x", "-2", "\u00A0due", "\u00E9", ".", "\n"};

// toupper is undefined for negative values, hence the cast to unsigned char. In the C locale the
// bytes of letters outside ASCII pass through unchanged.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(MaterialNoiseWordsTest, AnswersAsThePatternForItsOwnWords) {
  for (const std::string word : kWords) {
    // A word cut short, and the pattern's letters written outside ASCII.
    std::vector<std::string> forms = {
        word,       upper(word), word.substr(0, word.size() - 1), word.substr(0, 3),
        "x" + word, " " + word};
    // Only the first letter is raised, as in "Subtotal"; upper(word) above covers the whole word
    // in capitals.
    forms.push_back(std::string(1, static_cast<char>(std::toupper(word[0]))) + word.substr(1));
    // The long s takes two bytes in UTF-8, both above 0x7F, so the letter table is passed over and
    // the pattern has to answer.
    if (word[0] == 's') forms.push_back("\u017F" + word.substr(1));  // the long s
    // In "take off" the k is the third character, so the sign's first byte falls among the three
    // bytes looked at. In "thank you" it comes later, and the opening "tha" is still found in the
    // table.
    if (const auto k = word.find('k'); k != std::string::npos)
      forms.push_back(word.substr(0, k) + "\u212A" + word.substr(k + 1));  // the Kelvin sign
    for (const std::string& form : forms)
      for (const std::string after : kAfter) expectSameAnswer(form + after);
  }
  // A few answers spelled out, so that a pattern that stopped matching shows.
  EXPECT_TRUE(startsWithNoiseWord("Subtotal 145.20"));
  // Setting 0x20 turns "TAK" into "tak", which has its bit; the pattern then allows one space
  // before "off".
  EXPECT_TRUE(startsWithNoiseWord("TAKE OFF"));
  EXPECT_TRUE(startsWithNoiseWord("\u017Fubtotal"));
  // "sub" has its bit, so the pattern runs and refuses the word for its trailing "s". The next two
  // are refused by the table: neither "stu" nor "sal" has a bit.
  EXPECT_FALSE(startsWithNoiseWord("Subtotals"));
  EXPECT_FALSE(startsWithNoiseWord("Studs"));
  EXPECT_FALSE(startsWithNoiseWord("Sales tax"));
  // The first four are under three bytes and return before any byte is read. The Kelvin sign alone
  // is three bytes, so it passes the length check and goes to the pattern.
  for (const char* shortText : {"", "t", "ta", "\u017F", "\u212A"}) expectSameAnswer(shortText);
}

// Texts put together from pieces of the words, spaces, digits and letters outside ASCII.
TEST(MaterialNoiseWordsTest, AnswersAsThePatternForGeneratedTexts) {
  // Whole words stand beside halves that join across picks, such as "bal" and "ance". "\xFF" is
  // never valid UTF-8, so malformed text is compared too.
  const char* const pieces[] = {
      "sub",  "total",    "tot",  "tax",   "gr",   "and",         " ",        "\u00A0", "\t",
      "#",    "1",        "12",   "x",     "s",    "due",         "bal",      "ance",   "ch",
      "cash", "ier",      "visa", "thank", " you", "order",       " summary", "store",  "reg",
      "date", "time",     "page", "qty",   "item", "description", "material", "list",   "bill of ",
      "bom",  "shopping", "buy",  "take",  "off",  "\u017F",      "\u212A",   "\u00E9", "T",
      "K",    "Q",        "-",    ":",     "_",    "\xFF"};
  std::mt19937 random(98);
  // Both bounds are inclusive, hence the size less one; each text has one to five pieces.
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1), count(1, 5);
  std::bernoulli_distribution flip(0.3);
  int noise = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string text;
    for (std::size_t n = count(random); n > 0; --n) text += pieces[piece(random)];
    if (flip(random)) text = upper(text);
    expectSameAnswer(text);
    // Stops at the first text that differs instead of printing thousands of failures.
    if (HasFailure()) return;
    // Counted by the pattern itself, so the closing check does not depend on the function under
    // test.
    noise += pattern().contains(text) ? 1 : 0;
  }
  EXPECT_GT(noise, 500);  // the texts reach the pattern's words
}

}  // namespace
}  // namespace app
