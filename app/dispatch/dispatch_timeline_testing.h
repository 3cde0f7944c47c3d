// Test helpers for the dispatch timelines: where a column's job area lies and a long-press carry.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

#include "engine/core/binding.h"
#include "engine/testing/widget_tester.h"

namespace app::testing {

// The window rectangle of a column's job area (the stack under its header).
inline ui::Rect jobAreaOf(ui::WidgetTester& t, const std::string& columnKey) {
  auto stacks = t.findAll(
      ui::find::descendant(ui::find::byKey(ui::ValueKey(columnKey)), ui::find::byKind("Stack")));
  if (stacks.empty()) throw std::logic_error("no job area in " + columnKey);
  return *ui::laidOutRect(*stacks.front());
}

// Holds the block 10 px inside its top-left for the long press, carries it so that the copy's
// top-left lands on `copyAt`, and lets go.
inline void carryBlock(ui::WidgetTester& t, const std::string& blockKey, ui::Offset copyAt) {
  const auto f = ui::find::byKey(ui::ValueKey(blockKey));
  const auto block = ui::laidOutRect(t.findOne(f));
  if (!block) throw std::logic_error("not laid out: " + blockKey);
  const ui::Offset from{block->left + 10, block->top + 10};
  const ui::Offset to{copyAt.dx + 10, copyAt.dy + 10};
  t.sendPointer(f, {.type = ui::PointerEventType::down, .position = from});
  t.pump(std::chrono::milliseconds(600));
  for (int i = 1; i <= 6; ++i)
    t.sendPointer(f, {.type = ui::PointerEventType::move,
                      .position = {from.dx + (to.dx - from.dx) * i / 6,
                                   from.dy + (to.dy - from.dy) * i / 6}});
  t.sendPointer(f, {.type = ui::PointerEventType::up, .position = to});
}

}  // namespace app::testing
