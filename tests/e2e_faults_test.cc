// Whole runs of glyforge against failing writes, hostile directories,
// damaged and truncated files. A run that cannot finish says why, exits
// with status 1 and never reports success; the output it leaves is one that
// a later run accepts and extends, and every other file is left as it was.
//
// The fixed-size buffers of a run, and what decides how much goes in:
//   s_font, 512 bytes       glyph size and bitmap size fields of a pattern
//                           input (the bitmap of 30 bytes of a CMEX file of
//                           size 16 read behind the zero framing row)
//   t_font, 512 bytes       glyph size answer for a new output; glyph size and
//                           bitmap size fields of an existing output
//   index, 4000 entries     count field of an existing output, and appends
//   file names, 4096 bytes  length of the answer at either name prompt
//   head, 256 bytes         length of the output file and of the input file
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace {

using test::bytes;
using test::get16;
using test::get32;
using test::put16;
using test::put32;

// ---- Texts ----

constexpr char convert_ok[] = "Convert OK!\n";
constexpr char sorting[] = "Wait....Sorting fonts.\n";
constexpr char question[] = "Continue(Y/N)?:";
constexpr char start_prompt[] = "Start code:";
constexpr char damaged[] = "Output file is damaged. Can't continue.\n";
constexpr char foreign[] =
    "Output file holds codes outside the user-defined areas. Can't continue.\n";
constexpr char not_pattern[] = "Output file is not CMEX or CWIN format. Can't continue.\n";
constexpr char size_error[] = "Input Font Size Error!\n";
constexpr char full[] = "Output file is full (3999 fonts). Conversion stopped.\n";
constexpr char too_long[] = "File name too long.\n";
constexpr char out_of_range[] = "Out of range.\n";

std::string write_error(const std::string& f) { return "Can't write output file " + f + ".\n"; }
std::string cannot_update(const std::string& f) {
  return "Can't open output file " + f + " for update.\n";
}
std::string cannot_create(const std::string& f) { return "Can't create output file " + f + ".\n"; }
std::string sort_error(const std::string& f) {
  return "Can't sort output file " + f + ". It is left complete but unsorted.\n";
}

bool has(const std::string& output, const std::string& text) {
  return output.find(text) != std::string::npos;
}

// ---- Bytes and pattern files ----

constexpr std::size_t head_bytes = 256;

using test::slice;

bytes cat(bytes a, const bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bytes complement(bytes b) {
  for (auto& x : b) x = static_cast<std::uint8_t>(~x);
  return b;
}

std::uint32_t count_of(const bytes& f) { return get32(f, 12); }
using test::prefix;
using test::record_at;
using test::record_of;
using test::with_counts;

bytes record(const bytes& f, std::size_t i) { return slice(f, record_at(f, i), record_of(f)); }

std::vector<std::uint16_t> codes_of(const bytes& f) {
  std::vector<std::uint16_t> c;
  for (std::uint32_t i = 0; i < count_of(f); ++i) c.push_back(get16(f, record_at(f, i) + 2));
  return c;
}

// A file that a reader can trust: both count fields agree and every
// counted record lies inside the file.
testing::AssertionResult consistent(const bytes& f) {
  if (f.size() < head_bytes) return testing::AssertionFailure() << "shorter than its head";
  if (get32(f, 12) != get32(f, 82))
    return testing::AssertionFailure() << "counts " << get32(f, 12) << " and " << get32(f, 82);
  if (record_at(f, count_of(f)) > f.size())
    return testing::AssertionFailure()
           << count_of(f) << " records do not fit " << f.size() << " bytes";
  return testing::AssertionSuccess();
}

// Equal bytes; otherwise the sizes and the first offset that differs.
testing::AssertionResult same(const bytes& got, const bytes& want) {
  if (got == want) return testing::AssertionSuccess();
  const auto at =
      std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
  return testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                     << " were expected, first difference at offset " << at;
}

// Head and counted records, the records put into ascending order of code.
bytes in_code_order(const bytes& f) {
  std::vector<bytes> r;
  for (std::uint32_t i = 0; i < count_of(f); ++i) r.push_back(record(f, i));
  std::stable_sort(r.begin(), r.end(),
                   [](const bytes& a, const bytes& b) { return get16(a, 2) < get16(b, 2); });
  bytes out = slice(f, 0, head_bytes);
  for (const auto& x : r) out = cat(out, x);
  return out;
}

// Records i and j change places: a file whose records are out of code order.
bytes swapped(bytes f, std::size_t i, std::size_t j) {
  const bytes a = record(f, i), b = record(f, j);
  std::copy(b.begin(), b.end(), f.begin() + static_cast<std::ptrdiff_t>(record_at(f, i)));
  std::copy(a.begin(), a.end(), f.begin() + static_cast<std::ptrdiff_t>(record_at(f, j)));
  return f;
}

// ---- Glyphs ----

const bytes& eten24() {
  static const bytes b = test::test_data("eten24_common.raw");
  return b;
}
const bytes& eten15() {
  static const bytes b = test::test_data("eten15_common.raw");
  return b;
}
bytes glyphs24(std::size_t first, std::size_t n) { return slice(eten24(), first * 72, n * 72); }
bytes glyphs15(std::size_t first, std::size_t n) { return slice(eten15(), first * 30, n * 30); }

// The record that a raw 24x24 glyph becomes in a CWIN file of size 24:
// the same pixels in the opposite polarity.
bytes cwin24_record(const bytes& glyph, std::uint16_t code) {
  return slice(test::pattern_file().records({{code, complement(glyph)}}).build(), head_bytes, 76);
}

// ETen code of a code of the first lead byte of area 1 (FA40 to FA7E).
std::uint16_t eten_fa(std::uint16_t code) {
  return static_cast<std::uint16_t>(0xE000 + code - 0xFA40);
}

// A CMEX file as one without the ETen marker holds it: nothing at 198 to
// 221 and Big5 codes in its heads.
bytes without_marker(bytes f) {
  std::fill(f.begin() + 198, f.begin() + 222, std::uint8_t{0});
  for (std::uint32_t i = 0; i < count_of(f); ++i) {
    const std::size_t at = record_at(f, i) + 2;
    put16(f, at, static_cast<std::uint16_t>(0xFA40 + get16(f, at) - 0xE000));
  }
  return f;
}

bool has_marker(const bytes& f) { return f.at(198) == 0x9A && f.at(199) == 0xAC; }

// ---- Runs ----

std::string lines(std::initializer_list<std::string> answers) {
  std::string s;
  for (const auto& a : answers) s += a + "\n";
  return s;
}

test::run_result run(const std::string& cwd, const std::string& answers,
                     std::vector<std::string> args = {}, long long limit = -1,
                     bool unprivileged = false) {
  test::run_options o;
  o.cwd = cwd;
  o.input = answers;
  o.args = std::move(args);
  o.file_size_limit = limit;
  o.unprivileged = unprivileged;
  return test::run_glyforge(o);
}

// A new pattern file of the given size, made by a run of glyforge from raw
// glyphs numbered from start: the file that the runs under faults are held
// against.
bytes make_pattern(const std::vector<std::string>& args, int size, const bytes& raw,
                   const std::string& start = "FA40") {
  test::temp_dir d;
  test::write_file(d.file("in.raw"), raw);
  auto r = run(d.path, lines({"out.ptn", std::to_string(size), "in.raw", start}), args);
  if (r.status != 0) throw std::runtime_error("run making a pattern file failed:\n" + r.output);
  return test::read_file(d.file("out.ptn"));
}

// Answers that extend out.ptn from the raw file in.raw.
std::string extend(const std::string& start, const std::string& name = "out.ptn") {
  return lines({name, "y", "in.raw", start});
}

// Runs fn(worker, i) for i below n on a few threads; the runs of the binary
// are most of a test's time, and they do not depend on one another.
void parallel_for(std::size_t n, const std::function<void(unsigned, std::size_t)>& fn,
                  unsigned workers) {
  std::atomic<std::size_t> next{0};
  std::vector<std::string> errors(workers);
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&, w] {
      try {
        for (std::size_t i; (i = next++) < n;) fn(w, i);
      } catch (const std::exception& e) {
        errors[w] = e.what();
        next = n;
      }
    });
  for (auto& t : pool) t.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
}

