#include "common/platform/Cp1251.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace vl {
namespace {

// Unicode of the bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// (code point, byte) sorted by code point, for the way back.
constexpr auto kReverse = [] {
  std::array<std::pair<char16_t, uint8_t>, 128> r{};
  for (int i = 0; i < 128; ++i) r[i] = {kHigh[i], static_cast<uint8_t>(0x80 + i)};
  std::sort(r.begin(), r.end());
  return r;
}();

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char ToCp1251(uint32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  if (c > 0xFFFF) return '?';
  const std::pair<char16_t, uint8_t> key{static_cast<char16_t>(c), 0};
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), key);
  if (it == kReverse.end() || it->first != c) return '?';
  return static_cast<char>(it->second);
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (char ch : cp1251) {
    auto b = static_cast<uint8_t>(ch);
    AppendUtf8(out, b < 0x80 ? b : kHigh[b - 0x80]);
  }
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  const size_t n = utf8.size();
  auto byte = [&](size_t k) { return static_cast<uint8_t>(utf8[k]); };
  while (i < n) {
    uint8_t b = byte(i);
    if (b < 0x80) {
      // A run of ASCII, the most of what call rows hold, goes across as it is.
      size_t end = i + 1;
      while (end < n && byte(end) < 0x80) ++end;
      out.append(utf8.data() + i, end - i);
      i = end;
      continue;
    }
    size_t len;
    uint32_t c;
    uint32_t min;
    if ((b & 0xE0) == 0xC0) {
      len = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, c = b & 0x07, min = 0x10000;
    } else {
      out += '?';  // a continuation byte or 0xF8..0xFF where a character should start
      ++i;
      continue;
    }
    size_t k = 1;
    while (k < len && i + k < n && (byte(i + k) & 0xC0) == 0x80) {
      c = (c << 6) | (byte(i + k) & 0x3F);
      ++k;
    }
    if (k < len) {
      out += '?';  // truncated: resume at the byte that broke the sequence
      i += k;
      continue;
    }
    i += len;
    bool valid = c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    out += valid ? ToCp1251(c) : '?';
  }
  return out;
}

}  // namespace vl
