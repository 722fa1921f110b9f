#include "common/platform/Registry.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <functional>
#include <limits>
#include <variant>

#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/WholeFile.h"

namespace vl {
namespace {

using Value = std::variant<uint32_t, std::string>;

struct Entry {
  std::string name;
  Value value;
};

struct Section {
  std::string key;
  std::vector<Entry> entries;
};

using Document = std::vector<Section>;

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// "SOFTWARE\Vocalon4\" and "SOFTWARE\Vocalon4" are one key.
std::string_view TrimKey(std::string_view key) {
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  return key;
}

bool IsBelow(std::string_view key, std::string_view parent) {
  return key.size() > parent.size() && key[parent.size()] == '\\' && SameText(key.substr(0, parent.size()), parent);
}

std::optional<uint32_t> ParseDword(std::string_view text) {
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

Section* FindSection(Document& doc, std::string_view key) {
  for (auto& s : doc)
    if (SameText(s.key, key)) return &s;
  return nullptr;
}

Document Parse(std::string_view text) {
  Document doc;
  Section* current = nullptr;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;

    if (line.front() == '[') {
      current = nullptr;
      if (line.back() != ']') continue;
      std::string_view key = TrimKey(line.substr(1, line.size() - 2));
      if (key.empty()) continue;
      current = FindSection(doc, key);  // a repeated section adds to the first
      if (!current) current = &doc.emplace_back(Section{std::string(key), {}});
      continue;
    }
    size_t eq = line.find('=');
    if (!current || eq == std::string_view::npos) continue;
    std::string_view name = line.substr(0, eq);
    std::string_view typed = line.substr(eq + 1);
    Value value;
    if (typed.starts_with("dword:")) {
      auto v = ParseDword(typed.substr(6));
      if (!v) continue;
      value = *v;
    } else if (typed.starts_with("str:")) {
      value = std::string(typed.substr(4));
    } else {
      continue;
    }
    bool replaced = false;  // a repeated name: the last one counts
    for (auto& e : current->entries)
      if (SameText(e.name, name)) e.value = value, replaced = true;
    if (!replaced) current->entries.push_back({std::string(name), std::move(value)});
  }
  return doc;
}

std::string Serialize(const Document& doc) {
  std::string out;
  for (const auto& s : doc) {
    if (!out.empty()) out += '\n';
    out += '[' + s.key + "]\n";
    for (const auto& e : s.entries) {
      out += e.name + '=';
      if (auto* d = std::get_if<uint32_t>(&e.value))
        out += "dword:" + std::to_string(*d);
      else
        out += "str:" + std::get<std::string>(e.value);
      out += '\n';
    }
  }
  return out;
}

// The whole file; nullopt when it does not exist. Any other failure is an error, so that a write
// never replaces a registry it could not read.
std::optional<std::string> ReadFile(const std::filesystem::path& file, std::error_code& ec) {
  auto text = ReadWholeFile(file, std::numeric_limits<std::size_t>::max(), ec);
  if (ec == std::errc::no_such_file_or_directory) ec.clear();
  return text;
}

Document Load(const std::filesystem::path& file) {
  std::error_code ec;
  auto text = ReadFile(file, ec);
  return text ? Parse(*text) : Document{};
}

bool ValidKey(std::string_view key) {
  return !key.empty() && key.find_first_of(std::string_view("]\r\n\0", 4)) == std::string_view::npos;
}

bool ValidName(std::string_view name) {
  if (name.starts_with('[')) return false;  // would read back as a section line
  return name.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

// Reads, changes and replaces the file under an flock on "<file>.lock", so that a concurrent
// writer's changes are read before ours are written. change returns false when nothing changed.
std::error_code Update(const std::filesystem::path& file, const std::function<bool(Document&)>& change) {
  std::filesystem::path lockFile = file;
  lockFile += ".lock";
  int lock = open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 && errno == ENOENT && !file.parent_path().empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    lock = open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  }
  if (lock < 0) return {errno, std::generic_category()};
  while (flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR) {
      std::error_code ec{errno, std::generic_category()};
      close(lock);
      return ec;
    }
  }