unsigned worker_count() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

// ---- Directories ----

using test::listing;
using test::snapshot;
using test::without;

// Equal listings; otherwise the names that differ.
testing::AssertionResult same(const listing& got, const listing& want) {
  if (got == want) return testing::AssertionSuccess();
  auto failure = testing::AssertionFailure() << "entries that differ:";
  for (const auto& [name, what] : got)
    if (!want.count(name) || want.at(name) != what) failure << " " << name;
  for (const auto& [name, what] : want)
    if (!got.count(name)) failure << " " << name << " (gone)";
  return failure;
}

// Names in dir that a rewrite's temporary file would carry.
std::vector<std::string> temp_names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.rfind("glyforge.tmp", 0) == 0) names.push_back(n);
  }
  return names;
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat " + path);
  return st.st_mode & 07777;
}

// A file or directory that a run as nobody must own.
void give_to_nobody(const std::string& path) {
  if (test::is_root() && chown(path.c_str(), 65534, 65534) != 0)
    throw std::runtime_error("chown " + path);
}

// =====================================================================
// Writes that fail part-way, with a file size limit on the run
// =====================================================================

// A new output whose head cannot be written is removed; one cut inside a
// record counts the records before it, and a later run completes it.
TEST(WriteFailure, NewOutputCutPartWay) {
  SKIP_ON_WINDOWS("RLIMIT_FSIZE");
  struct cut {
    const char* what;
    std::vector<std::string> args;
    int size;
    std::size_t glyphs;
    long long limit;
  };
  // Appends reach the file in blocks of many records; 1000 records of 76
  // bytes take two blocks, so a limit can stop the run inside the first
  // block's write or inside the last one, made as the run finishes.
  const cut cuts[] = {
      {"CWIN, nothing of the head", {}, 24, 10, 0},
      {"CWIN, part of the head", {}, 24, 10, 100},
      {"CWIN, all of the head but its last byte", {}, 24, 10, 255},
      {"CWIN, the head and no record", {}, 24, 10, 256},
      {"CWIN, inside the first record", {}, 24, 10, 256 + 40},
      {"CWIN, up to the fourth record", {}, 24, 10, 256 + 3 * 76},
      {"CWIN, the fourth record's first byte", {}, 24, 10, 256 + 3 * 76 + 1},
      {"CWIN, all of the fourth record but its last byte", {}, 24, 10, 256 + 4 * 76 - 1},
      {"CWIN, 1000 records, inside the 301st", {}, 24, 1000, 256 + 300 * 76 + 5},
      {"CWIN, 1000 records, inside the 901st", {}, 24, 1000, 256 + 900 * 76 + 5},
      {"CMEX 16, part of the head", {"/c"}, 16, 10, 128},
      {"CMEX 16, inside the third record", {"/c"}, 16, 10, 256 + 2 * 34 + 17},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.what);
    bytes raw;
    while (raw.size() < c.glyphs * 72) raw = cat(raw, eten24());
    raw = c.size == 16 ? glyphs15(0, c.glyphs) : slice(raw, 0, c.glyphs * 72);
    const std::string start = c.glyphs > 700 ? "A140" : "FA40";  // codes that only rise
    const bytes ref = make_pattern(c.args, c.size, raw, start);
    test::temp_dir d;
    test::write_file(d.file("in.raw"), raw);
    const listing before = snapshot(d.path);
    const std::string answers = lines({"out.ptn", std::to_string(c.size), "in.raw", start});

    auto r = run(d.path, answers, c.args, c.limit);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(has(r.output, write_error("out.ptn"))) << r.output;
    EXPECT_FALSE(has(r.output, convert_ok));
    EXPECT_TRUE(same(without(snapshot(d.path), "out.ptn"), before));
    // A new file that the failed run leaves without a whole record is gone.
    const auto whole = c.limit < static_cast<long long>(head_bytes) ? 0u
        : static_cast<std::uint32_t>((c.limit - 256) / static_cast<long long>(record_of(ref)));
    if (whole == 0) {
      EXPECT_FALSE(test::file_exists(d.file("out.ptn")));
      continue;
    }
    const bytes f = test::read_file(d.file("out.ptn"));
    EXPECT_TRUE(consistent(f));
    EXPECT_EQ(count_of(f), whole);
    EXPECT_TRUE(same(slice(f, 0, std::min(f.size(), record_at(ref, whole))), prefix(ref, whole)));
    EXPECT_LT(f.size(), record_at(ref, whole + 1));

    auto later = run(d.path, extend(start), c.args);
    EXPECT_EQ(later.status, 0) << later.output;
    EXPECT_TRUE(has(later.output, convert_ok));
    EXPECT_TRUE(same(test::read_file(d.file("out.ptn")), ref));
  }
}

