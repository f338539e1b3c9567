// The memory file (memory_file.h): reads, writes, cuts and syncs on bytes in
// memory, each failing as its state asks.
#include "runtime/table/memory_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace rt {

// A read at or past the end gives zero bytes and no error, before the fault is looked at.
IoResult MemoryFile::read_at(uint64_t offset, char* data, size_t size) {
  State& s = *state_;
  ++s.reads;
  IoResult r;
  if (offset >= s.bytes.size()) return r;
  uint64_t end = std::min<uint64_t>(offset + size, s.bytes.size());
  // With 10 bytes, read_fault_at 6 and a read of 8 at offset 4, end drops from 10 to 6: two bytes
  // come back together with read_error.
  if (s.read_fault_at >= offset && s.read_fault_at < offset + size) {
    end = std::min(end, s.read_fault_at);
    r.error = s.read_error;
  }
  if (end > offset) {
    r.bytes = static_cast<size_t>(end - offset);
    std::memcpy(data, s.bytes.data() + offset, r.bytes);
  }
  return r;
}

IoResult MemoryFile::write_at(uint64_t offset, const char* data, size_t size) {
  State& s = *state_;
  ++s.writes;
  IoResult r;
  uint64_t room = s.write_budget;
  if (s.space != std::numeric_limits<uint64_t>::max()) {
    // Overwritten bytes cost no space. With 10 bytes, space 3 and a write of 8 at offset 6, room
    // is 4 + 3 = 7: seven bytes go down, the file grows by 3 and space falls to 0.
    uint64_t end = std::max<uint64_t>(s.bytes.size(), offset);
    room = std::min(room, end - offset + s.space);
  }
  r.bytes = static_cast<size_t>(std::min<uint64_t>(size, room));
  s.write_budget -= r.bytes;
  if (offset + r.bytes > s.bytes.size()) {
    uint64_t grown = offset + r.bytes - std::max<uint64_t>(s.bytes.size(), offset);
    if (s.space != std::numeric_limits<uint64_t>::max()) s.space -= std::min(s.space, grown);
  }
  if (r.bytes < size) r.error = s.write_error;
  // Returning before the resize keeps a refused write past the end from lengthening the file.
  if (r.bytes == 0) return r;
  if (s.bytes.size() < offset + r.bytes) s.bytes.resize(static_cast<size_t>(offset + r.bytes), '\0');
  std::memcpy(s.bytes.data() + offset, data, r.bytes);
  return r;
}

IoResult MemoryFile::size() {
  if (state_->size_error != 0) return {0, state_->size_error};
  return {state_->bytes.size(), 0};
}

IoResult MemoryFile::sync() {
  ++state_->syncs;
  // Taken even when the sync fails; a later writes + truncates above it means calls came after the
  // last sync.
  state_->io_at_sync = state_->writes + state_->truncates;
  return {0, state_->sync_error};
}

IoResult MemoryFile::truncate(uint64_t length) {
  ++state_->truncates;
  if (state_->truncate_error != 0) return {0, state_->truncate_error};
  state_->bytes.resize(static_cast<size_t>(length), '\0');
  return {};
}

// file_ points at the staged member but shares ownership of the whole State, so faults a test sets
// there reach its writes.
MemoryStagedFile::MemoryStagedFile(std::shared_ptr<State> state)
    : state_(state), file_(std::shared_ptr<MemoryFile::State>(state, &state->staged)) {
  state_->staged.bytes.clear();
  state_->staged_exists = true;
}

int MemoryStagedFile::put_in_place() {
  int error = file_.sync().error;
  if (error == 0) error = state_->place_error;
  if (error != 0) {
    state_->staged_exists = false;
    return error;
  }
  // The callback runs before placed changes, so it still sees the old content.
  if (state_->on_place) state_->on_place();
  state_->placed = std::move(state_->staged.bytes);
  state_->staged.bytes.clear();
  state_->staged_exists = false;
  return 0;
}

}  // namespace rt
