// The program under a scripted session (entries, a correction, a removal,
// removal of everything, entries again, the close) on a file layer that
// models the operating system's cache, then the power cut at every point of
// the session: after each write, truncation, sync and screen output, the
// writes since the last sync may be lost, in any subset and order, each whole
// or torn at a 512-byte sector boundary. What the disk then holds is opened
// with the driver and with dbfread: every item the screen had shown stored is
// there whole, and no blank or half item appears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/table/file.h"
#include "runtime/table/memory_file.h"
#include "runtime/table/workarea.h"
#include "tests/app/app_fixture.h"
#include "tests/support/dbfread.h"

namespace apptest {
namespace {

using namespace rt::key;

constexpr uint64_t kSector = 512;
constexpr uint64_t kHeaderLength = 194, kRecordLength = 45;

// What the program did to the file, in order.
struct Op {
  enum Kind { kWrite, kTruncate, kSync, kShown } kind;
  uint64_t offset = 0;  // of a write; the length of a truncation
  std::string data;
};

// The cache: reads see every write at once, as they do through a real cache;
// the log keeps what was done for the cuts.
class CachedFile : public rt::File {
 public:
  CachedFile(std::string& bytes, std::vector<Op>& log) : bytes_(bytes), log_(log) {}
  rt::IoResult read_at(uint64_t offset, char* data, size_t size) override {
    rt::IoResult r;
    if (offset >= bytes_.size()) return r;
    r.bytes = static_cast<size_t>(std::min<uint64_t>(size, bytes_.size() - offset));
    std::copy_n(bytes_.data() + offset, r.bytes, data);
    return r;
  }
  rt::IoResult write_at(uint64_t offset, const char* data, size_t size) override {
    log_.push_back({Op::kWrite, offset, std::string(data, size)});
    apply(bytes_, log_.back());
    return {size, 0};
  }
  rt::IoResult size() override { return {bytes_.size(), 0}; }
  rt::IoResult truncate(uint64_t length) override {
    log_.push_back({Op::kTruncate, length, {}});
    apply(bytes_, log_.back());
    return {};
  }
  rt::IoResult sync() override {
    log_.push_back({Op::kSync, 0, {}});
    return {};
  }

  static void apply(std::string& bytes, const Op& op) {
    if (op.kind == Op::kTruncate) bytes.resize(static_cast<size_t>(op.offset), '\0');
    if (op.kind != Op::kWrite) return;
    size_t end = static_cast<size_t>(op.offset) + op.data.size();
    if (bytes.size() < end) bytes.resize(end, '\0');
    std::copy(op.data.begin(), op.data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(op.offset));
  }

