#include "xbase/value.h"

namespace xb {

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
