/*
 * Keeps listeners as shared entries, so a notification can walk its own copy of the list while
 * callbacks change the original.
 */
#include "base/change_notifier.h"

#include <algorithm>

#include "base/future.h"

namespace base {

ChangeNotifier::~ChangeNotifier() {
  // A listener may destroy its notifier; the flags make the walk still in progress skip the rest.
  for (auto& e : entries_) e->removed = true;
}

Listenable::ListenerId ChangeNotifier::addListener(std::function<void()> listener) {
  auto id = nextId_++;
  entries_.push_back(std::make_shared<Entry>(Entry{id, std::move(listener)}));
  return id;
}

void ChangeNotifier::removeListener(ListenerId id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [id](auto& e) { return e->id == id; });
  if (it == entries_.end()) return;
  (*it)->removed = true;
  entries_.erase(it);
}

void ChangeNotifier::notifyListeners() {
  auto snapshot = entries_;
  for (auto& e : snapshot) {
    if (e->removed) continue;
    try {
      e->fn();
    } catch (...) {
      // A throwing listener is reported here so that the later ones still get called.
      reportUnhandledError(std::current_exception());
    }
  }
}

MergedListenable::MergedListenable(std::vector<Listenable*> sources) {
  for (auto* s : sources) {
    if (!s) continue;
    subscriptions_.emplace_back(s, s->addListener([this] { notifyListeners(); }));
  }
}

MergedListenable::~MergedListenable() {
  // The callbacks capture this, so none may stay behind in a source.
  for (auto& [source, id] : subscriptions_) source->removeListener(id);
}

}  // namespace base
