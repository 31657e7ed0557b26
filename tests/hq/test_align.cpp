// Which site record is which head-office row, across corrections, marks,
// packs, range deletes and appends.
#include <gtest/gtest.h>

#include <algorithm>

#include "hq/align.h"

namespace {

using hq::Entry;

// A table as a string of letters: each letter one record's contents, upper
// case marked; '_' an append never committed.
struct Table {
  std::vector<Entry> entries;
  std::vector<bool> present;
};
Table table(const std::string& s) {
  Table t;
  for (char c : s) {
    t.present.push_back(c != '_');
    t.entries.push_back({0, uint64_t(std::tolower(c)) * 1000 + (std::isupper(c) ? 1 : 0), bool(std::isupper(c))});
  }
  return t;
}

// Runs one sync of `before` (ids 1.. in order) to `after`; returns the ids by
// record of `after` as letters ('1'..) and the removed ids.
std::pair<std::string, std::string> sync(const std::string& before, const std::string& after) {
  Table b = table(before);
  uint64_t next = 1;
  b.entries = hq::align({}, b.entries, b.present, next).entries;
  const Table a = table(after);
  const hq::Alignment r = hq::align(b.entries, a.entries, a.present, next);
  std::string ids, removed;
  for (const Entry& e : r.entries) ids += e.id ? char('0' + e.id) : '.';
  for (uint64_t id : r.removed) removed += char('0' + id);
  return {ids, removed};
}

TEST(Align, FollowsEachRecordThroughTheSiteChanges) {
  const struct {
    const char* before;
    const char* after;
    const char* ids;
    const char* removed;
  } cases[] = {
      {"abcd", "abcd", "1234", ""},       // nothing changed
      {"abcd", "abxd", "1234", ""},       // corrected in place
      {"abcd", "aBcd", "1234", ""},       // marked
      {"aBcd", "abcd", "1234", ""},       // unmarked
      {"abcd", "abcdef", "123456", ""},   // appended
      {"aBcDe", "ace", "135", "24"},      // packed
      {"aBcde", "axde", "1345", "2"},     // packed, and the record after the packed one corrected
      {"aBcDef", "axef", "1356", "24"},   // packed, a correction between two packed ones
      {"abcdef", "abf", "126", "345"},    // a range deleted
      {"abc", "ab", "12", "3"},           // the last removed
      {"abc", "ab_c", "12.3", ""},        // an append never committed takes no part
      {"ab_c", "abdc", "1243", ""},       // ... and counts as new once committed
      {"aBc", "ac d", "13 4", "2"},       // packed, then a new weighing
  };
  for (const auto& c : cases) {
    std::string after = c.after;
    std::string ids = c.ids;
    // ' ' in a case is only for reading: no such record.
    std::erase(after, ' ');
    std::erase(ids, ' ');
    const auto [got, removed] = sync(c.before, after);
    EXPECT_EQ(got, ids) << c.before << " -> " << c.after;
    EXPECT_EQ(removed, c.removed) << c.before << " -> " << c.after;
  }
}

// The same sync through the stored blocks, `block` records each: the ids by
// record (those of unchanged blocks read from the old list) and the removed.
std::pair<std::string, std::string> syncByBlocks(const std::string& before, const std::string& after, uint32_t block,
                                                 size_t* loaded = nullptr) {
  Table b = table(before);
  uint64_t next = 1;
  b.entries = hq::align({}, b.entries, b.present, next).entries;
  std::vector<uint64_t> digests;
  for (size_t i = 0; i < b.entries.size(); i += block)
    digests.push_back(hq::blockDigest(b.entries.data() + i, std::min<size_t>(block, b.entries.size() - i)));
  if (loaded) *loaded = 0;
  auto load = [&](const std::vector<uint32_t>& blocks) {
    std::vector<Entry> out;
    for (uint32_t k : blocks) {
      for (size_t i = size_t(k) * block; i < std::min<size_t>(b.entries.size(), (k + 1) * size_t(block)); ++i)
        out.push_back(b.entries[i]);
      if (loaded) ++*loaded;
    }
    return out;
  };
  const Table a = table(after);
  const hq::BlockAlignment r = hq::alignBlocks(digests, load, a.entries, a.present, next, block);
  std::string ids, removed;
  for (size_t i = 0; i < r.entries.size(); ++i) {
    const bool written = std::find(r.write.begin(), r.write.end(), uint32_t(i / block)) != r.write.end();
    const uint64_t id = written ? r.entries[i].id : b.entries[i].id;
    ids += id ? char('0' + id) : '.';
  }
  for (uint64_t id : r.removed) removed += char('0' + id);
  EXPECT_EQ(r.digests.size(), (a.entries.size() + block - 1) / block);
  return {ids, removed};
}

TEST(Align, BlocksGiveTheSameIdentitiesAndReadOnlyWhatChanged) {
  const char* cases[][2] = {
      {"abcd", "abcd"},          {"abcd", "abxd"},         {"abcd", "aBcd"},         {"aBcd", "abcd"},
      {"abcd", "abcdef"},        {"aBcDe", "ace"},         {"aBcde", "axde"},        {"aBcDef", "axef"},
      {"abcdef", "abf"},         {"abc", "ab"},            {"abc", "ab_c"},          {"ab_c", "abdc"},
      {"aBc", "acd"},            {"abcdefghij", "xbcdefghiy"},                       {"abcdefghij", "abcdEfghij"},
      {"abcdefghij", "abcdfghij"}, {"abCdefghij", "abdefghijk"},                   {"abcdefghij", ""},
      {"", "abc"},               {"abcdefghij", "abcdefghijklm"},                    {"abcdefghij", "abcxefghiJk"},
  };
  for (const auto& c : cases)
    for (uint32_t block : {1u, 2u, 3u, 4u, 64u}) {
      const auto whole = sync(c[0], c[1]);
      // Removed identities may come in another order when blocks are lined up apart.
      auto got = syncByBlocks(c[0], c[1], block);
      std::sort(got.second.begin(), got.second.end());
      std::string removed = whole.second;
      std::sort(removed.begin(), removed.end());
      EXPECT_EQ(got.first, whole.first) << c[0] << " -> " << c[1] << " by " << block;
      EXPECT_EQ(got.second, removed) << c[0] << " -> " << c[1] << " by " << block;
    }
  // Nothing changed: no block read. Corrections in the first and the last
  // block of five: those two alone. An append: the last block alone.
  size_t loaded = 0;
  syncByBlocks("abcdefghij", "abcdefghij", 2, &loaded);
  EXPECT_EQ(loaded, 0u);
  EXPECT_EQ(syncByBlocks("abcdefghij", "xbcdefghiY", 2, &loaded).first, "123456789:");
  EXPECT_EQ(loaded, 2u);
  EXPECT_EQ(syncByBlocks("abcdefghi", "abcdefghijk", 2, &loaded).first, "123456789:;");
  EXPECT_EQ(loaded, 1u);
}

TEST(Align, StoredListRoundTrips) {
  const std::vector<Entry> e = {{1, 0x0102030405060708ULL, false}, {0, 0, false}, {0xFFFFFFFFFFULL, ~0ULL, true}};
  EXPECT_EQ(hq::unpackEntries(hq::packEntries(e)), e);
  EXPECT_NE(hq::recordHash("abc", 3), hq::recordHash("abd", 3));
  EXPECT_NE(hq::recordHash("", 0), hq::recordHash(" ", 1));
}

}  // namespace
