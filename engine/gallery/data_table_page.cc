// Data tables: 2,000 orders with a fixed first column, sortable columns and row selection; wider
// than the window, so the columns after the first scroll sideways.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core/theme.h"
#include "engine/gallery/gallery_pages.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/data_table.h"
#include "engine/widgets/material.h"

namespace gallery {
namespace {

using namespace ui;

// One row of the table. The order number doubles as the row's identity: selection and row keys use
// it, because an order's position in the list changes with each sort.
struct Order {
  int number;
  std::string customer;
  std::string status;
  double total;
  int items;
  std::string city;
  std::string placed;
  std::string notes;
};

// Builds the same 2,000 orders on each run, with no randomness. Each field steps through its range
// with its own multiplier, so neighbouring rows differ. For i = 1 this gives order 10001, Finn Roe
// (5 % 8 = 5), On hold (3 % 4 = 3), 79.19, 5 items, Denver, 2026-02-08.
std::vector<Order> makeOrders() {
  static const char* const kCustomers[] = {"Ana Ortiz", "Ben Hale", "Chloe Diaz", "Dev Patel",
                                           "Elif Kaya", "Finn Roe", "Grace Liu", "Hugo Marin"};
  static const char* const kStatuses[] = {"Pending", "Approved", "Shipped", "On hold"};
  static const char* const kCities[] = {"Austin", "Denver", "Madrid", "Lisbon", "Boston"};
  static const char* const kNotes[] = {"Leave at the back door", "Call before delivery",
                                       "Gift wrap", "Fragile: glass inside"};
  std::vector<Order> orders;
  for (int i = 0; i < 2000; ++i) {
    // The day comes out as 1, 8, 15 or 22, which exists in every month.
    int month = 1 + i % 12, day = 1 + (i * 7) % 28;
    // Month and day are padded to two digits so that sortBy can compare the dates as plain strings
    // and still get calendar order.
    orders.push_back({.number = 10000 + i,
                      .customer = kCustomers[(i * 5) % 8],
                      .status = kStatuses[(i * 3) % 4],
                      .total = double((i * 7919) % 50000) / 100,
                      .items = 1 + (i * 13) % 9,
                      .city = kCities[(i * 11) % 5],
                      .placed = "2026-" + std::string(month < 10 ? "0" : "") + std::to_string(month) +
                                "-" + std::string(day < 10 ? "0" : "") + std::to_string(day),
                      .notes = kNotes[(i * 7) % 4]});
  }
  return orders;
}

// Formats a non-negative amount made of whole cents, as makeOrders produces: 79.19 becomes
// "$79.19".
std::string money(double v) {
  // Adding 0.5 before the cast rounds to the nearest cent; a product stored just under a whole
  // number would otherwise lose one.
  std::string cents = std::to_string(int(v * 100 + 0.5) % 100);
  // One-digit cents get a leading zero, so 5 cents reads ".05" and not ".5".
  return "$" + std::to_string(int(v)) + "." + (cents.size() < 2 ? "0" : "") + cents;
}

class DataTablePage : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

// Owns the orders and the selection. Sorting reorders orders_ in place, and the table then asks
// for rows by their new positions; the selection is untouched because it holds order numbers.
class DataTablePageState : public State<DataTablePage> {
 public:
  void initState() override {
    orders_ = makeOrders();
    // These are the second and fourth rows in the starting order.
    selected_ = {10001, 10003};
  }

