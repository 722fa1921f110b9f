#include "console/core/LanguageTable.h"

#include "common/platform/Cp1251.h"

namespace vl::console {

std::string LanguageState::Entry(int n) const {
  if (n < 0 || n >= static_cast<int>(kLanguageTextCount)) return {};
  if (static_cast<std::size_t>(n) < texts.size()) return texts[static_cast<std::size_t>(n)];
  return std::string(BuiltInTexts()[static_cast<std::size_t>(n)]);
}

bool ChooseLanguage(LanguageState& state, std::string_view name) {
  for (std::size_t i = 0; i < state.languages.size(); ++i) {
    if (state.languages[i].name != name) continue;
    state.texts = state.languages[i].texts;
    state.index = static_cast<int>(i);
    return false;
  }
  if (state.languages.empty()) {
    Language builtIn{std::string(kBuiltInLanguageName), {}};
    for (auto text : BuiltInTexts()) builtIn.texts.emplace_back(text);
    state.texts = builtIn.texts;
    state.languages.push_back(std::move(builtIn));
    state.index = 0;
    return true;
  }
  if (state.texts.empty()) {
    state.texts = state.languages[0].texts;
    state.index = 0;
  }
  return false;
}

std::string TitleCaption(std::string_view caption, std::string_view entry23) {
  // Counted in characters: the captions may hold Cyrillic letters.
  std::string cp = Utf8ToCp1251(caption);
  if (cp.size() > 7 && cp[cp.size() - 8] == 'Q')
    return std::string(entry23) + " " + Cp1251ToUtf8(cp.substr(cp.size() - 8));
  return std::string(entry23);
}

std::string EncodeConlan(const std::array<std::string, kConlanEntries>& entries) {
  std::string out;
  for (const auto& entry : entries) {
    std::string text = Utf8ToCp1251(entry).substr(0, 255);
    out += static_cast<char>(text.size());
    out += text;
  }
  return out;
}

std::vector<std::string> DecodeConlan(std::string_view bytes) {
  std::vector<std::string> entries;
  while (entries.size() < kConlanEntries && !bytes.empty()) {
    std::size_t length = static_cast<unsigned char>(bytes.front());
    if (bytes.size() < 1 + length) break;
    entries.push_back(Cp1251ToUtf8(bytes.substr(1, length)));
    bytes.remove_prefix(1 + length);
  }
  return entries;
}

std::array<std::string, kConlanEntries> ConlanOf(const LanguageState& state) {
  std::string name = state.index >= 0 && static_cast<std::size_t>(state.index) < state.languages.size()
                         ? state.languages[static_cast<std::size_t>(state.index)].name
                         : std::string(kBuiltInLanguageName);
  return {name,           state.Entry(102), state.Entry(103), state.Entry(104),
          state.Entry(105), state.Entry(106), state.Entry(145), state.Entry(144)};
}

}  // namespace vl::console
