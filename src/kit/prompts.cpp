/*
 * Sends every prompt through one process-wide Prompts pointer. prompts() returns the installed
 * one, or a fallback that answers as if each dialog were cancelled. setPrompts swaps the pointer
 * and returns the previous one. ScriptedPrompts uses that to install itself on construction and
 * restore its predecessor on destruction, so scripted instances must be destroyed in reverse order
 * of creation. Each ScriptedPrompts call first records what was asked, then takes the next queued
 * answer, and an empty queue gives the cancel result.
 */
#include "kit/prompts.h"

namespace kit {

namespace {
class CancelPrompts : public Prompts {
 public:
  bool get(const std::string&, const std::string&, xb::Value&, const std::string&) override {
    return false;
  }
  xb::Date date(xb::Date start, const std::string&) override { return start; }
  std::string getFile(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  FontDesc chooseFont(const FontDesc&) override { return {}; }
};
CancelPrompts gCancel;
Prompts* gInstalled = nullptr;
}  // namespace

Prompts& prompts() { return gInstalled ? *gInstalled : gCancel; }

Prompts* setPrompts(Prompts* p) {
  Prompts* prev = gInstalled;
  gInstalled = p;
  return prev;
}

ScriptedPrompts::ScriptedPrompts() { previous_ = setPrompts(this); }
ScriptedPrompts::~ScriptedPrompts() { setPrompts(previous_); }

bool ScriptedPrompts::get(const std::string& title, const std::string& prompt, xb::Value& value,
                          const std::string& picture) {
  asked_.push_back({'G', title, prompt, picture, {}, {}, value, {}});
  if (gets_.empty()) return false;
  auto a = std::move(gets_.front());
  gets_.pop_front();
  // An empty queue and a queued nullopt both mean Cancel, and in both cases the caller's value is
  // left untouched.
  if (!a) return false;
  value = *a;
  return true;
}

xb::Date ScriptedPrompts::date(xb::Date start, const std::string& title) {
  asked_.push_back({'D', title, {}, {}, {}, {}, xb::Value::date(start), {}});
  if (dates_.empty()) return start;
  auto a = dates_.front();
  dates_.pop_front();
  // A queued nullopt answers like a closed calendar, with the start date.
  return a ? *a : start;
}

std::string ScriptedPrompts::getFile(const std::string& filter, const std::string& title,
                                     const std::string& startDir) {
  asked_.push_back({'F', title, {}, {}, filter, startDir, {}, {}});
  if (files_.empty()) return {};
  std::string a = std::move(files_.front());
  files_.pop_front();
  return a;
}

FontDesc ScriptedPrompts::chooseFont(const FontDesc& initial) {
  asked_.push_back({'C', {}, {}, {}, {}, {}, {}, initial});
  if (fonts_.empty()) return {};
  FontDesc a = std::move(fonts_.front());
  fonts_.pop_front();
  return a;
}

}  // namespace kit
