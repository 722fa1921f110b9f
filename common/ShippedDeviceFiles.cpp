#include "common/ShippedDeviceFiles.h"

#include <string>
#include <string_view>

#include "common/platform/Cp1251.h"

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
  Put(line, 0, Utf8ToCp1251("№"));
  Put(line, kOnlineMarkOffset, Utf8ToCp1251("С"));
  Put(line, kSerialOffset, Utf8ToCp1251("Серийный номер"));
  for (std::size_t k = 0; k < l.lineSlots; ++k)
    Put(line, *LineNameOffset(kind, k), Utf8ToCp1251("Линия " + std::to_string(k + 1)));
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
