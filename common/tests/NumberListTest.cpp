#include "common/NumberList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace vl {
namespace {

using Texts = std::vector<std::string>;

TEST(NumberList, ExpandsAsListed) {
  struct Case {
    const char* text;
    Texts expanded;
  } cases[] = {
      {"100-103;205, 3", {"100", "101", "102", "103", "205", "3"}},
      {"07-10", {"07", "08", "09", "10"}},
      {"12-10", {}},                                   // reversed: nothing
      {"001-012", {"001", "002", "003", "004", "005", "006", "007", "008", "009", "010",
                   "011", "012"}},
      {"98-101", {"98", "99", "100", "101"}},
      {"8-12", {"8", "9", "10", "11", "12"}},
      {"099-101", {"099", "100", "101"}},
      {"5;5;4-6;05", {"5", "4", "6", "05"}},          // each text once, first place kept
      {"01-03;1-3", {"01", "02", "03", "1", "2", "3"}},  // padded texts differ from plain
      {";; ,, ;", {}},
      {"-5;-;a-b;1-x;x-1;1-2-3", {"-5", "-"}},         // leading '-' is a plain item
      {"201 202", {"201", "202"}},
      {"K1;Line 2", {"K1", "Line", "2"}},
      {"2147483646-2147483647", {"2147483646", "2147483647"}},
      {"2147483647-2147483648", {}},                 // beyond 32 bits: not a whole number
      {"0-0", {"0"}},
      {"000-001", {"000", "001"}},
  };
  for (const auto& c : cases) {
    NumberList list(c.text);
    ASSERT_TRUE(list.Texts()) << c.text;
    EXPECT_EQ(*list.Texts(), c.expanded) << c.text;
    EXPECT_EQ(list.Empty(), c.expanded.empty()) << c.text;
  }
}

TEST(NumberList, AddKeepsWhatWasHeld) {
  NumberList list("100-101");
  ExpandNumberList("101;102", list);
  EXPECT_EQ(*list.Texts(), (Texts{"100", "101", "102"}));
}

TEST(NumberList, LargeRangeIsMatchedByBoundsWithListedMeaning) {
  NumberList list("0000001-9999999;abc");
  EXPECT_EQ(list.Texts(), std::nullopt);
  struct Case {
    const char* text;
    bool in;
  } cases[] = {
      {"0000001", true}, {"0123456", true}, {"9999999", true}, {"1", false},
      {"0000000", false}, {"00000001", false}, {"10000000", false}, {"abc", true},
      {"", false},       {"000000a", false}, {"+000001", false},
  };
  for (const auto& c : cases) EXPECT_EQ(list.Contains(c.text), c.in) << c.text;

  // Past the lower bound's width values are written unpadded.
  NumberList wide("05-2000000000");
  EXPECT_TRUE(wide.Contains("05"));
  EXPECT_TRUE(wide.Contains("99"));
  EXPECT_TRUE(wide.Contains("100"));
  EXPECT_TRUE(wide.Contains("2000000000"));
  EXPECT_FALSE(wide.Contains("5"));
  EXPECT_FALSE(wide.Contains("0100"));
  EXPECT_FALSE(wide.Contains("04"));
  EXPECT_FALSE(wide.Contains("2000000001"));
  EXPECT_FALSE(wide.Contains("99999999999999999999"));

  // Leading zeros make each value wide: 5000 values of 2000 digits are not listed.
  const std::string zeros(1996, '0');
  NumberList padded(zeros + "0001-" + zeros + "5000");
  EXPECT_EQ(padded.Texts(), std::nullopt);
  EXPECT_TRUE(padded.Contains(zeros + "4999"));
  EXPECT_FALSE(padded.Contains("4999"));
}

// The simple walk the index replaces: every item in turn, a range by its definition (a
// text is in a-b when some v in a..b, padded to a's width, is that text).
struct WalkedList {
  struct Item {
    std::string text;  // a plain item when width is 0
    long a = 0, b = 0;
    std::size_t width = 0;
  };
  std::vector<Item> items;

