#include "console/core/DesktopApps.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace vl::console {
namespace {

namespace fs = std::filesystem;

// Desktop entries and caches are small; anything larger is not one.
constexpr std::uintmax_t kMaxEntryBytes = 1 << 20;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string> SplitList(std::string_view value) {
  std::vector<std::string> out;
  std::string item;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      item += value[++i];
    } else if (c == ';') {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) out.push_back(item);
  return out;
}

// Unescapes a string value (\s \n \t \r \\).
std::string Unescape(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    char n = v[++i];
    out += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
  }
  return out;
}

// Key-value pairs of one group of an ini-like text.
std::map<std::string, std::string> Group(std::string_view text, std::string_view group) {
  std::map<std::string, std::string> out;
  bool in = false;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    std::string_view l = Trim(line);
    if (l.empty() || l[0] == '#') continue;
    if (l[0] == '[') {
      in = l.size() == group.size() + 2 && l.back() == ']' && l.substr(1, group.size()) == group;
      continue;
    }
    if (!in) continue;
    std::size_t eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    out.emplace(std::string(Trim(l.substr(0, eq))), std::string(Trim(l.substr(eq + 1))));
  }
  return out;
}

std::optional<std::string> ReadSmall(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec || size > kMaxEntryBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void AddPaths(std::vector<fs::path>& out, const char* env, const char* fallback, const char* sub) {
  const char* v = std::getenv(env);
  std::string list = v && *v ? v : fallback;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) out.push_back(fs::path(list.substr(start, end - start)) / sub);
    start = end + 1;
  }
}

std::string HomeDir(const char* rel) {
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + rel;
}

// Entries below an applications folder, by desktop id (subfolders joined with '-').
void CollectEntries(const fs::path& dir, std::map<std::string, fs::path>& out) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it.depth() > 4) it.disable_recursion_pending();
    const fs::path& p = it->path();
    if (p.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
    std::string id = fs::relative(p, dir, ec).generic_string();
    std::replace(id.begin(), id.end(), '/', '-');
    out.emplace(id, p);
  }
}

}  // namespace

std::optional<std::vector<std::string>> SplitExec(std::string_view exec) {
  std::vector<std::string> args;
  std::string arg;
  bool quoted = false, have = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
        arg += exec[++i];
      } else {
        arg += c;
      }
    } else if (c == '"') {
      quoted = have = true;
    } else if (c == ' ' || c == '\t') {
      if (have) args.push_back(arg);
      arg.clear();
      have = false;
    } else {
      arg += c;
      have = true;
    }
  }
  if (quoted) return std::nullopt;
  if (have) args.push_back(arg);
  if (args.empty()) return std::nullopt;
  return args;
}

std::optional<DesktopApp> ParseDesktopEntry(std::string_view text, std::string id) {
  auto g = Group(text, "Desktop Entry");
  if (g["Type"] != "Application" || g["NoDisplay"] == "true" || g["Hidden"] == "true") return std::nullopt;
  auto exec = SplitExec(Unescape(g["Exec"]));
  if (!exec) return std::nullopt;
  DesktopApp app;
  app.id = std::move(id);
  app.name = Unescape(g["Name"]);
  if (app.name.empty()) app.name = app.id;
  app.exec = std::move(*exec);
  app.icon = Unescape(g["Icon"]);
  app.mimeTypes = SplitList(g["MimeType"]);
  return app;
}

std::vector<std::string> LaunchArguments(const DesktopApp& app, const std::string& file) {
  std::vector<std::string> out;
  bool fileUsed = false;
  for (const std::string& arg : app.exec) {
    if (arg == "%f" || arg == "%F" || arg == "%u" || arg == "%U") {
      out.push_back(file);
      fileUsed = true;
      continue;
    }
    if (arg == "%i") {
      if (!app.icon.empty()) {
        out.push_back("--icon");
        out.push_back(app.icon);
      }
      continue;
    }
    std::string expanded;
    bool drop = false;
    for (std::size_t i = 0; i < arg.size(); ++i) {
      if (arg[i] != '%' || i + 1 == arg.size()) {
        expanded += arg[i];
        continue;
      }
      char code = arg[++i];
      if (code == '%') expanded += '%';
      else if (code == 'c') expanded += app.name;
      else if (code == 'f' || code == 'u') {
        expanded += file;
        fileUsed = true;
      } else if (code == 'F' || code == 'U') {
        drop = true;  // a list code inside a word is invalid
      }
    }
    if (!drop && !(expanded.empty() && !arg.empty())) out.push_back(expanded);
  }
  if (!fileUsed) out.push_back(file);
  return out;
}