// An existing output: the run writes five records over and appends fifteen.
// Every byte below the limit is the uninterrupted run's, every byte above
// it the old file's; the counts take only whole records.
TEST(WriteFailure, ExistingOutputCutPartWay) {
  SKIP_ON_WINDOWS("RLIMIT_FSIZE");
  struct kind {
    const char* what;
    std::vector<std::string> args;
    int size;
    std::size_t glyph;
  };
  const kind kinds[] = {{"CWIN 24", {}, 24, 72}, {"CMEX 16", {"/c"}, 16, 30}};
  for (const auto& k : kinds) {
    const auto glyphs = [&](std::size_t first, std::size_t n) {
      return k.size == 16 ? glyphs15(first, n) : glyphs24(first, n);
    };
    const bytes base = make_pattern(k.args, k.size, glyphs(0, 10));
    const std::size_t rec = record_of(base), old_end = record_at(base, 10);
    const bytes input = glyphs(100, 20);  // FA45 to FA58: over records 5 to 9, then appended
    bytes ref;
    {
      test::temp_dir d;
      test::write_file(d.file("out.ptn"), base);
      test::write_file(d.file("in.raw"), input);
      auto r = run(d.path, extend("FA45"));
      ASSERT_EQ(r.status, 0) << r.output;
      ref = test::read_file(d.file("out.ptn"));
      ASSERT_EQ(count_of(ref), 25u);
    }
    const long long limits[] = {
        static_cast<long long>(record_at(base, 7) + 10),      // inside the third written over
        static_cast<long long>(old_end),                      // at the old end
        static_cast<long long>(old_end + 4 * rec + rec / 2),  // inside the fifth appended
        static_cast<long long>(old_end + 15 * rec - 1),       // all but the last byte
    };
    for (long long limit : limits) {
      SCOPED_TRACE(std::string(k.what) + ", limit " + std::to_string(limit));
      test::temp_dir d;
      test::write_file(d.file("out.ptn"), base);
      test::write_file(d.file("in.raw"), input);
      const listing before = snapshot(d.path);

      auto r = run(d.path, extend("FA45"), k.args, limit);
      EXPECT_EQ(r.status, 1) << r.output;
      EXPECT_TRUE(has(r.output, write_error("out.ptn"))) << r.output;
      EXPECT_FALSE(has(r.output, convert_ok));
      EXPECT_TRUE(same(without(snapshot(d.path), "out.ptn"), without(before, "out.ptn")));

      const bytes f = test::read_file(d.file("out.ptn"));
      const auto appended = static_cast<std::uint32_t>(
          limit > static_cast<long long>(old_end)
              ? (limit - static_cast<long long>(old_end)) / static_cast<long long>(rec)
              : 0);
      const std::uint32_t whole = 10 + appended;
      EXPECT_TRUE(consistent(f));
      EXPECT_EQ(count_of(f), whole);
      EXPECT_GE(f.size(), base.size());
      EXPECT_LT(f.size(), record_at(base, whole + 1));
      bytes expected = slice(with_counts(ref, whole), 0, head_bytes);
      for (std::size_t p = head_bytes; p < record_at(base, whole); ++p)
        expected.push_back(static_cast<long long>(p) < limit ? ref[p] : base[p]);
      EXPECT_TRUE(same(slice(f, 0, std::min(f.size(), expected.size())), expected));

      auto later = run(d.path, extend("FA45"), k.args);
      EXPECT_EQ(later.status, 0) << later.output;
      EXPECT_TRUE(same(test::read_file(d.file("out.ptn")), ref));
    }
  }
}

// A CMEX file without the ETen marker holds Big5 codes; the run turns every
// head into its ETen code and then writes the marker. When the disk stops
// that part-way, the file must still hold one kind of code, the kind its
// marker says, so that a later run can take it up.
TEST(WriteFailure, MarkerlessCmexKeepsOneKindOfCode) {
  SKIP_ON_WINDOWS("RLIMIT_FSIZE");
  const bytes base = without_marker(make_pattern({"/c"}, 24, glyphs24(0, 10)));
  test::temp_dir d;
  test::write_file(d.file("out.ptn"), base);
  test::write_file(d.file("in.raw"), glyphs24(200, 1));  // FA40, over the first record
  auto r = run(d.path, extend("FA40"), {}, static_cast<long long>(record_at(base, 5) + 1));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(has(r.output, write_error("out.ptn"))) << r.output;
  EXPECT_FALSE(has(r.output, convert_ok));

  const bytes f = test::read_file(d.file("out.ptn"));
  ASSERT_TRUE(consistent(f));
  ASSERT_EQ(count_of(f), 10u);
  std::vector<std::uint16_t> big5, eten;
  for (std::uint16_t c = 0xFA40; c < 0xFA4A; ++c) {
    big5.push_back(c);
    eten.push_back(eten_fa(c));
  }
  EXPECT_EQ(codes_of(f), has_marker(f) ? eten : big5) << "marker " << has_marker(f);

  test::write_file(d.file("in.raw"), glyphs24(201, 1));  // FA4A, appended
  auto later = run(d.path, extend("FA4A"));
  EXPECT_EQ(later.status, 0) << later.output;
  EXPECT_TRUE(has(later.output, convert_ok));
  const bytes g = test::read_file(d.file("out.ptn"));
  eten.push_back(eten_fa(0xFA4A));
  EXPECT_TRUE(has_marker(g));
  EXPECT_EQ(codes_of(g), eten);
}

