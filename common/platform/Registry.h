// The machine-wide settings store (Windows: HKEY_LOCAL_MACHINE) as one INI file:
//
//   [SOFTWARE\Vocalon4\VLService]
//   Port=dword:5517
//   Folder=str:/srv/records
//
// Key paths and value names match without regard to ASCII case, as the Windows registry did;
// the file keeps them as first written. Every call reads the file afresh, so values written by
// other processes are seen. Writes read, change and replace the whole file under a lock, so
// concurrent writers never lose each other's values. A missing file is an empty registry;
// lines that do not parse are ignored (and dropped at the next write).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vl {

class Registry {
 public:
  // $VOCALON_REGISTRY, or /etc/vocalon4/registry.ini.
  static std::filesystem::path DefaultFile();

  Registry();
  explicit Registry(std::filesystem::path file);

  // Missing key, missing value or a value of the other type: nullopt.
  std::optional<uint32_t> GetDword(std::string_view key, std::string_view name) const;
  std::optional<std::string> GetString(std::string_view key, std::string_view name) const;
  bool KeyExists(std::string_view key) const;
  std::vector<std::string> ValueNames(std::string_view key) const;

  // Setting creates the key. Texts are UTF-8 without CR, LF or NUL; names hold no '=', CR, LF
  // and do not begin with '['; keys hold no ']', CR, LF. Others are refused (invalid_argument).
  std::error_code SetDword(std::string_view key, std::string_view name, uint32_t value);
  std::error_code SetString(std::string_view key, std::string_view name, std::string_view value);
  // Deleting what does not exist succeeds.
  std::error_code DeleteValue(std::string_view key, std::string_view name);
  // Deletes the key and every key below it.
  std::error_code DeleteKey(std::string_view key);

  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace vl