std::vector<std::string> MimeCacheEntries(std::string_view cacheText, std::string_view mime) {
  auto g = Group(cacheText, "MIME Cache");
  auto it = g.find(std::string(mime));
  return it == g.end() ? std::vector<std::string>{} : SplitList(it->second);
}

std::vector<fs::path> ApplicationDirs() {
  std::vector<fs::path> out;
  AddPaths(out, "XDG_DATA_HOME", HomeDir("/.local/share").c_str(), "applications");
  AddPaths(out, "XDG_DATA_DIRS", "/usr/local/share:/usr/share", "applications");
  return out;
}

std::vector<fs::path> ConfigDirs() {
  std::vector<fs::path> out;
  AddPaths(out, "XDG_CONFIG_HOME", HomeDir("/.config").c_str(), "");
  AddPaths(out, "XDG_CONFIG_DIRS", "/etc/xdg", "");
  return out;
}

std::vector<DesktopApp> AppsForMime(std::span<const fs::path> dirs, std::span<const std::string_view> mimes) {
  // Every id once, the first folder's entry winning.
  std::map<std::string, fs::path> entries;
  std::vector<std::string> cached;
  for (const fs::path& dir : dirs) {
    std::map<std::string, fs::path> here;
    CollectEntries(dir, here);
    for (auto& [id, path] : here) entries.emplace(id, path);
    if (auto cache = ReadSmall(dir / "mimeinfo.cache"))
      for (std::string_view mime : mimes)
        for (std::string& id : MimeCacheEntries(*cache, mime))
          if (std::find(cached.begin(), cached.end(), id) == cached.end()) cached.push_back(id);
  }
  std::vector<DesktopApp> out, rest;
  std::set<std::string> seen;
  auto load = [&](const std::string& id) -> std::optional<DesktopApp> {
    auto it = entries.find(id);
    if (it == entries.end()) return std::nullopt;
    auto text = ReadSmall(it->second);
    if (!text) return std::nullopt;
    return ParseDesktopEntry(*text, id);
  };
  for (const std::string& id : cached) {
    if (!seen.insert(id).second) continue;
    if (auto app = load(id)) out.push_back(std::move(*app));
  }
  for (const auto& [id, path] : entries) {
    if (seen.count(id)) continue;
    auto app = load(id);
    if (!app) continue;
    bool handles = std::any_of(app->mimeTypes.begin(), app->mimeTypes.end(), [&](const std::string& m) {
      return std::find(mimes.begin(), mimes.end(), m) != mimes.end();
    });
    if (handles) rest.push_back(std::move(*app));
  }
  std::sort(rest.begin(), rest.end(), [](const DesktopApp& a, const DesktopApp& b) { return a.name < b.name; });
  out.insert(out.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return out;
}

std::optional<std::string> DefaultAppId(std::span<const fs::path> configDirs, std::span<const fs::path> applicationDirs,
                                        std::span<const std::string_view> mimes) {
  std::vector<fs::path> lists;
  for (const fs::path& d : configDirs) lists.push_back(d / "mimeapps.list");
  for (const fs::path& d : applicationDirs) lists.push_back(d / "mimeapps.list");
  for (const fs::path& file : lists) {
    auto text = ReadSmall(file);
    if (!text) continue;
    auto g = Group(*text, "Default Applications");
    for (std::string_view mime : mimes) {
      auto it = g.find(std::string(mime));
      if (it == g.end()) continue;
      auto ids = SplitList(it->second);
      if (!ids.empty()) return ids.front();
    }
  }
  return std::nullopt;
}

}  // namespace vl::console