// The rewrite into code order needs a temporary file as big as the output.
// A run that only writes over the first record of an out-of-order file
// writes nothing of the output above 332, so a limit from there up to one
// byte below the file's size fails the rewrite alone.
TEST(WriteFailure, RewriteCutLeavesOutputAsFinished) {
  SKIP_ON_WINDOWS("RLIMIT_FSIZE");
  // FA49, FA41 to FA48, FA40.
  const bytes base = swapped(make_pattern({}, 24, glyphs24(0, 10)), 0, 9);
  bytes finished = base;
  const bytes over = cwin24_record(glyphs24(200, 1), 0xFA49);
  std::copy(over.begin(), over.end(), finished.begin() + head_bytes);
  const bytes sorted = in_code_order(finished);

  struct cut {
    long long limit;
    bool fits;
  };
  const long long size = static_cast<long long>(base.size());
  const cut cuts[] = {{332, false}, {700, false}, {size - 1, false}, {size, true}};
  for (const auto& c : cuts) {
    SCOPED_TRACE("limit " + std::to_string(c.limit));
    test::temp_dir d;
    test::write_file(d.file("out.ptn"), base);
    test::write_file(d.file("in.raw"), glyphs24(200, 1));
    const listing before = snapshot(d.path);

    auto r = run(d.path, extend("FA49"), {}, c.limit);
    EXPECT_TRUE(has(r.output, sorting)) << r.output;
    EXPECT_TRUE(temp_names(d.path).empty());
    EXPECT_TRUE(same(without(snapshot(d.path), "out.ptn"), without(before, "out.ptn")));
    if (c.fits) {
      EXPECT_EQ(r.status, 0) << r.output;
      EXPECT_TRUE(has(r.output, convert_ok));
      EXPECT_TRUE(same(test::read_file(d.file("out.ptn")), sorted));
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(has(r.output, sort_error("out.ptn"))) << r.output;
    EXPECT_FALSE(has(r.output, convert_ok));
    EXPECT_TRUE(same(test::read_file(d.file("out.ptn")), finished));

    test::write_file(d.file("in.raw"), glyphs24(201, 1));
    auto later = run(d.path, extend("FA4A"));
    EXPECT_EQ(later.status, 0) << later.output;
    EXPECT_TRUE(has(later.output, convert_ok));
    EXPECT_TRUE(same(
        test::read_file(d.file("out.ptn")),
        in_code_order(with_counts(cat(finished, cwin24_record(glyphs24(201, 1), 0xFA4A)), 11))));
    EXPECT_TRUE(temp_names(d.path).empty());
  }
}

// =====================================================================
// Permissions, for a run as nobody
// =====================================================================

TEST(Permissions, OutputOrDirectoryNotWritable) {
  SKIP_ON_WINDOWS("a run as another user");
  enum class after { unchanged, absent, finished };
  struct row {
    const char* what;
    const char* name;  // answered at the output prompt
    bool exists;
    mode_t mode;        // of the output
    bool out_of_order;  // so that the run must rewrite it
    int status;
    std::string message;
    after file;
  };
  const row rows[] = {
      {"read-only output", "out.ptn", true, 0444, true, 1, cannot_update("out.ptn"),
       after::unchanged},
      {"unreadable output", "out.ptn", true, 0000, false, 1, cannot_update("out.ptn"),
       after::unchanged},
      {"new output in a read-only directory", "ro/out.ptn", false, 0, false, 1,
       cannot_create("ro/out.ptn"), after::absent},
      {"in-order output in a read-only directory", "ro/out.ptn", true, 0644, false, 0, convert_ok,
       after::finished},
      {"out-of-order output in a read-only directory", "ro/out.ptn", true, 0644, true, 1,
       sort_error("ro/out.ptn"), after::finished},
  };
  const bytes in_order = make_pattern({}, 24, glyphs24(0, 10));
  const bytes appended = cwin24_record(glyphs24(201, 1), 0xFA4A);
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    test::temp_dir d;
    ASSERT_EQ(mkdir(d.file("ro").c_str(), 0755), 0);
    test::write_file(d.file("in.raw"), glyphs24(201, 1));
    chmod(d.file("in.raw").c_str(), 0644);
    const bytes base = w.out_of_order ? swapped(in_order, 0, 9) : in_order;
    const std::string out = d.file(w.name);
    if (w.exists) {
      test::write_file(out, base);
      give_to_nobody(out);
      ASSERT_EQ(chmod(out.c_str(), w.mode), 0);
    }
    ASSERT_EQ(chmod(d.file("ro").c_str(), 0555), 0);
    const listing before = snapshot(d.path);

    auto r = run(d.path, lines({w.name, w.exists ? "y" : "24", "in.raw", "FA4A"}), {}, -1, true);
    EXPECT_EQ(r.status, w.status) << r.output;
    EXPECT_TRUE(has(r.output, w.message)) << r.output;
    EXPECT_EQ(has(r.output, convert_ok), w.status == 0);
    EXPECT_TRUE(temp_names(d.file("ro")).empty());
    EXPECT_TRUE(same(without(snapshot(d.path), w.name), without(before, w.name)));
    switch (w.file) {
      case after::unchanged:
        EXPECT_TRUE(same(snapshot(d.path), before));
        break;
      case after::absent:
        EXPECT_FALSE(test::file_exists(out));
        break;
      case after::finished: {
        const bytes f = test::read_file(out);
        EXPECT_TRUE(consistent(f));
        EXPECT_TRUE(same(f, with_counts(cat(base, appended), 11)));
        EXPECT_EQ(mode_of(out), w.mode);
        break;
      }
    }
  }
}

// =====================================================================
// Names planted where the rewrite makes its temporary file
// =====================================================================

TEST(HostileDirectory, PlantedTempNamesAreLeftAlone) {
  SKIP_ON_WINDOWS("symbolic links and FIFOs");
  struct row {
    const char* what;
    const char* name;  // of the output
    std::function<void(const test::temp_dir&)> plant;
  };
  const auto file = [](const std::string& path, const char* text) {
    test::write_file(path, test::to_bytes(text));
  };
  const auto link = [](const char* target, const std::string& path) {
    if (symlink(target, path.c_str()) != 0) throw std::runtime_error("symlink " + path);
  };
  const row rows[] = {
      {"a file named glyforge.tmp", "out.ptn",
       [&](const test::temp_dir& d) { file(d.file("glyforge.tmp"), "planted"); }},
      {"a link named glyforge.tmp to a file", "out.ptn",
       [&](const test::temp_dir& d) {
         file(d.file("victim"), "victim");
         link("victim", d.file("glyforge.tmp"));
       }},
      {"a dangling link named glyforge.tmp", "out.ptn",
       [&](const test::temp_dir& d) { link("victim", d.file("glyforge.tmp")); }},
      {"a link named glyforge.tmp to the output", "out.ptn",
       [&](const test::temp_dir& d) { link("out.ptn", d.file("glyforge.tmp")); }},
      {"glyforge.tmp in the current and the output's directory", "sub/out.ptn",
       [&](const test::temp_dir& d) {
         file(d.file("glyforge.tmp"), "planted here");
         link("../victim", d.file("sub/glyforge.tmp"));
       }},
      {"an output named glyforge.tmp", "glyforge.tmp", [](const test::temp_dir&) {}},
  };
  const bytes base = swapped(make_pattern({}, 24, glyphs24(0, 10)), 0, 9);
  const bytes sorted =
      in_code_order(with_counts(cat(base, cwin24_record(glyphs24(201, 1), 0xFA4A)), 11));
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    test::temp_dir d;
    ASSERT_EQ(mkdir(d.file("sub").c_str(), 0755), 0);
    test::write_file(d.file(w.name), base);
    ASSERT_EQ(chmod(d.file(w.name).c_str(), 0640), 0);
    test::write_file(d.file("in.raw"), glyphs24(201, 1));
    w.plant(d);
    const listing before = snapshot(d.path);

    auto r = run(d.path, extend("FA4A", w.name));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r.output, sorting));
    EXPECT_TRUE(has(r.output, convert_ok));
    EXPECT_TRUE(same(test::read_file(d.file(w.name)), sorted));
    EXPECT_EQ(mode_of(d.file(w.name)), 0640u);
    EXPECT_TRUE(same(without(snapshot(d.path), w.name), without(before, w.name)));
  }
}

