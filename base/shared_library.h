// A system library opened with its first use instead of being linked: a linked library, and all it
// links in turn, is loaded and set up at every start of the program, used or not.
//
//   struct Api { decltype(&zlibVersion) version; };
//   static const Api api = [] {
//     base::SharedLibrary lib("compression", {"libz.so.1"});
//     Api a;
//     lib.bind(a.version, "zlibVersion");
//     return a;
//   }();
//
// The library stays loaded for the rest of the process (its functions are kept in tables like the
// one above). A library that cannot be opened, or lacks a function, throws LibraryUnavailable with
// a message naming the facility, the library and the loader's reason; the next attempt opens it
// afresh, so a static table initialised this way is retried on every use until it loads.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace base {

class LibraryUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SharedLibrary {
 public:
  // Opens the first of the names that loads (its symbols global, for the libraries it opens
  // itself). what: the facility in words, for the message ("text recognition").
  SharedLibrary(std::string what, std::initializer_list<const char*> names);

  // The function named, into fn (a pointer to a function).
  template <typename Fn>
  void bind(Fn& fn, const char* name) {
    static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>);
    fn = reinterpret_cast<Fn>(symbol(name));
  }

  // The file name the library was opened by.
  const std::string& name() const { return name_; }

 private:
  void* symbol(const char* name) const;

  std::string what_;
  std::string name_;
  void* handle_ = nullptr;
};

}  // namespace base
