#include "service/CallerIdDump.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vl {

namespace {

constexpr std::string_view kRecordMark = "new";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool WriteAll(std::FILE* f, const std::uint8_t* data, std::size_t size) {
  return std::fwrite(data, 1, size, f) == size;
}

}  // namespace

bool CallerIdDump::Append(const std::filesystem::path& file, std::span<const std::uint8_t> samples,
                          std::uintmax_t limit) {
  return AppendMarked(file, kRecordMark, samples, limit);
}

bool CallerIdDump::AppendMarked(const std::filesystem::path& file, std::string_view mark,
                                std::span<const std::uint8_t> samples, std::uintmax_t limit) {
  MutexLock lock(mutex_);
  std::vector<std::uint8_t> record(mark.begin(), mark.end());
  record.insert(record.end(), samples.begin(), samples.end());

  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) size = 0;
  if (size + record.size() <= limit) {
    File f(std::fopen(file.c_str(), "ab"));
    if (!f) return false;
    return WriteAll(f.get(), record.data(), record.size()) && std::fflush(f.get()) == 0;
  }

  // Over the limit: the tail of the old file and the new record, written aside and renamed
  // over the old file so that a failure leaves the old dump whole.
  std::vector<std::uint8_t> kept;
  if (record.size() < limit) {
    std::uintmax_t keep = std::min(size, limit - record.size());
    kept.resize(static_cast<std::size_t>(keep));
    File in(std::fopen(file.c_str(), "rb"));
    if (in && keep > 0) {
      if (std::fseek(in.get(), static_cast<long>(size - keep), SEEK_SET) != 0 ||
          std::fread(kept.data(), 1, kept.size(), in.get()) != kept.size())
        kept.clear();
    }
    kept.insert(kept.end(), record.begin(), record.end());
  } else {
    kept.assign(record.end() - static_cast<std::ptrdiff_t>(limit), record.end());
  }
  std::string tempName(1, '.');
  tempName += file.filename().string();
  const std::filesystem::path temp = file.parent_path() / tempName;
  {
    File out(std::fopen(temp.c_str(), "wb"));
    if (!out || !WriteAll(out.get(), kept.data(), kept.size()) || std::fflush(out.get()) != 0) {
      out.reset();
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (!ec) return true;
  std::filesystem::remove(temp, ec);
  return false;
}

}  // namespace vl
