// Encoding and checking of the header and field descriptors; the layout
// itself is drawn in dbf_format.h.
#include "runtime/table/dbf_format.h"

#include <algorithm>
#include <cstring>

#include "runtime/text/date.h"

namespace rt::dbf {

namespace {

// The casts to uint8_t keep bytes above 0x7F from being sign-extended into the high bits. Bytes
// 0x41 0x01 give 0x0141, or 321.
uint16_t get16(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}

uint32_t get32(const char* p) {
  return static_cast<uint32_t>(get16(p)) | static_cast<uint32_t>(get16(p + 2)) << 16;
}

void put16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}

void put32(char* p, uint32_t v) {
  put16(p, static_cast<uint16_t>(v & 0xFFFF));
  put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// Decodes one descriptor; false when it is malformed.
bool decode_descriptor(const char* p, FieldInfo& field) {
  // The name ends at the first zero byte or after 11 bytes, and then loses its trailing blanks. A
  // name of blanks alone is malformed.
  size_t length = 0;
  while (length < 11 && p[length] != '\0') ++length;
  while (length > 0 && p[length - 1] == ' ') --length;
  if (length == 0) return false;
  field.name.assign(p, length);
  for (char& c : field.name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Control characters make the descriptor malformed; bytes from 0x80 up pass because the
    // comparison is unsigned.
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  int width = static_cast<uint8_t>(p[16]);
  int decimals = static_cast<uint8_t>(p[17]);
  switch (p[11]) {
    case 'C':
      field.type = FieldType::Character;
      // Character fields have no decimals, so that byte extends the width: 44 and 1 give 44 + 256
      // = 300.
      field.width = width | decimals << 8;
      field.decimals = 0;
      return field.width >= 1;
    case 'N':
      field.type = FieldType::Numeric;
      field.width = width;
      field.decimals = decimals;
      // A point needs a digit before it: "0.5" in N 3.1, never N 2.1.
      return width >= 1 && (decimals == 0 || decimals <= width - 2);
    case 'D':
      field.type = FieldType::Date;
      field.width = width;
      field.decimals = 0;
      return width == 8;
    case 'L':
      field.type = FieldType::Logical;
      field.width = width;
      field.decimals = 0;
      return width == 1;
    default:
      return false;
  }
}

}  // namespace

Header decode_header(const char* bytes) {
  Header h;
  h.version = static_cast<uint8_t>(bytes[0]);
  h.year = static_cast<uint8_t>(bytes[1]);
  h.month = static_cast<uint8_t>(bytes[2]);
  h.day = static_cast<uint8_t>(bytes[3]);
  h.record_count = get32(bytes + 4);
  h.header_length = get16(bytes + 8);
  h.record_length = get16(bytes + 10);
  // Bytes 12 to 31 are kept uninterpreted so that encode_header can write them back unchanged.
  std::memcpy(h.rest.data(), bytes + 12, h.rest.size());
  return h;
}

void encode_header(const Header& h, char* out) {
  out[0] = static_cast<char>(h.version);
  out[1] = static_cast<char>(h.year);
  out[2] = static_cast<char>(h.month);
  out[3] = static_cast<char>(h.day);
  put32(out + 4, h.record_count);
  put16(out + 8, h.header_length);
  put16(out + 10, h.record_length);
  std::memcpy(out + 12, h.rest.data(), h.rest.size());
}

void stamp_date(Header& header, Date today) {
  if (today.empty()) return;
  CivilDate c = civil(today);
  // One byte holds the years 1900..2155; later ones keep the last representable.
  header.year = static_cast<uint8_t>(std::clamp(c.year - 1900, 0, 255));
  header.month = static_cast<uint8_t>(c.month);
  header.day = static_cast<uint8_t>(c.day);
}

bool known_version(uint8_t version) { return version == kVersion; }

void encode_descriptor(const FieldInfo& field, char* out) {
  // Clearing first pads the name and zeroes the reserved bytes. With at most 10 name bytes copied,
  // the eleventh stays zero and ends the name.
  std::memset(out, 0, kDescriptorSize);
  std::memcpy(out, field.name.data(), std::min<size_t>(field.name.size(), kMaxNameLength));
  out[11] = static_cast<char>(field.type);
  if (field.type == FieldType::Character) {
    // The reverse of decode_descriptor: width 300 is stored as 44 and 1.
    out[16] = static_cast<char>(field.width & 0xFF);
    out[17] = static_cast<char>(field.width >> 8);
  } else {
    out[16] = static_cast<char>(field.width);
    out[17] = static_cast<char>(field.decimals);
  }
}

Layout decode_layout(const Header& header, std::string_view bytes) {
  Layout layout;
  // The header length comes from the file and may exceed the bytes at hand, so the smaller of the
  // two bounds the reads.
  size_t end = std::min<size_t>(header.header_length, bytes.size());
  // Division drops a partial descriptor at the end. A header length of 130 gives (130 - 32) / 32 =
  // 3, leaving the two closing bytes out.
  size_t count = end >= kHeaderSize ? (end - kHeaderSize) / kDescriptorSize : 0;
  // Offset 0 is the removal mark, so fields start at 1. Widths 10 and 8 give offsets 1 and 11, and
  // the final 19 must equal the record length.
  uint32_t offset = 1;
  for (size_t i = 0; i < count; ++i) {
    const char* p = bytes.data() + kHeaderSize + i * kDescriptorSize;
    if (*p == kTerminator) break;
    FieldInfo field;
    if (!decode_descriptor(p, field)) {
      // Fields decoded before the bad one stay in the layout, so callers must look at the status
      // first.
      layout.status = LayoutStatus::kBadDescriptor;
      return layout;
    }
    layout.offsets.push_back(offset);
    offset += static_cast<uint32_t>(field.width);
    layout.fields.push_back(std::move(field));
  }
  if (layout.fields.empty()) {
    layout.status = LayoutStatus::kNoFields;
  } else if (offset != header.record_length) {
    layout.status = LayoutStatus::kRecordLength;
  }
  return layout;
}

std::string empty_table(const std::vector<FieldInfo>& fields, Date today) {
  Header h;
  stamp_date(h, today);
  // Two fields give 32 + 64 + 2 = 98. The terminator then goes to byte 96, byte 97 keeps its zero
  // fill, and the end mark at 98 makes 99 bytes in all.
  h.header_length = static_cast<uint16_t>(kHeaderSize + fields.size() * kDescriptorSize + 2);
  int length = 1;
  for (const FieldInfo& f : fields) length += f.width;
  // The limits required in the header keep both 16-bit casts exact: widths of 65534 plus the mark
  // make 65535.
  h.record_length = static_cast<uint16_t>(length);
  std::string bytes(h.header_length + 1u, '\0');
  encode_header(h, bytes.data());
  for (size_t i = 0; i < fields.size(); ++i) {
    encode_descriptor(fields[i], bytes.data() + kHeaderSize + i * kDescriptorSize);
  }
  bytes[h.header_length - 2u] = kTerminator;
  bytes[h.header_length] = kEndMark;
  return bytes;
}

}  // namespace rt::dbf
