#include "common/platform/Cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace vl {
namespace {

// glibc's own converter, as an independent reference.
std::string IconvToUtf8(std::string_view in) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
  std::string src(in), out(in.size() * 4 + 4, '\0');
  char* ip = src.data();
  char* op = out.data();
  size_t il = src.size(), ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "<iconv failed>";
  out.resize(out.size() - ol);
  return out;
}

TEST(Cp1251, RussianGoldenBytes) {
  const std::string cp = "\xD0\xF3\xF1\xF1\xEA\xE8\xE9";  // "Русский"
  EXPECT_EQ(Cp1251ToUtf8(cp), "Русский");
  EXPECT_EQ(Utf8ToCp1251("Русский"), cp);
  EXPECT_EQ(Utf8ToCp1251("Ёё №5 €"), "\xA8\xB8 \xB9\x35 \x88");
}

TEST(Cp1251, EveryByteMatchesIconvAndRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    std::string utf8 = Cp1251ToUtf8(one);
    if (b != 0x98) {  // iconv leaves 0x98 unassigned
      EXPECT_EQ(utf8, IconvToUtf8(one)) << std::hex << b;
    }
    EXPECT_EQ(Utf8ToCp1251(utf8), one) << std::hex << b;
  }
  EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xC2\x98");
}

TEST(Cp1251, UnmappableAndMalformedUtf8BecomeQuestionMarks) {
  struct Case {
    std::string_view utf8;
    std::string_view cp1251;
  } cases[] = {
      {"a\xE4\xB8\xADz", "a?z"},            // CJK: no byte for it
      {"\xF0\x9F\x98\x80", "?"},            // emoji, 4 bytes
      {"\x80\xBFx", "??x"},                 // stray continuation bytes
      {"\xC0\xAF", "?"},                    // overlong '/'
      {"\xED\xA0\x80", "?"},                // surrogate
      {"\xF4\x90\x80\x80", "?"},            // above U+10FFFF
      {"\xD0", "?"},                        // truncated at the end
      {"\xD0x\xD0\x90", "?x\xC0"},          // truncated in the middle; what follows survives
      {"\xE2\x82", "?"},                    // truncated three-byte form
      {"\xFF\xFE", "??"},                   // never valid
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
}

}  // namespace
}  // namespace vl
