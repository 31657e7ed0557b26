// Evaluating an index key per record: "dtos(date)+time+ticket" over records of
// the weighing table's shape, as the index builder does. Target: 5,000,000/s.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "xbase/expr.h"

namespace {

// A local field list with byte offsets. It stands alone from xb::FieldDef, so records are read
// without opening a table.
struct FieldDef {
  const char* name;
  char type;
  int len, dec, offset;
};

// The weighing table's record: deletion flag, then the fields in file order.
constexpr std::array<FieldDef, 14> kFields{{
    {"CARTYPE", 'C', 10, 0, 1},  {"COMPANY", 'C', 10, 0, 11}, {"PRODUCT", 'C', 10, 0, 21},
    {"SUBCON", 'C', 10, 0, 31},  {"REMARK1", 'C', 20, 0, 41}, {"REMARK2", 'C', 20, 0, 61},
    {"REMARK3", 'C', 20, 0, 81}, {"TICKET", 'C', 10, 0, 101}, {"DATE", 'D', 8, 0, 111},
    {"TIME", 'C', 8, 0, 119},    {"GROSS", 'N', 10, 3, 127},  {"TARE", 'N', 10, 3, 137},
    {"STAFF", 'C', 6, 0, 147},   {"PRINT", 'N', 2, 0, 153},
}};
// 155 is one deletion-flag byte plus the 154 bytes of the fields above.
constexpr int kRecLen = 155;

// A trivial context over one record buffer: slots are field numbers.
class RecordContext : public xb::EvalContext {
 public:
  // Must point at kRecLen bytes before each evaluation; the benchmarks set it per iteration.
  const char* rec = nullptr;

  // Accepts no alias or WDATA (case-insensitive). The slot is the position in kFields, found by a
  // linear search over 14 names; an unknown field gives -1.
  int fieldIndex(std::string_view alias, std::string_view field) override {
    if (!alias.empty() && !xb::iequals(alias, "WDATA")) return -1;
    for (size_t i = 0; i < kFields.size(); ++i)
      if (xb::iequals(field, kFields[i].name)) return int(i);
    return -1;
  }
  // Slots are expected to come from fieldIndex, which keeps them in 0..13.
  bool fieldAt(int slot, xb::Value& out) override {
    const FieldDef& f = kFields[size_t(slot)];
    std::string_view raw(rec + f.offset, size_t(f.len));
    switch (f.type) {
      case 'C': out.setText(raw); break;
      case 'D': out.setDate(xb::stod(raw)); break;
      default: out.setNumber(xb::readNumber(raw), f.len, f.dec); break;
    }
    return true;
  }
  bool getField(std::string_view alias, std::string_view field, xb::Value& out) override {
    int i = fieldIndex(alias, field);
    return i >= 0 && fieldAt(i, out);
  }
};

// Ticket i+1 is zero-padded to 10 digits. The date is 2026, month 1+i%12, day 1+i%28; for i=30
// that is 20260703, and every date is valid. GROSS is fixed and TARE is left blank.
std::vector<std::string> makeRecords(int n) {
  std::vector<std::string> recs;
  for (int i = 0; i < n; ++i) {
    std::string r(kRecLen, ' ');
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010d", i + 1);
    std::memcpy(&r[101], buf, 10);
    std::snprintf(buf, sizeof buf, "2026%02d%02d", 1 + i % 12, 1 + i % 28);
    std::memcpy(&r[111], buf, 8);
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", i % 24, i % 60, (i * 7) % 60);
    std::memcpy(&r[119], buf, 8);
    std::memcpy(&r[127], "    73.435", 10);
    recs.push_back(r);
  }
  return recs;
}

void BM_IndexKey(benchmark::State& state) {
  // Cycles through 1024 records via i & 1023, a power-of-two mask.
  auto recs = makeRecords(1024);
  RecordContext ctx;
  // Compiled once outside the loop, so only evaluation is timed.
  xb::ExprPtr key = xb::compile("dtos(date)+time+ticket");
  xb::Value out;
  size_t i = 0;
  for (auto _ : state) {
    ctx.rec = recs[i++ & 1023].data();
    // evalInto refills the same `out`, unlike eval() below.
    key->evalInto(ctx, out);
    benchmark::DoNotOptimize(out.str().data());
  }
  // Reports items per second, for comparison with the 5,000,000/s target.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexKey);

// The same through eval(), which returns a fresh value each time.
void BM_IndexKeyFreshValue(benchmark::State& state) {
  auto recs = makeRecords(1024);
  RecordContext ctx;
  xb::ExprPtr key = xb::compile("dtos(date)+time+ticket");
  size_t i = 0;
  for (auto _ : state) {
    ctx.rec = recs[i++ & 1023].data();
    xb::Value v = key->eval(ctx);
    benchmark::DoNotOptimize(v.str().data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexKeyFreshValue);

// A typical ticket line expression.
void BM_TicketLine(benchmark::State& state) {
  auto recs = makeRecords(1024);
  RecordContext ctx;
  // The WDATA-> prefix goes through fieldIndex's alias check on each field.
  xb::ExprPtr e = xb::compile("TRANSFORM(WDATA->GROSS - WDATA->TARE, '99,999.999')");
  xb::Value out;
  size_t i = 0;
  for (auto _ : state) {
    ctx.rec = recs[i++ & 1023].data();
    e->evalInto(ctx, out);
    benchmark::DoNotOptimize(out.str().data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TicketLine);

}  // namespace
