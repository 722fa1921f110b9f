#include "common/ShippedDeviceFiles.h"

#include <string>
#include <string_view>

namespace vl {

namespace {

// A free record holds what the service writes into a record it hands to a new device, so
// the first device sees the same bytes either way.
constexpr std::uint8_t kFullQuality = 100;

struct ShippedShape {
  std::size_t records;
  std::size_t trailerSize;  // the legend line, CR LF included
  bool legend;
};

ShippedShape ShapeOf(DeviceFileKind kind) {
  switch (kind) {
    case DeviceFileKind::Qt: return {25, 503, true};
    case DeviceFileKind::Qb: return {5, 621, true};
    case DeviceFileKind::Qc: return {30, 502, true};
    case DeviceFileKind::Qms: break;
  }
  return {5, 80, false};
}

// UTF-8 Cyrillic to CP1251, enough for the legend's own words.
std::string Cp1251(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = utf8[i];
    if (c < 0x80 || i + 1 >= utf8.size()) {
      out += static_cast<char>(c);
      continue;
    }
    unsigned cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
    if (c >= 0xE0 && i + 2 < utf8.size()) {
      cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
      i += 2;
    } else {
      i += 1;
    }
    if (cp >= 0x410 && cp <= 0x44F) out += static_cast<char>(cp - 0x410 + 0xC0);
    else if (cp == 0x401) out += '\xA8';
    else if (cp == 0x451) out += '\xB8';
    else if (cp == 0x2116) out += '\xB9';
    else out += '?';
  }
  return out;
}

void Put(std::vector<std::uint8_t>& buf, std::size_t at, std::string_view text) {
  for (std::size_t i = 0; i < text.size() && at + i < buf.size(); ++i)
    buf[at + i] = static_cast<std::uint8_t>(text[i]);
}

void PutRecord(std::vector<std::uint8_t>& out, DeviceFileKind kind, std::size_t number) {
  const auto& l = LayoutOf(kind);
  std::vector<std::uint8_t> r(l.recordSize, ' ');
  char num[3] = {static_cast<char>('0' + number / 10 % 10), static_cast<char>('0' + number % 10),
                 0};
  Put(r, kRecordNumberOffset, num);
  Put(r, 2, ":-:");
  Put(r, kSerialOffset + kDeviceSerialLength, ":");
  for (std::size_t k = 0; k < l.lineSlots; ++k) {
    std::size_t slot = l.firstSlot + kLineSlotSize * k;
    Put(r, slot, "-:");
    Put(r, slot + kLineSlotSize - 1, ":");
  }
  if (kind == DeviceFileKind::Qb) {
    r[kMsk1Offset] = 0;
    r[kMsk1Offset + 1] = ':';
    r[kMsk2Offset] = 0;
    r[kMsk2Offset + 1] = ':';
    Put(r, 595, "00:0000 :");  // reserved values nobody reads
  }
  r[l.qualityOffset] = kFullQuality;
  r[l.syncMarkOffset] = kMarkOff;
  r[l.recordSize - 2] = '\r';
  r[l.recordSize - 1] = '\n';
  out.insert(out.end(), r.begin(), r.end());
}

// Column captions placed over the fields they name.
std::vector<std::uint8_t> Legend(DeviceFileKind kind, std::size_t size) {
  const auto& l = LayoutOf(kind);
  std::vector<std::uint8_t> line(size, ' ');
  Put(line, 0, Cp1251("№"));
  Put(line, kOnlineMarkOffset, Cp1251("С"));
  Put(line, kSerialOffset, Cp1251("Серийный номер"));
  for (std::size_t k = 0; k < l.lineSlots; ++k)
    Put(line, *LineNameOffset(kind, k), Cp1251("Линия " + std::to_string(k + 1)));
  line[size - 2] = '\r';
  line[size - 1] = '\n';
  return line;
}

}  // namespace

std::vector<std::uint8_t> ShippedDeviceFile(DeviceFileKind kind) {
  const auto shape = ShapeOf(kind);
  std::vector<std::uint8_t> out;
  for (std::size_t i = 1; i <= shape.records; ++i) PutRecord(out, kind, i);
  if (shape.legend) {
    auto legend = Legend(kind, shape.trailerSize);
    out.insert(out.end(), legend.begin(), legend.end());
  } else {
    std::vector<std::uint8_t> blank(shape.trailerSize, ' ');
    blank[shape.trailerSize - 2] = '\r';
    blank[shape.trailerSize - 1] = '\n';
    out.insert(out.end(), blank.begin(), blank.end());
  }
  return out;
}

}  // namespace vl