  Widget build(BuildContext& context) override {
    const ThemeData& theme = Theme::of(context);
    auto sort = [this](int column, bool ascending) { sortBy(column, ascending); };
    // The position in this list is the column's index. It must agree with the order of the cells
    // in row() and with the case numbers in sortBy(). Notes has no onSort, so it never starts a
    // sort.
    std::vector<DataColumn> columns{
        {.label = Text("Order"), .width = 80, .numeric = true, .onSort = sort},
        {.label = Text("Customer"), .width = 130, .onSort = sort},
        {.label = Text("Status"), .width = 90, .onSort = sort},
        {.label = Text("Total"), .width = 90, .numeric = true, .onSort = sort},
        {.label = Text("Items"), .width = 60, .numeric = true, .onSort = sort},
        {.label = Text("City"), .width = 90, .onSort = sort},
        {.label = Text("Placed"), .width = 100, .onSort = sort},
        {.label = Text("Notes"), .width = 220},
    };
    // The table gets a row count and a builder instead of 2,000 finished rows. Expanded gives it
    // the height left under the selection count.
    return Scaffold(
        {.appBar = AppBar({.title = Text("Data table")}),
         .body = Column(
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .children = {
                  Padding({.padding = EdgeInsets::fromLTRB(16, 12, 16, 4),
                           .child = Text(std::to_string(selected_.size()) + " of " +
                                             std::to_string(orders_.size()) + " selected",
                                         {.style = theme.textTheme.bodyMedium})}),
                  Expanded({.child = DataTable({
                                .columns = columns,
                                .sortColumnIndex = sortColumn_,
                                .sortAscending = ascending_,
                                .onSelectAll = [this](bool all) { selectAll(all); },
                                .fixedLeftColumns = 1,
                                .rowCount = int(orders_.size()),
                                .rowBuilder = [this](int i) { return row(i); },
                                .selectedRowCount = int(selected_.size()),
                            })}),
              }})});
  }

 private:
  // Builds the row at position i of the current sort order. The key is the order number, so a
  // row's identity follows its order when sorting moves it.
  DataRow row(int i) {
    const Order& o = orders_[i];
    // Copied so that the callback below holds the number itself; a reference or index into orders_
    // would mean another order after a sort.
    int number = o.number;
    return DataRow{.key = ValueKey(std::to_string(number)),
                   .selected = selected_.count(number) > 0,
                   .onSelectChanged =
                       [this, number](bool on) {
                         // insert and erase return different types, so both are cast to void to
                         // make the conditional legal. Adding a number already present or erasing
                         // an absent one changes nothing.
                         setState([&] { on ? (void)selected_.insert(number) : (void)selected_.erase(number); });
                       },
                   .cells = {{Text(std::to_string(o.number))},
                             {Text(o.customer)},
                             {Text(o.status)},
                             {Text(money(o.total))},
                             {Text(std::to_string(o.items))},
                             {Text(o.city)},
                             {Text(o.placed)},
                             {Text(o.notes)}}};
  }

  // Clearing first serves both cases: false leaves the set empty, true refills it with every order
  // number.
  void selectAll(bool all) {
    setState([&] {
      selected_.clear();
      if (all)
        for (const Order& o : orders_) selected_.insert(o.number);
    });
  }

  // Records the column and direction for the table's header and reorders orders_ in the same
  // setState, so the next build shows both together.
  void sortBy(int column, bool ascending) {
    auto key = [column](const Order& a, const Order& b) {
      switch (column) {
        case 1: return a.customer < b.customer;
        case 2: return a.status < b.status;
        case 3: return a.total < b.total;
        case 4: return a.items < b.items;
        case 5: return a.city < b.city;
        case 6: return a.placed < b.placed;
        // Column 0, the order number, lands here, as would an index without a case of its own.
        default: return a.number < b.number;
      }
    };
    setState([&] {
      sortColumn_ = column;
      ascending_ = ascending;
      // A stable sort keeps ties in their earlier order, so sorting by customer and then by status
      // leaves customers in order within each status.
      std::stable_sort(orders_.begin(), orders_.end(), [&](const Order& a, const Order& b) {
        // Descending swaps the arguments and does not negate the result. A negated less-than would
        // be true for equal orders, which std::stable_sort does not allow.
        return ascending ? key(a, b) : key(b, a);
      });
    });
  }

  std::vector<Order> orders_;
  std::set<int> selected_;
  // Column 0 ascending matches the order makeOrders produces, so the header is right before any
  // sort has run.
  std::optional<int> sortColumn_ = 0;
  bool ascending_ = true;
};

std::shared_ptr<StateBase> DataTablePage::createState() const {
  return std::make_shared<DataTablePageState>();
}

const RegisterPage page("Data table", [] { return make<DataTablePage>(); });

}  // namespace
}  // namespace gallery