  static std::string Padded(long v, std::size_t width) {
    std::string s = std::to_string(v);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
  }
  bool Contains(const std::string& t) const {
    const bool digits = !t.empty() && t.size() <= 10 &&
                        std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    for (const Item& it : items) {
      if (it.width == 0 && it.text == t) return true;
      if (it.width && digits) {
        long v = std::stol(t);
        if (v >= it.a && v <= it.b && Padded(v, it.width) == t) return true;
      }
    }
    return false;
  }
};

// Random lists of plain items and ranges (narrow and wide, with and without leading zeros,
// small enough to list and too large to), asked about random texts against the walk.
TEST(NumberList, ContainsAgreesWithTheSimpleWalk) {
  std::mt19937 rng(7);
  auto number = [&](int digits) {
    std::string s;
    for (int i = 0; i < digits; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
  };
  for (int round = 0; round < 400; ++round) {
    std::string text;
    WalkedList walk;
    for (int n = 1 + rng() % 8; n > 0; --n) {
      std::string a = number(1 + rng() % 4), b = number(1 + rng() % (round % 2 ? 9 : 5));
      text += a + "-" + b + (rng() % 2 ? ";" : ",");
      walk.items.push_back({"", std::stol(a), std::stol(b), a.size()});
      if (rng() % 2) {
        walk.items.push_back({rng() % 4 ? number(1 + rng() % 5) : "K" + number(1)});
        text += walk.items.back().text + " ";
      }
    }
    NumberList list(text);
    for (int q = 0; q < 300; ++q) {
      std::string t = number(1 + rng() % 9);
      EXPECT_EQ(list.Contains(t), walk.Contains(t)) << text << " ? " << t;
    }
    for (const auto& it : walk.items) {
      if (it.width == 0) {
        EXPECT_TRUE(list.Contains(it.text));
        continue;
      }
      for (long v : {it.a, it.b, (it.a + it.b) / 2, it.a - 1, it.b + 1, 0L})
        for (std::size_t w : {it.width, it.width + 1, std::size_t{1}}) {
          if (v < 0) continue;
          std::string t = WalkedList::Padded(v, w);
          EXPECT_EQ(list.Contains(t), walk.Contains(t)) << text << " ? " << t;
        }
    }
  }
}

// Intersects against the two full expansions, on lists small enough to expand.
TEST(NumberList, IntersectsAgreesWithTheExpansions) {
  std::mt19937 rng(11);
  auto number = [&](int digits) {
    std::string s;
    for (int i = 0; i < digits; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
  };
  auto randomList = [&] {
    std::string text;
    for (int n = rng() % 4; n > 0; --n) {
      if (rng() % 3) text += number(1 + rng() % 3) + "-" + number(1 + rng() % 3) + ";";
      else text += number(1 + rng() % 3) + ";";
    }
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string a = randomList(), b = randomList();
    NumberList la(a), lb(b);
    auto ta = la.Texts(), tb = lb.Texts();
    ASSERT_TRUE(ta && tb);
    bool meet = std::any_of(ta->begin(), ta->end(), [&](const std::string& t) {
      return std::find(tb->begin(), tb->end(), t) != tb->end();
    });
    EXPECT_EQ(la.Intersects(lb), meet) << a << " / " << b;
  }
}

TEST(NumberList, IntersectsAcrossTextsAndRanges) {
  struct Case {
    const char* a;
    const char* b;
    bool meet;
  } cases[] = {
      {"101-103", "102", true},
      {"101-103", "104", false},
      {"101-103", "", false},
      {"1-99999", "50000", true},                 // range kept by bounds vs text
      {"1-99999", "00050", false},
      {"1-99999", "90000-200000", true},          // two bound ranges overlapping
      {"1-99999", "100000-200000", false},
      {"00001-99999", "1-99999", true},           // 10000 and up are written alike
      {"00001-09999", "1-99999", false},          // below that the widths differ
      {"00001-09999", "00005-20000", true},
      {"K1;K2", "K2", true},
      {"1-3", "01-03", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberList(c.a).Intersects(NumberList(c.b)), c.meet) << c.a << " / " << c.b;
    EXPECT_EQ(NumberList(c.b).Intersects(NumberList(c.a)), c.meet) << c.b << " / " << c.a;
  }
}

TEST(NumberList, HostileTextStaysBounded) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "0-2147483647;1-9999;";
  NumberList list(text);
  EXPECT_TRUE(list.Contains("2147483647"));
  EXPECT_TRUE(list.Contains("9999"));
  EXPECT_FALSE(list.Contains("2147483648"));
}

}  // namespace
}  // namespace vl
