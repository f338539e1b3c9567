// An input field: a variable (or a field of the current table) shown at a fixed
// screen position through a picture, and, while the read edits it, an edit
// buffer with a cursor. The read (readmodal.h) drives the editing operations.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/console/screen.h"
#include "runtime/core/value.h"

namespace rt {

class Get {
 public:
  using Condition = std::function<bool()>;
  // How the field reaches its variable: read the value, store a value.
  struct Binding {
    std::function<Value()> get;
    std::function<void(const Value&)> put;
  };

  // A field at (row, col) in the colours given; `picture` may be empty.
  Get(int row, int col, std::string name, Binding binding, std::string picture, Condition valid,
      Condition when, Attr unselected, Attr enhanced);

  int row() const { return row_; }
  int col() const { return col_; }
  const std::string& name() const { return name_; }
  const std::string& picture() const { return picture_; }

  // Draws the field: from its variable in the unselected colour with the cursor
  // just after it, or, while edited, the edit buffer in the enhanced colour with
  // the cursor on the edit position.
  void display();

  // The WHEN condition: whether the read may enter the field (true without one).
  bool when() const { return !when_ || when_(); }
  // The VALID routine: whether the user may leave the field (true without one).
  bool valid() const { return !valid_ || valid_(); }

  // Starts editing: buffer from the variable, cursor on the first position.
  void set_focus();
  // Ends editing and draws the field from its variable.
  void kill_focus();

  // The edit buffer and the cursor's offset in it (valid while edited).
  const std::string& buffer() const { return buffer_; }
  int pos() const;
  // Whether the typing changed the buffer since the field was entered.
  bool changed() const { return changed_; }
  // Whether the last character typed went past the last position.
  bool typed_out() const { return typed_out_; }
  bool is_number() const { return kind_ == Kind::kNumber; }

  // Asks the read to leave the field as Enter leaves it once the key being
  // handled is done: how a SETKEY action (readmodal.h) finishes the field.
  void leave_as_enter() { leave_as_enter_ = true; }
  // Whether that was asked since the last call; clears the request.
  bool take_leave_as_enter() { return std::exchange(leave_as_enter_, false); }

  // Stores the value of the edit buffer into the variable.
  void assign();
  // The value the edit buffer stands for, of the variable's type.
  Value buffer_value() const;
  // Drops the typing: buffer from the variable again, as on entering.
  void undo();

  // Typing: `c` overwrites, or is inserted at, the cursor when the position takes it.
  void type(char c, bool insert);
  // Moves the cursor to the first decimal of a number field (no-op without decimals).
  void to_decimals();

  void left();
  void right();
  void home();
  void end();
  void word_left();
  void word_right();

  void backspace();
  void del();
  void del_word_right();
  void del_word_left();
  void del_end();

 private:
  enum class Kind { kNumber, kText, kOther };

  Value current() const { return binding_.get(); }
  std::string shown() const;
  void load_buffer();
  bool accepts(size_t mask_index, char c) const;
  char adjust(size_t mask_index, char c) const;
  // Removes `count` characters at edit index `at`, closing up its run.
  void remove(size_t at, size_t count);
  // Edit index one past the run that `at` belongs to.
  size_t run_end(size_t at) const;
  size_t run_begin(size_t at) const;
  void fix_marks();
  bool minus_typed() const;
  // Spans one moving or deleting key: once the key has moved the cursor or
  // changed the buffer, the next digit or sign no longer replaces the whole
  // number. A key that did neither (Left, Home or Backspace at the first
  // position) leaves the field as it was entered.
  class EditingKey {
   public:
    explicit EditingKey(Get& get) : get_(get), cursor_(get.cur_), buffer_(get.buffer_) {}
    ~EditingKey() {
      if (get_.cur_ != cursor_ || get_.buffer_ != buffer_) get_.clear_ = false;
    }
    EditingKey(const EditingKey&) = delete;
    EditingKey& operator=(const EditingKey&) = delete;

   private:
    Get& get_;
    size_t cursor_;
    std::string buffer_;
  };

  int row_, col_;
  std::string name_;
  Binding binding_;
  std::string picture_;
  Condition valid_, when_;
  Attr unselected_, enhanced_;

  // Edit state.
  Kind kind_ = Kind::kOther;
  bool focus_ = false;
  std::string mask_;  // one template character per buffer position
  std::string buffer_;
  std::vector<size_t> edit_;  // buffer positions the user can type into, in order
  std::vector<int> run_;      // for each edit index, the run (stretch closed up by deletions) it lies in
  size_t cur_ = 0;            // index into edit_
  bool upper_ = false;        // "@!": letters typed in capitals
  bool clear_ = false;        // the next digit or sign replaces the whole number
  bool changed_ = false;
  bool typed_out_ = false;
  bool leave_as_enter_ = false;
  Value original_;  // the variable when the field was entered
};

// Creates a field at the cursor for `variable`, looked up now among the fields
// of the current table, then among the named variables. `access` must be NIL
// (the field reaches its variable by name); `picture` is a text or NIL.
std::shared_ptr<Get> GET(const Value& access, std::string_view variable, const Value& picture,
                         std::function<bool()> valid = {}, std::function<bool()> when = {});

}  // namespace rt