// A name that the user gives for a file but that names a directory.
TEST(HostileDirectory, NamesOfDirectories) {
  struct row {
    const char* what;
    std::string answers;
    std::string message;
  };
  const row rows[] = {
      {"output", lines({"dir", "in.raw", "FA40"}), cannot_update("dir")},
      {"input", lines({"out.ptn", "24", "dir", "FA40"}), "Can't read input file dir.\n"},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    test::temp_dir d;
    ASSERT_EQ(mkdir(d.file("dir").c_str(), 0755), 0);
    test::write_file(d.file("in.raw"), glyphs24(0, 2));
    const listing before = snapshot(d.path);
    auto r = run(d.path, w.answers);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(has(r.output, w.message)) << r.output;
    EXPECT_FALSE(has(r.output, convert_ok));
    EXPECT_TRUE(same(snapshot(d.path), before));
  }
}

// An output name that is a link to the font elsewhere: the font behind the
// link is the one the run extends, so it is the one put into code order,
// and the link stays a link.
TEST(HostileDirectory, OutputThroughLinkIsRewrittenBehindIt) {
  SKIP_ON_WINDOWS("symbolic links");
  const bytes base = swapped(make_pattern({}, 24, glyphs24(0, 10)), 0, 9);
  test::temp_dir d;
  ASSERT_EQ(mkdir(d.file("fonts").c_str(), 0755), 0);
  test::write_file(d.file("fonts/real.ptn"), base);
  ASSERT_EQ(symlink("fonts/real.ptn", d.file("link.ptn").c_str()), 0);
  test::write_file(d.file("in.raw"), glyphs24(201, 1));

  auto r = run(d.path, extend("FA4A", "link.ptn"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, sorting));
  char target[64] = {};
  EXPECT_GT(readlink(d.file("link.ptn").c_str(), target, sizeof target - 1), 0)
      << "no longer a link";
  EXPECT_STREQ(target, "fonts/real.ptn");
  EXPECT_TRUE(
      same(test::read_file(d.file("fonts/real.ptn")),
           in_code_order(with_counts(cat(base, cwin24_record(glyphs24(201, 1), 0xFA4A)), 11))));
  EXPECT_TRUE(temp_names(d.path).empty());
  EXPECT_TRUE(temp_names(d.file("fonts")).empty());
}

// Names of things that are not regular files: FIFOs (with no writer and no
// reader) and devices, as output or as input, directly or through a link.
// Each is refused at once, named, with status 1; nothing is written, and
// an existing output stays as it was.
TEST(HostileDirectory, FilesThatAreNotRegularFiles) {
  struct row {
    const char* what;
    std::string answers;
    std::string named;  // the file the refusal names
  };
  const auto not_regular = [](const std::string& f) {
    return f + " is not a regular file. Can't continue.\n";
  };
  const row rows[] = {
      {"output FIFO", lines({"fifo", "24", "in.raw", "FA40"}), "fifo"},
      {"output link to a FIFO", lines({"to-fifo", "24", "in.raw", "FA40"}), "to-fifo"},
      {"output device", lines({"/dev/null", "24", "in.raw", "FA40"}), "/dev/null"},
      {"input FIFO into a new file", lines({"new.ptn", "24", "fifo", "FA40"}), "fifo"},
      {"input FIFO into a file", lines({"out.ptn", "y", "fifo", "FA40"}), "fifo"},
      {"input device into a file", lines({"out.ptn", "y", "/dev/zero", "FA40"}), "/dev/zero"},
      {"input link to a device", lines({"out.ptn", "y", "to-zero", "FA40"}), "to-zero"},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    test::temp_dir d;
    ASSERT_EQ(mkfifo(d.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo", d.file("to-fifo").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", d.file("to-zero").c_str()), 0);
    test::write_file(d.file("out.ptn"), make_pattern({}, 24, glyphs24(0, 3)));
    test::write_file(d.file("in.raw"), glyphs24(0, 2));
    const listing before = snapshot(d.path);
    auto r = run(d.path, w.answers);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(has(r.output, not_regular(w.named))) << r.output;
    EXPECT_FALSE(has(r.output, convert_ok));
    EXPECT_TRUE(same(snapshot(d.path), before));
  }
}

// The input named as the output, by its name, a hard link or a symbolic
// link either way: refused with status 1 before anything is written.
TEST(HostileDirectory, InputThatIsTheOutput) {
  struct row {
    const char* what;
    std::string output, input;
    std::vector<std::string> args;
  };
  const row rows[] = {
      {"the same name", "out.ptn", "out.ptn", {}},
      {"a hard link", "out.ptn", "hard.ptn", {}},
      {"a symbolic link as input", "out.ptn", "sym.ptn", {}},
      {"a symbolic link as output", "sym.ptn", "out.ptn", {}},
      {"a path of its own", "out.ptn", "./dir/../out.ptn", {}},
      {"CMEX", "cmex.ptn", "cmex.ptn", {"/c"}},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    test::temp_dir d;
    test::write_file(d.file("out.ptn"), make_pattern({}, 24, glyphs24(0, 3)));
    test::write_file(d.file("cmex.ptn"), make_pattern({"/c"}, 24, glyphs24(0, 3)));
    ASSERT_EQ(link(d.file("out.ptn").c_str(), d.file("hard.ptn").c_str()), 0);
    ASSERT_EQ(symlink("out.ptn", d.file("sym.ptn").c_str()), 0);
    ASSERT_EQ(mkdir(d.file("dir").c_str(), 0755), 0);
    const listing before = snapshot(d.path);
    auto r = run(d.path, lines({w.output, "y", w.input}), w.args);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(has(r.output, "Input file " + w.input + " is the output file. Can't continue.\n"))
        << r.output;
    EXPECT_FALSE(has(r.output, convert_ok));
    EXPECT_TRUE(same(snapshot(d.path), before));
  }
}