  std::error_code ec;
  auto text = ReadFile(file, ec);
  if (!ec) {
    Document doc = text ? Parse(*text) : Document{};
    if (change(doc)) {
      // Keep the mode an administrator gave the file; a new file is readable by all, as
      // HKEY_LOCAL_MACHINE was.
      struct stat st;
      mode_t mode = stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
      ec = WriteExchangeFile(file, Serialize(doc), {.mode = mode, .sync = true});
    }
  }
  close(lock);
  return ec;
}

std::error_code SetValue(const std::filesystem::path& file, std::string_view key, std::string_view name,
                         Value value) {
  key = TrimKey(key);
  if (!ValidKey(key) || !ValidName(name)) return std::make_error_code(std::errc::invalid_argument);
  return Update(file, [&](Document& doc) {
    Section* s = FindSection(doc, key);
    if (!s) s = &doc.emplace_back(Section{std::string(key), {}});
    for (auto& e : s->entries) {
      if (SameText(e.name, name)) {
        if (e.value == value) return false;
        e.value = std::move(value);
        return true;
      }
    }
    s->entries.push_back({std::string(name), std::move(value)});
    return true;
  });
}

}  // namespace

std::filesystem::path Registry::DefaultFile() {
  if (const char* env = getenv(names::kRegistryFileEnv); env && *env) return env;
  return std::filesystem::path(names::kRegistryFile);
}

Registry::Registry() : file_(DefaultFile()) {}

Registry::Registry(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<uint32_t> Registry::GetDword(std::string_view key, std::string_view name) const {
  Document doc = Load(file_);
  if (Section* s = FindSection(doc, TrimKey(key)))
    for (const auto& e : s->entries)
      if (SameText(e.name, name)) {
        if (auto* v = std::get_if<uint32_t>(&e.value)) return *v;
        return std::nullopt;
      }
  return std::nullopt;
}

std::optional<std::string> Registry::GetString(std::string_view key, std::string_view name) const {
  Document doc = Load(file_);
  if (Section* s = FindSection(doc, TrimKey(key)))
    for (const auto& e : s->entries)
      if (SameText(e.name, name)) {
        if (auto* v = std::get_if<std::string>(&e.value)) return *v;
        return std::nullopt;
      }
  return std::nullopt;
}

bool Registry::KeyExists(std::string_view key) const {
  Document doc = Load(file_);
  return FindSection(doc, TrimKey(key)) != nullptr;
}

std::vector<std::string> Registry::ValueNames(std::string_view key) const {
  std::vector<std::string> names;
  Document doc = Load(file_);
  if (Section* s = FindSection(doc, TrimKey(key)))
    for (const auto& e : s->entries) names.push_back(e.name);
  return names;
}

std::error_code Registry::SetDword(std::string_view key, std::string_view name, uint32_t value) {
  return SetValue(file_, key, name, value);
}

std::error_code Registry::SetString(std::string_view key, std::string_view name, std::string_view value) {
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return std::make_error_code(std::errc::invalid_argument);
  return SetValue(file_, key, name, std::string(value));
}

std::error_code Registry::DeleteValue(std::string_view key, std::string_view name) {
  key = TrimKey(key);
  return Update(file_, [&](Document& doc) {
    Section* s = FindSection(doc, key);
    if (!s) return false;
    auto n = std::erase_if(s->entries, [&](const Entry& e) { return SameText(e.name, name); });
    return n > 0;
  });
}

std::error_code Registry::DeleteKey(std::string_view key) {
  key = TrimKey(key);
  if (key.empty()) return std::make_error_code(std::errc::invalid_argument);
  return Update(file_, [&](Document& doc) {
    auto n = std::erase_if(doc, [&](const Section& s) { return SameText(s.key, key) || IsBelow(s.key, key); });
    return n > 0;
  });
}

}  // namespace vl
