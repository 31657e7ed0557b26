#include "xbase/value.h"

namespace xb {

namespace {

// Freeing an array frees its elements, and an element array whose last
// reference goes would be freed from inside that, one stack frame per level.
// Instead, an array whose last reference goes while another is being freed
// waits in a list that the outermost free works through.
struct Release {
  bool busy = false;
  std::vector<Array*> pending;
};
thread_local Release release;

struct ArrayDeleter {
  void operator()(Array* a) const {
    if (release.busy) {
      release.pending.push_back(a);
      return;
    }
    release.busy = true;
    delete a;
    while (!release.pending.empty()) {
      Array* next = release.pending.back();
      release.pending.pop_back();
      delete next;
    }
    release.pending.shrink_to_fit();
    release.busy = false;
  }
};

}  // namespace

ArrayPtr newArray(size_t n) { return ArrayPtr(new Array(n), ArrayDeleter{}); }
ArrayPtr newArray(size_t n, const Value& fill) { return ArrayPtr(new Array(n, fill), ArrayDeleter{}); }

char Value::typeLetter() const {
  switch (t_) {
    case Type::Text: return 'C';
    case Type::Number: return 'N';
    case Type::Date: return 'D';
    case Type::Logical: return 'L';
    case Type::Array: return 'A';
    default: return 'U';
  }
}

}  // namespace xb
