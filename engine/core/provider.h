// Hands one change notifier to every view below it; a view that reads it through of() is rebuilt
// whenever the notifier notifies.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "engine/core/builders.h"
#include "engine/core/element.h"

namespace ui {

template <typename T>
class ChangeNotifierProvider {
 public:
  // The notifier must outlive the views below; shared so the builder can keep it while listening.
  static Widget create(std::shared_ptr<T> notifier, Widget child) {
    auto revision = std::make_shared<std::uint64_t>(0);
    auto counter = std::make_shared<CountingListener>(notifier, revision);
    return ListenableBuilder({
        .listenable = counter,
        .builder = [notifier, revision](BuildContext&, const Widget& c) -> Widget {
          return make<Scope>(Value{notifier.get(), *revision}, c);
        },
        .child = std::move(child),
    });
  }

  // Throws std::logic_error when no provider of T is above context.
  static T& of(BuildContext& context) {
    if (T* found = maybeOf(context)) return *found;
    throw std::logic_error("ChangeNotifierProvider.of: no provider above");
  }
  static T* maybeOf(BuildContext& context) {
    auto* scope = context.template dependOnInherited<Scope>();
    return scope ? scope->value().notifier : nullptr;
  }

 private:
  struct Value {
    T* notifier = nullptr;
    std::uint64_t revision = 0;
    bool operator==(const Value&) const = default;
  };
  class Scope : public InheritedValue<Value> {
   public:
    using InheritedValue<Value>::InheritedValue;
  };
  // Counts the notifier's notifications, so the scope tells its dependents each time.
  class CountingListener : public base::ChangeNotifier {
   public:
    CountingListener(std::shared_ptr<T> source, std::shared_ptr<std::uint64_t> revision)
        : source_(std::move(source)), revision_(std::move(revision)) {
      id_ = source_->addListener([this] {
        ++*revision_;
        notifyListeners();
      });
    }
    ~CountingListener() override { source_->removeListener(id_); }

   private:
    std::shared_ptr<T> source_;
    std::shared_ptr<std::uint64_t> revision_;
    base::Listenable::ListenerId id_{};
  };
};

}  // namespace ui
