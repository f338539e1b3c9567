// How a terminal driver turns bytes that arrive over time into key events. The
// bytes come from a ByteSource and the time from an InputClock, both handed in,
// so the one decision that depends on time (a lone ESC is the Esc key once the
// escape delay has passed without more input; until then it may be the start
// of a sequence still on its way) is tested with a script and a fake clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/console/key_decoder.h"
#include "runtime/console/terminal.h"

namespace rt {

// How long an unfinished sequence (a lone ESC too) waits for more input before
// it is taken as all there is.
inline constexpr int kEscapeDelayMs = 40;

// Milliseconds from a fixed start; never goes back.
class InputClock {
 public:
  virtual ~InputClock() = default;
  virtual int64_t now_ms() const = 0;
};

// The steady clock of the machine.
const InputClock& steady_input_clock();

// Where a driver's input bytes come from.
class ByteSource {
 public:
  enum class Wait {
    kInput,    // bytes are there to read
    kWoken,    // a signal or a wake-up call came first
    kTimeout,  // the time ran out
    kGone,     // the input has ended for good
  };
  virtual ~ByteSource() = default;
  // Waits up to `timeout_ms` (negative: without limit, 0: not at all) for
  // input. `for_key`: the reader holds nothing unfinished, so this is a wait
  // for the user's next key, not for the rest of a sequence.
  virtual Wait wait(int timeout_ms, bool for_key) = 0;
  // Appends to `out` what is there to read, without waiting; false when the
  // input has ended.
  virtual bool read(std::string& out) = 0;
};

class KeyReader {
 public:
  // REQUIRES: `source` and `clock` outlive the reader.
  KeyReader(ByteSource& source, const InputClock& clock, KeyDecoder decoder)
      : source_(source), clock_(clock), decoder_(std::move(decoder)) {}

  // What the driver adds to a read: which events it keeps (all when empty),
  // and what it does on a wake-up (true: hand control back to the caller now).
  struct Hooks {
    std::function<bool(const InputEvent&)> keep;
    std::function<bool()> woken;
  };

  // Terminal::read_events over the source: waits up to `timeout_ms` for at
  // least one kept event and appends the events to `out`; false once the input
  // has ended and nothing more can be decoded.
  bool read_events(int timeout_ms, std::vector<InputEvent>& out, const Hooks& hooks = {});

  // Drops what has arrived. An unfinished sequence goes too, once it has had
  // the escape delay to complete: dropped earlier, its tail would come as letters.
  void discard();

  // Whether the input has ended.
  bool ended() const { return ended_; }

 private:
  void read_bytes();
  void decode(std::vector<InputEvent>& out, const Hooks& hooks);
  int64_t since_input() const { return clock_.now_ms() - last_input_; }

  ByteSource& source_;
  const InputClock& clock_;
  KeyDecoder decoder_;
  int64_t last_input_ = 0;
  bool ended_ = false;
};

}  // namespace rt
