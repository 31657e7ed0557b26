#include "xbase/publics.h"

namespace xb {

namespace {

// The upper-case form of a name for a look-up. Expressions read variables at
// every evaluation, so names of usual length are changed on the stack, not in
// a new string.
template <typename Map, typename Fn>
auto lookUp(Map& vars, std::string_view name, Fn&& found) {
  char small[32];
  if (name.size() > sizeof small) return found(vars.find(upper(name)));
  for (size_t i = 0; i < name.size(); ++i) small[i] = upperChar(name[i]);
  return found(vars.find(std::string_view(small, name.size())));
}

}  // namespace

Value* Publics::find(std::string_view name) {
  return lookUp(vars_, name, [&](auto it) { return it == vars_.end() ? nullptr : &it->second; });
}

const Value* Publics::find(std::string_view name) const {
  return lookUp(vars_, name, [&](auto it) -> const Value* { return it == vars_.end() ? nullptr : &it->second; });
}

Value Publics::get(std::string_view name) const {
  const Value* v = find(name);
  return v ? *v : Value{};
}

void Publics::set(std::string_view name, Value v) {
  if (Value* p = find(name)) *p = std::move(v);
  else vars_.emplace(upper(name), std::move(v));
}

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
