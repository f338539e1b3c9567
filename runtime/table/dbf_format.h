// The dBASE III table file as bytes: the 32-byte header, the field descriptors
// and the fixed-length records. Everything here is pure encoding; no I/O.
// All integers are unsigned little-endian.
//
// Header, at offset 0:
//   OFFSET  SIZE  DESCRIPTION
//   0       1     version: 0x03, a table without memo file (the only one accepted)
//   1       1     year of the last header update, minus 1900
//   2       1     month of that update, 1-12
//   3       1     day of that update, 1-31
//   4       4     record count as last written (the table trusts the file length)
//   8       2     header length: record 1 starts here
//   10      2     record length: 1 + the sum of the field widths
//   12      16    reserved: written back as read
//   28      1     flags (bit 0: production index): written back as read
//   29      1     code-page mark: written back as read
//   30      2     reserved: written back as read
//
// Field descriptor, 32 bytes each, from offset 32 up to the header length:
//   OFFSET  SIZE  DESCRIPTION
//   0       11    name, ASCII, padded with 0x00 (at most 10 characters)
//   11      1     type letter: C, N, D or L
//   12      4     zero
//   16      1     width (character fields: low byte of the width)
//   17      1     decimals (character fields: high byte of the width)
//   18      14    zero
// A 0x0D byte ends the descriptors early; a new table writes 0x0D 0x00 after the
// last descriptor and counts both in the header length.
//
// Record n (from 1), at header length + (n - 1) * record length:
//   OFFSET  SIZE   DESCRIPTION
//   0       1      ' ' live, '*' marked for removal
//   1       width  each field's text in descriptor order:
//                  C  text padded with blanks on the right
//                  N  decimal text right-aligned, fixed decimals, or all '*'
//                  D  YYYYMMDD, or eight blanks for the empty date
//                  L  T/t/Y/y true; F/f/N/n/blank/? false
// After the last record stands the end mark 0x1A; the file ends after it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/value.h"
#include "runtime/table/field.h"

namespace rt::dbf {

inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kDescriptorSize = 32;
inline constexpr uint8_t kVersion = 0x03;
inline constexpr char kTerminator = 0x0D;
inline constexpr char kEndMark = 0x1A;
inline constexpr char kLive = ' ';
inline constexpr char kMarked = '*';
inline constexpr int kMaxNameLength = 10;

struct Header {
  uint8_t version = kVersion;
  uint8_t year = 0;  // since 1900
  uint8_t month = 0;
  uint8_t day = 0;
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  std::array<uint8_t, 20> rest{};  // bytes 12..31, carried unchanged
};

// REQUIRES: `bytes` holds kHeaderSize bytes.
Header decode_header(const char* bytes);
// Writes kHeaderSize bytes to `out`.
void encode_header(const Header& header, char* out);

// Sets the update date of `header` to `today` (left alone when today is empty).
void stamp_date(Header& header, Date today);

// Whether the version byte is one the driver reads.
bool known_version(uint8_t version);

// Writes kDescriptorSize bytes describing `field` to `out`.
// REQUIRES: the field is valid (see decode_layout).
void encode_descriptor(const FieldInfo& field, char* out);

// What decode_layout found in the header region.
enum class LayoutStatus {
  kOk,
  kNoFields,       // no descriptor before the header length
  kBadDescriptor,  // unknown type, empty name, impossible width or decimals
  kRecordLength,   // record length is not 1 + the sum of the widths
};

struct Layout {
  LayoutStatus status = LayoutStatus::kOk;
  std::vector<FieldInfo> fields;
  std::vector<uint32_t> offsets;  // of each field inside the record (after the mark)
};

// Reads the descriptors of the header region `bytes` (header included, at least
// kHeaderSize bytes): (header length - 32) / 32 of them, stopping at 0x0D.
Layout decode_layout(const Header& header, std::string_view bytes);

// The bytes of a new empty table with `fields`: header dated `today`,
// descriptors, 0x0D 0x00 and the end mark.
// REQUIRES: 1..2046 valid fields whose widths add up to at most 65534.
std::string empty_table(const std::vector<FieldInfo>& fields, Date today);

}  // namespace rt::dbf