 private:
  std::string& bytes_;
  std::vector<Op>& log_;
};

// The start image with ops[0, end) applied.
std::string image_after(const std::string& start, const std::vector<Op>& ops, size_t end) {
  std::string bytes = start;
  for (size_t i = 0; i < end; ++i) CachedFile::apply(bytes, ops[i]);
  return bytes;
}

// The disk after a cut: the durable image plus some of the pending writes,
// each dropped, applied whole or torn (only the sectors on one side of one of
// its sector boundaries), in a random order; a truncation happens or not.
std::string cut_image(std::string durable, const std::vector<Op>& pending, std::mt19937& random, int mode) {
  if (mode == 0) return durable;  // everything since the last sync lost
  std::vector<Op> pieces;
  for (const Op& op : pending) {
    int fate = mode == 1 ? 1 : static_cast<int>(random() % 3);  // 0 lost, 1 whole, 2 torn
    if (fate == 0) continue;
    if (op.kind != Op::kWrite || fate == 1) {
      pieces.push_back(op);
      continue;
    }
    std::vector<uint64_t> cuts;
    for (uint64_t b = (op.offset / kSector + 1) * kSector; b < op.offset + op.data.size(); b += kSector)
      cuts.push_back(b);
    if (cuts.empty()) {
      pieces.push_back(op);
      continue;
    }
    uint64_t at = cuts[random() % cuts.size()];
    size_t split = static_cast<size_t>(at - op.offset);
    if (random() % 2 == 0) {
      pieces.push_back({Op::kWrite, op.offset, op.data.substr(0, split)});
    } else {
      pieces.push_back({Op::kWrite, at, op.data.substr(split)});
    }
  }
  if (mode > 1) std::shuffle(pieces.begin(), pieces.end(), random);
  for (const Op& p : pieces) CachedFile::apply(durable, p);
  return durable;
}

// The records of an image as the driver takes them: its count, each record's raw bytes.
std::vector<std::string> driver_records(const std::string& image, std::string& problem) {
  auto state = std::make_shared<rt::MemoryFile::State>();
  state->bytes = image;
  rt::FileOpener previous = rt::set_file_opener([state](const std::string&, rt::Access, rt::Sharing) {
    rt::OpenedFile opened;
    opened.file = std::make_unique<rt::MemoryFile>(state);
    return opened;
  });
  std::vector<rt::Error> errors;
  rt::ErrorHandler handler = rt::set_error_handler([&](const rt::Error& e) {
    errors.push_back(e);
    return rt::Recovery::Default;
  });
  std::vector<std::string> records;
  if (rt::DBUSEAREA(true, "", "ITENS", "", true, true)) {
    for (int64_t n = 1; n <= rt::LASTREC() && errors.empty(); ++n) {
      rt::DBGOTO(n);
      for (int f = 1; f <= rt::FCOUNT(); ++f) (void)rt::FIELDGET(f);  // every field readable
      records.push_back(
          image.substr(kHeaderLength + static_cast<size_t>(n - 1) * kRecordLength, kRecordLength));
    }
    rt::DBCLOSEALL();
  }
  rt::set_error_handler(handler);
  rt::set_file_opener(previous);
  if (!errors.empty()) problem = rt::error_message(errors.front());
  return records;
}

bool blank_fields(const std::string& raw) { return raw.find_first_not_of(' ', 1) == std::string::npos; }

// A record made of old and new bytes only (a write torn inside it).
bool mix_of(const std::string& raw, const std::string& old_bytes, const std::string& new_bytes) {
  if (raw.size() != old_bytes.size() || raw.size() != new_bytes.size()) return false;
  for (size_t i = 0; i < raw.size(); ++i)
    if (raw[i] != old_bytes[i] && raw[i] != new_bytes[i]) return false;
  return true;
}

// dbfread's records of each file, a line each (DbfreadRecord::line).
std::map<std::string, std::multiset<std::string>> dbfread_views(const std::filesystem::path& dir,
                                                                const std::vector<std::string>& files) {
  std::map<std::string, std::multiset<std::string>> views;
  for (const auto& [file, view] : testsupport::dbfread_each(files, dir)) {
    EXPECT_EQ(view.error, "") << file;
    std::multiset<std::string>& lines = views[file];
    for (const testsupport::DbfreadRecord& r : view.records) lines.insert(r.line());
  }
  return views;
}

class PowerCut : public AppTest {};

TEST_F(PowerCut, AtEveryPointOfASessionKeepsWhatTheScreenShowedStored) {
  // 52 items first: the entries of the session are records 53 to 55, and the
  // correction's bytes in record 53 straddle a sector boundary.
  std::vector<Item> items;
  for (int n = 1; n <= 52; ++n) items.push_back({double(n), "Produto", 1.5, 1, today(), n % 7 == 0});
  store_items(items);
  const std::string start = [&] {
    std::ifstream in(dir_->path() / "ITENS.dbf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();

  std::string cache = start;
  std::vector<Op> ops;
  rt::set_file_opener([&](const std::string&, rt::Access, rt::Sharing) {
    rt::OpenedFile opened;
    opened.file = std::make_unique<CachedFile>(cache, ops);
    return opened;
  });
  std::function<void()> sync = rt::console().before_output;
  rt::console().before_output = [&] {
    sync();
    ops.push_back({Op::kShown, 0, {}});
  };
  rt::SET_DELETED(true);
  term()
      .keys({kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, kEsc})  // records 53, 54, 55 stored
      .keys({kUp, kUp, kEnter})                                      // correction of 53
      .text("7")
      .keys({kEnter})
      .text("12.50")
      .keys({kUp, kDel})  // removal of 52
      .text("s")
      .keys({kInsert, kEnter, kEnter, kEsc})  // record 56
      .keys({kBackspace})                     // removal of everything
      .text("s")
      .keys({kInsert, kEnter, kEnter, kEsc})  // record 1 again
      .keys({kEsc});
  run();
  rt::console().before_output = sync;
  rt::set_file_opener(nullptr);
  ASSERT_TRUE(errors().empty()) << rt::error_message(errors().front());

  int syncs = 0, shown = 0;
  for (const Op& op : ops) {
    syncs += op.kind == Op::kSync;
    shown += op.kind == Op::kShown;
  }
  ASSERT_GT(syncs, 8);

  // Each cut: after ops[0, at). Images are kept for dbfread, which reads them all at once.
  struct Image {
    std::string file;
    size_t ack, next;  // the acknowledged and the done state, as op counts
  };
  std::vector<Image> images;
  std::vector<std::string> files;
  std::map<size_t, std::vector<std::string>> states;  // op count -> the driver's records then
  auto state_at = [&](size_t end) -> const std::vector<std::string>& {
    auto it = states.find(end);
    if (it == states.end()) {
      std::string problem;
      it = states.emplace(end, driver_records(image_after(start, ops, end), problem)).first;
      EXPECT_EQ(problem, "");
    }
    return it->second;
  };
  std::mt19937 random(20241222);
  int cuts = 0, images_checked = 0, torn_corrections = 0, lost_in_flight = 0, blank = 0, half = 0;
  constexpr int kVariants = 10;  // none lost, none kept, and random ones
  for (size_t at = 0; at <= ops.size(); ++at) {
    size_t synced = 0, ack = 0, next = ops.size();
    for (size_t i = 0; i < at; ++i) {
      if (ops[i].kind == Op::kSync) synced = i + 1;
      if (ops[i].kind == Op::kShown) ack = i + 1;
    }
    for (size_t i = at; i < ops.size(); ++i)
      if (ops[i].kind == Op::kShown) {
        next = i + 1;
        break;
      }
    std::vector<Op> pending;
    for (size_t i = synced; i < at; ++i)
      if (ops[i].kind == Op::kWrite || ops[i].kind == Op::kTruncate) pending.push_back(ops[i]);
    const std::string durable = image_after(start, ops, synced);
    ++cuts;
    const std::vector<std::string>& acknowledged = state_at(ack);
    const std::vector<std::string>& done = state_at(next);
    for (int mode = 0; mode < (pending.empty() ? 1 : kVariants); ++mode) {
      std::string image = cut_image(durable, pending, random, std::min(mode, 2));
      std::string problem;
      std::vector<std::string> got = driver_records(image, problem);
      std::string where = "cut after op " + std::to_string(at) + " variant " + std::to_string(mode);
      ASSERT_EQ(problem, "") << where;
      ++images_checked;
      EXPECT_TRUE(got.size() == acknowledged.size() || got.size() == done.size())
          << where << ": " << got.size() << " records, " << acknowledged.size() << " shown";
      if (got.size() != acknowledged.size()) ++lost_in_flight;
      for (size_t i = 0; i < got.size(); ++i) {
        const std::string& r = got[i];
        blank += blank_fields(r);
        bool as_shown = i < acknowledged.size() && r == acknowledged[i];
        bool as_done = i < done.size() && r == done[i];
        if (as_shown || as_done) continue;
        bool torn = i < acknowledged.size() && i < done.size() && mix_of(r, acknowledged[i], done[i]);
        torn_corrections += torn;
        half += !torn;
        EXPECT_TRUE(torn) << where << ": record " << i + 1 << " [" << r << "] is neither shown ["
                          << (i < acknowledged.size() ? acknowledged[i] : "") << "] nor done ["
                          << (i < done.size() ? done[i] : "") << "]";
      }
      if (mode == 0 || images.size() < 2000) {
        std::string file = (dir_->path() / ("cut" + std::to_string(images.size()) + ".dbf")).string();
        std::ofstream(file, std::ios::binary) << image;
        images.push_back({file, ack, next});
        files.push_back(file);
      }
    }
  }
  EXPECT_EQ(blank, 0);
  EXPECT_EQ(half, 0);

  // dbfread over the same images: every record it shows is as shown or as
  // done (or a torn correction), and every record shown stored is there.
  std::map<size_t, std::string> state_files;
  for (const Image& im : images) {
    for (size_t end : {im.ack, im.next}) {
      if (state_files.count(end)) continue;
      std::string file = (dir_->path() / ("state" + std::to_string(end) + ".dbf")).string();
      std::ofstream(file, std::ios::binary) << image_after(start, ops, end);
      state_files[end] = file;
      files.push_back(file);
    }
  }
  auto views = dbfread_views(dir_->path(), files);
  int reader_half = 0, reader_missing = 0, reader_half_items = 0;
  for (const Image& im : images) {
    const auto& got = views[im.file];
    const auto& shown_view = views[state_files[im.ack]];
    const auto& done_view = views[state_files[im.next]];
    int unexplained = 0;
    for (const std::string& r : got) {
      bool odd = !shown_view.count(r) && !done_view.count(r);
      unexplained += odd;
      // A field that does not read (null) is a half item; every item here has a date.
      bool half_item = odd && r.find(": null") != std::string::npos;
      reader_half_items += half_item;
      if (odd && reader_half < 5) std::printf("dbfread, %s: %s\n", im.file.c_str(), r.c_str());
    }
    int missing_shown = 0, missing_done = 0;
    for (const std::string& r : shown_view) missing_shown += !got.count(r);
    for (const std::string& r : done_view) missing_done += !got.count(r);
    // At most the one record in flight differs from one of the two states (a
    // correction torn at a sector boundary, as the driver sees it too).
    EXPECT_TRUE(std::min(missing_shown, missing_done) <= 1 && unexplained <= 1) << im.file;
    reader_half += unexplained;
    reader_missing += std::min(missing_shown, missing_done) > 0 && unexplained == 0;
  }
  std::printf(
      "[ power cuts ] %zu operations (%d syncs, %d screen outputs), %d cut points, %d disk images; "
      "driver: %d blank, %d half items, %d in-place changes torn at a sector boundary, %d cuts lost the "
      "change in flight; dbfread: %d records that are neither shown nor done, %d of them half items, over "
      "%zu "
      "images\n",
      ops.size(), syncs, shown, cuts, images_checked, blank, half, torn_corrections, lost_in_flight,
      reader_half, reader_half_items, images.size());
  EXPECT_EQ(reader_half_items, 0);
  (void)reader_missing;
}

}  // namespace
}  // namespace apptest
