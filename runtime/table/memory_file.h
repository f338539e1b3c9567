// A table file held in memory, for the tests and the fuzzer: the fake beside the
// file interface (file.h), not part of the program. Faults come on request.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "runtime/table/file.h"

namespace rt {

// The state is shared, so a test
// keeps a handle to it after the table has taken the file.
class MemoryFile : public File {
 public:
  struct State {
    std::string bytes;
    // Total bytes that writes may still put down; the write that crosses it is
    // cut short there and fails with write_error.
    uint64_t write_budget = std::numeric_limits<uint64_t>::max();
    // Bytes by which writes may still lengthen the file, as on a full disk,
    // which takes overwrites and refuses new space: the write that crosses it
    // is cut short there and fails with write_error.
    uint64_t space = std::numeric_limits<uint64_t>::max();
    int write_error = ENOSPC;
    // Reads that touch this offset fail with read_error after what lies before it.
    uint64_t read_fault_at = std::numeric_limits<uint64_t>::max();
    int read_error = EIO;
    int truncate_error = 0;
    int size_error = 0;
    int sync_error = 0;
    int named_error = 0;  // what check_named answers
    int reads = 0;        // read calls so far
    int writes = 0;       // write calls so far
    int truncates = 0;    // truncate calls so far
    int syncs = 0;        // sync calls so far
    int io_at_sync = 0;   // writes + truncates at the last sync
  };

  explicit MemoryFile(std::shared_ptr<State> state) : state_(std::move(state)) {}

  IoResult read_at(uint64_t offset, char* data, size_t size) override;
  IoResult write_at(uint64_t offset, const char* data, size_t size) override;
  IoResult size() override;
  IoResult truncate(uint64_t length) override;
  IoResult sync() override;
  IoResult check_named() override { return {0, state_->named_error}; }

 private:
  std::shared_ptr<State> state_;
};

// The fake of a staged file: written into `staged` (a memory file with its
// faults, whose sync put_in_place calls), put in place into `placed`.
class MemoryStagedFile : public StagedFile {
 public:
  struct State {
    MemoryFile::State staged;
    bool staged_exists = false;         // the file under its temporary name is there
    std::optional<std::string> placed;  // what the final name leads to; empty: nothing
    int place_error = 0;                // what the rename answers
    std::function<void()> on_place;     // called as the file takes its name
  };

  explicit MemoryStagedFile(std::shared_ptr<State> state);
  ~MemoryStagedFile() override { state_->staged_exists = false; }

  IoResult write_at(uint64_t offset, const char* data, size_t size) override {
    return file_.write_at(offset, data, size);
  }
  int put_in_place() override;

 private:
  std::shared_ptr<State> state_;
  MemoryFile file_;
};

}  // namespace rt