// =====================================================================
// Inputs cut at every byte of the head and of the first two records
// =====================================================================

TEST(TruncatedInput, EveryCutOfHeadAndFirstTwoRecords) {
  struct kind {
    const char* what;
    bytes input;  // head and two records, or two raw glyphs
    bool pattern;
    std::size_t record;  // one input record, head and bitmap
    int size;            // of the output
  };
  const bytes raw24 = glyphs24(0, 2), raw15 = glyphs15(0, 2);
  const std::vector<kind> kinds = {
      {"raw 24", raw24, false, 72, 24},
      {"raw 15", raw15, false, 30, 16},
      {"CWIN 24", make_pattern({}, 24, raw24), true, 76, 24},
      {"CWIN 16", make_pattern({}, 16, raw15), true, 36, 16},
      {"CMEX 16 with marker", make_pattern({"/c"}, 16, raw15), true, 34, 16},
      {"CMEX 24 without marker", without_marker(make_pattern({"/c"}, 24, raw24)), true, 76, 24},
  };
  struct job {
    std::size_t kind, length;
    test::run_result r;
    bool exists = false;
    bytes out;
  };
  std::vector<job> jobs;
  std::vector<std::size_t> whole;  // the job of each kind's uncut input
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    for (std::size_t n = 0; n <= kinds[k].input.size(); ++n) jobs.push_back({k, n, {}, false, {}});
    whole.push_back(jobs.size() - 1);
  }

  const unsigned workers = worker_count();
  std::vector<std::unique_ptr<test::temp_dir>> dirs;
  for (unsigned w = 0; w < workers; ++w) dirs.push_back(std::make_unique<test::temp_dir>());
  parallel_for(
      jobs.size(),
      [&](unsigned w, std::size_t i) {
        job& j = jobs[i];
        const kind& k = kinds[j.kind];
        const test::temp_dir& d = *dirs[w];
        unlink(d.file("out.ptn").c_str());
        test::write_file(d.file("in"), slice(k.input, 0, j.length));
        j.r = run(d.path, lines({"out.ptn", std::to_string(k.size), "in", "FA40"}));
        j.exists = test::file_exists(d.file("out.ptn"));
        if (j.exists) j.out = test::read_file(d.file("out.ptn"));
      },
      workers);

  for (const job& j : jobs) {
    const kind& k = kinds[j.kind];
    SCOPED_TRACE(std::string(k.what) + " cut to " + std::to_string(j.length) + " bytes");
    const job& ref = jobs[whole[j.kind]];
    ASSERT_EQ(ref.r.status, 0) << ref.r.output;
    ASSERT_EQ(count_of(ref.out), 2u);

    // A head cut inside its magic is no pattern file's: raw glyphs, and
    // fewer than ten bytes hold none. Cut before the low byte of the bitmap
    // size field, its glyph size (0 while the size field is cut too) has no
    // bitmap size that agrees; once that byte is there it is taken.
    const bool raw = !k.pattern || j.length < 10;
    EXPECT_EQ(has(j.r.output, start_prompt), raw) << j.r.output;
    if (!raw && j.length < 21) {
      EXPECT_EQ(j.r.status, 1) << j.r.output;
      EXPECT_TRUE(has(j.r.output, size_error)) << j.r.output;
      EXPECT_FALSE(j.exists);
      continue;
    }
    const std::size_t head = k.pattern ? head_bytes : 0;
    const auto records = static_cast<std::uint32_t>(
        raw && k.pattern  ? 0
        : j.length < head ? 0
                          : std::min<std::size_t>(2, (j.length - head) / k.record));
    EXPECT_EQ(j.r.status, 0) << j.r.output;
    EXPECT_TRUE(has(j.r.output, convert_ok)) << j.r.output;
    ASSERT_TRUE(j.exists);
    EXPECT_TRUE(same(j.out, prefix(ref.out, records)));
  }
}

// =====================================================================
// Damaged output files that setup refuses
// =====================================================================

