// An app library that lacks the entry point.
extern "C" int baltrune_not_an_entry() {
  return 0;
}
