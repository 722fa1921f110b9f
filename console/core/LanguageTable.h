// The numbered interface texts: the built-in Russian table, the choice of the current
// language among those of the login, and the file conlan that carries the connect
// dialog's texts of the last language to the next start.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/LoginReply.h"

namespace vl::console {

inline constexpr std::string_view kBuiltInLanguageName = "Русский";

const std::array<std::string_view, kLanguageTextCount>& BuiltInTexts();

struct LanguageState {
  std::vector<Language> languages;  // fixed after the login
  std::vector<std::string> texts;   // the current language's texts
  int index = -1;

  // Entry n of the current language, or the built-in text before any is chosen.
  std::string Entry(int n) const;
};

// Makes the language named `name` current; with no languages at all the built-in table
// becomes the one language. Returns true when it did so (the language box then needs
// the built-in name as its item).
bool ChooseLanguage(LanguageState& state, std::string_view name);

// A device title in the current language: entry 23, a blank and the caption's last eight
// characters when the first of them is 'Q'; entry 23 alone otherwise.
std::string TitleCaption(std::string_view caption, std::string_view entry23);

// conlan: eight entries, each a length byte and that many CP1251 bytes. Entries are
// given and returned in UTF-8, in this order: language name, dialog caption, Label1,
// Label2, Label3, Button1, connection error text, refusal text.
inline constexpr std::size_t kConlanEntries = 8;
std::string EncodeConlan(const std::array<std::string, kConlanEntries>& entries);
// The entries present, in order; a file cut short gives fewer (an entry cut in its text
// is dropped).
std::vector<std::string> DecodeConlan(std::string_view bytes);
// The eight entries of the current language.
std::array<std::string, kConlanEntries> ConlanOf(const LanguageState& state);

}  // namespace vl::console