TEST(DamagedOutput, RefusedBeforeTheQuestionAndLeftAlone) {
  const bytes cwin24 = make_pattern({}, 24, glyphs24(0, 2));
  const bytes cmex16 = make_pattern({"/c"}, 16, glyphs15(0, 2));
  const bytes bare24 = without_marker(make_pattern({"/c"}, 24, glyphs24(0, 2)));
  const auto shape = [](std::uint16_t size, std::uint32_t bitmap) {
    return [=](bytes& f) {
      put16(f, 16, size);
      put32(f, 20, bitmap);
    };
  };
  const auto counts = [](std::uint32_t n) { return [=](bytes& f) { f = with_counts(f, n); }; };
  const auto second_code = [](std::uint16_t code) {
    return [=](bytes& f) { put16(f, record_at(f, 1) + 2, code); };
  };
  struct row {
    const char* what;
    const bytes& base;
    std::function<void(bytes&)> damage;
    const char* message;
  };
  const row rows[] = {
      {"empty file", cwin24, [](bytes& f) { f.clear(); }, not_pattern},
      {"255 bytes, counting no record", cwin24,
       [](bytes& f) { f = slice(with_counts(f, 0), 0, 255); }, damaged},
      {"glyph size 0", cwin24, shape(0, 0), damaged},
      {"glyph size 15", cwin24, shape(15, 30), damaged},
      {"glyph size 65", cwin24, shape(65, 585), damaged},
      {"glyph size 0x1018, low byte 24", cwin24, shape(0x1018, 72), damaged},
      {"bitmap size 71 at size 24", cwin24, shape(24, 71), damaged},
      {"bitmap size 73 at size 24", cwin24, shape(24, 73), damaged},
      {"bitmap size 0xFFFFFFFC, records of 0 bytes in 32 bits", cwin24, shape(24, 0xFFFFFFFC),
       damaged},
      {"CWIN of size 16 with bitmap size 30", cwin24, shape(16, 30), damaged},
      {"CMEX of size 16 with bitmap size 32", cmex16, shape(16, 32), damaged},
      {"count 4000, the records there", cwin24,
       [&](bytes& f) {
         f = with_counts(f, 4000);
         f.resize(record_at(f, 4000));
       },
       damaged},
      {"count 3, two records", cwin24, counts(3), damaged},
      {"count 0xFFFFFFFF", cwin24, counts(0xFFFFFFFF), damaged},
      {"last record a byte short", cwin24, [](bytes& f) { f.pop_back(); }, damaged},
      {"CMEX 16 record a byte short", cmex16, [](bytes& f) { f.pop_back(); }, damaged},
      {"no marker, a standard code A140", bare24, second_code(0xA140), foreign},
      {"no marker, stored 6000 taken as E000", bare24, second_code(0x6000), foreign},
      {"no marker, an ETen code E001", bare24, second_code(0xE001), foreign},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    bytes f = w.base;
    w.damage(f);
    test::temp_dir d;
    test::write_file(d.file("out.ptn"), f);
    test::write_file(d.file("in.raw"), glyphs24(0, 2));
    const listing before = snapshot(d.path);
    auto r = run(d.path, extend("FA40"));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(has(r.output, w.message)) << r.output;
    EXPECT_FALSE(has(r.output, question));
    EXPECT_FALSE(has(r.output, convert_ok));
    EXPECT_TRUE(same(snapshot(d.path), before));
  }
}

// =====================================================================
// Buffer guards: each limit fed from just inside and just outside
// =====================================================================

// A pattern input whose bitmap size field is field: two records of codes
// FA40 and FA41 (ETen codes for CMEX), bitmaps cut from the raw fixture.
bytes input_with_field(const bytes& head_of_kind, std::uint32_t field, bool eten) {
  bytes f = slice(head_of_kind, 0, head_bytes);
  put32(f, 20, field);
  if (field > 512) return cat(f, glyphs24(0, 2));
  for (std::uint16_t i = 0; i < 2; ++i) {
    bytes head = {0x01, 0x00, 0, 0};
    put16(head, 2, static_cast<std::uint16_t>(eten ? 0xE000 + i : 0xFA40 + i));
    f = cat(cat(f, head), slice(eten24(), 1000 + i * 100u, field));
  }
  return f;
}

