#include "xbase/publics.h"

namespace xb {

Value* Publics::find(std::string_view name) {
  auto it = vars_.find(upper(name));
  return it == vars_.end() ? nullptr : &it->second;
}

const Value* Publics::find(std::string_view name) const {
  auto it = vars_.find(upper(name));
  return it == vars_.end() ? nullptr : &it->second;
}

Value Publics::get(std::string_view name) const {
  const Value* v = find(name);
  return v ? *v : Value{};
}

void Publics::set(std::string_view name, Value v) { vars_[upper(name)] = std::move(v); }

void Publics::erase(std::string_view name) { vars_.erase(upper(name)); }

std::vector<std::string> Publics::names() const {
  std::vector<std::string> r;
  for (auto& [k, v] : vars_) r.push_back(k);
  return r;
}

Bytes Publics::text(std::string_view name) const {
  const Value* v = find(name);
  return v && v->isText() ? v->str() : Bytes{};
}

double Publics::number(std::string_view name) const {
  const Value* v = find(name);
  return v ? v->num() : 0.0;
}

Publics& publics() {
  static Publics p;
  return p;
}

}  // namespace xb