TEST(BufferGuard, InputBitmapSizeFieldAgainstSFont) {
  struct row {
    const char* what;
    std::vector<std::string> args;  // of the run making the input's head
    int size;
    std::uint32_t field;
    bool taken;
  };
  const row rows[] = {
      {"CWIN 24, 72", {}, 24, 72, true},
      {"CWIN 24, 71", {}, 24, 71, false},
      {"CWIN 24, 73", {}, 24, 73, false},
      {"CWIN 24, 0xFFFFFFFF", {}, 24, 0xFFFFFFFF, false},
      {"CWIN 16, 32", {}, 16, 32, true},
      {"CWIN 16, 72", {}, 16, 72, false},
      {"CMEX 16 behind the framing row, 30", {"/c"}, 16, 30, true},
      {"CMEX 16, 32", {"/c"}, 16, 32, false},
      {"CMEX 16, 70", {"/c"}, 16, 70, false},
      {"CMEX 24, 72", {"/c"}, 24, 72, true},
      {"CMEX 24, 73", {"/c"}, 24, 73, false},
      {"CMEX 40, 200", {"/c"}, 40, 200, true},
      {"CWIN 64, all of s_font", {}, 64, 512, true},
      {"CWIN 64, 513", {}, 64, 513, false},
      {"CMEX 64, all of s_font", {"/c"}, 64, 512, true},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    const bool cmex = !w.args.empty();
    const bytes input = input_with_field(make_pattern(w.args, w.size, {}), w.field, cmex);
    test::temp_dir d;
    test::write_file(d.file("in.ptn"), input);
    auto r = run(d.path, lines({"out.ptn", std::to_string(w.size), "in.ptn"}));
    if (!w.taken) {
      EXPECT_EQ(r.status, 1) << r.output;
      EXPECT_TRUE(has(r.output, size_error)) << r.output;
      EXPECT_FALSE(test::file_exists(d.file("out.ptn")));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.output;
    const bytes f = test::read_file(d.file("out.ptn"));
    ASSERT_TRUE(consistent(f));
    ASSERT_EQ(count_of(f), 2u);
    // The glyph is the stored bytes, behind the framing row for a 15-row
    // input, copied at the same size into the other polarity for CMEX.
    const std::size_t at = w.size == 16 && cmex ? 2 : 0,
                      glyph = static_cast<std::size_t>((w.size + 7) / 8 * w.size);
    for (std::uint16_t i = 0; i < 2; ++i) {
      bytes s(512, 0);
      const bytes stored = slice(input, head_bytes + i * (4 + w.field) + 4, w.field);
      std::copy(stored.begin(), stored.end(), s.begin() + static_cast<std::ptrdiff_t>(at));
      bytes expected = {0x01, 0x00, 0, 0};
      put16(expected, 2, static_cast<std::uint16_t>(0xFA40 + i));
      s = slice(s, 0, glyph);
      EXPECT_TRUE(same(record(f, i), cat(expected, cmex ? complement(s) : s))) << "record " << i;
    }
  }
}

TEST(BufferGuard, OutputGlyphAgainstTFont) {
  const bytes size64 = make_pattern({}, 64, glyphs24(0, 2));
  ASSERT_EQ(record_of(size64), 516u);
  const auto shape = [&](std::uint16_t size, std::uint32_t bitmap) {
    bytes f = size64;
    put16(f, 16, size);
    put32(f, 20, bitmap);
    return f;
  };
  struct row {
    const char* what;
    bytes existing;      // none: a new output
    std::string answer;  // the size answer(s) of a new output
    int status;
    const char* message;
    std::uint16_t size;  // of the output after the run
    std::uint32_t count;
  };
  const row rows[] = {
      {"answer 65, then 64", {}, "65\n64", 0, out_of_range, 64, 2},
      {"answer 65552, then 16", {}, "65552\n16", 0, out_of_range, 16, 2},
      {"existing of size 64", size64, "y", 0, convert_ok, 64, 4},
      {"existing of size 64 with bitmap size 513", shape(64, 513), "y", 1, damaged, 64, 2},
      {"existing of size 65 with bitmap size 585", shape(65, 585), "y", 1, damaged, 65, 2},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    test::temp_dir d;
    if (!w.existing.empty()) test::write_file(d.file("out.ptn"), w.existing);
    const bool small = w.size == 16;
    test::write_file(d.file("in.raw"), small ? glyphs15(0, 2) : glyphs24(10, 2));
    auto r =
        run(d.path, lines({"out.ptn", w.answer, "in.raw", w.existing.empty() ? "FA40" : "FA50"}));
    EXPECT_EQ(r.status, w.status) << r.output;
    EXPECT_TRUE(has(r.output, w.message)) << r.output;
    const bytes f = test::read_file(d.file("out.ptn"));
    if (w.status != 0) {
      EXPECT_TRUE(same(f, w.existing));
      continue;
    }
    EXPECT_TRUE(has(r.output, convert_ok));
    EXPECT_TRUE(consistent(f));
    EXPECT_EQ(get16(f, 16), w.size);
    EXPECT_EQ(get32(f, 20), small ? 32u : 512u);
    EXPECT_EQ(count_of(f), w.count);
    EXPECT_EQ(f.size(), record_at(f, w.count));
  }
}

// The index holds 3999 records and the append position.
TEST(BufferGuard, IndexOf3999Records) {
  test::temp_dir d;
  bytes raw;
  while (raw.size() < 4000 * 72) raw = cat(raw, eten24());
  raw.resize(4000 * 72);
  test::write_file(d.file("in.raw"), raw);

  // A new output from 4000 glyphs: 3999 records, then the run stops.
  auto r = run(d.path, lines({"out.ptn", "24", "in.raw", "A140"}));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(has(r.output, full)) << r.output;
  EXPECT_FALSE(has(r.output, convert_ok));
  const bytes at_limit = test::read_file(d.file("out.ptn"));
  ASSERT_TRUE(consistent(at_limit));
  ASSERT_EQ(count_of(at_limit), 3999u);
  EXPECT_EQ(at_limit.size(), record_at(at_limit, 3999));
  EXPECT_TRUE(same(record(at_limit, 3998),
                   cwin24_record(slice(raw, 3998 * 72, 72), codes_of(at_limit)[3998])));

  // The full file takes a glyph of a code it holds, in place ...
  test::write_file(d.file("one.raw"), glyphs24(7, 1));
  r = run(d.path, lines({"out.ptn", "y", "one.raw", "A140"}));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, convert_ok));
  bytes expected = at_limit;
  const bytes over = cwin24_record(glyphs24(7, 1), 0xA140);
  std::copy(over.begin(), over.end(), expected.begin() + head_bytes);
  EXPECT_TRUE(same(test::read_file(d.file("out.ptn")), expected));

  // ... and refuses a new code, byte for byte as it was.
  r = run(d.path, lines({"out.ptn", "y", "one.raw", "FA40"}));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(has(r.output, full)) << r.output;
  EXPECT_TRUE(same(test::read_file(d.file("out.ptn")), expected));

  // An input far larger than the index (a sparse file of 1 TiB) fills a
  // new output and stops there too, without reading on.
  {
    const std::string huge = d.file("huge.raw");
    test::write_file(huge, {});
    ASSERT_EQ(truncate(huge.c_str(), off_t{1} << 40), 0);
  }
  r = run(d.path, lines({"zero.ptn", "24", "huge.raw", "A140"}));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(has(r.output, full)) << r.output;
  const bytes zero = test::read_file(d.file("zero.ptn"));
  EXPECT_TRUE(consistent(zero));
  EXPECT_EQ(count_of(zero), 3999u);

  // An input that is not a regular file, a device without end among them,
  // is not read at all.
  r = run(d.path, lines({"dev.ptn", "24", "/dev/zero", "A140"}));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(has(r.output, "/dev/zero is not a regular file. Can't continue.\n")) << r.output;
  EXPECT_FALSE(test::file_exists(d.file("dev.ptn")));
}

// A path of exactly n bytes that names file in the current directory.
std::string path_of_length(std::size_t n, const std::string& file) {
  std::string p = file;
  while (p.size() + 2 <= n) p = "./" + p;
  if (p.size() < n && p.rfind("./", 0) == 0) p.insert(1, "/");  // ".//" names "./"
  if (p.size() != n) throw std::logic_error("no path of that length");
  return p;
}

TEST(BufferGuard, FileNameAnswersAgainst4096) {
  struct row {
    const char* what;
    std::size_t output, input;  // answer lengths
    bool taken;
  };
  const row rows[] = {
      {"output name of 4095 bytes", 4095, 6, true},
      {"output name of 4096 bytes", 4096, 6, false},
      {"input name of 4095 bytes", 7, 4095, true},
      {"input name of 4096 bytes", 7, 4096, false},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.what);
    test::temp_dir d;
    test::write_file(d.file("in.raw"), glyphs24(0, 3));
    auto r = run(d.path, lines({path_of_length(w.output, "out.ptn"), "24",
                                path_of_length(w.input, "in.raw"), "FA40"}));
    if (!w.taken) {
      EXPECT_EQ(r.status, 1) << r.output;
      EXPECT_TRUE(has(r.output, too_long));
      EXPECT_FALSE(test::file_exists(d.file("out.ptn")));
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r.output, convert_ok));
    EXPECT_TRUE(same(test::read_file(d.file("out.ptn")), make_pattern({}, 24, glyphs24(0, 3))));
  }
}

// An existing output of its head alone, counting nothing, is extended; one
// byte less is refused (DamagedOutput).
TEST(BufferGuard, OutputOfItsHeadAlone) {
  const bytes empty = make_pattern({}, 24, {});
  ASSERT_EQ(empty.size(), head_bytes);
  ASSERT_EQ(count_of(empty), 0u);
  test::temp_dir d;
  test::write_file(d.file("out.ptn"), empty);
  test::write_file(d.file("in.raw"), glyphs24(0, 2));
  auto r = run(d.path, extend("FA40"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(same(test::read_file(d.file("out.ptn")), make_pattern({}, 24, glyphs24(0, 2))));
}

}  // namespace
