#include "service/PendingFormats.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace vl::pending {

bool IsValidSerial(std::string_view s) {
  if (s.size() != 15 || s.substr(0, 7) != "KORVID_") return false;
  for (char c : s.substr(7))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

namespace {
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
}  // namespace

std::array<std::uint8_t, 44> BuildPcmHeader(std::uint32_t dataSize) {
  std::array<std::uint8_t, 44> h{};
  std::copy_n("RIFF", 4, h.begin());
  Put32(&h[4], dataSize + 36);
  std::copy_n("WAVEfmt ", 8, h.begin() + 8);
  Put32(&h[16], 16);
  Put16(&h[20], 1);
  Put16(&h[22], 1);
  Put32(&h[24], 8000);
  Put32(&h[28], 8000);
  Put16(&h[32], 1);
  Put16(&h[34], 8);
  std::copy_n("data", 4, h.begin() + 36);
  Put32(&h[40], dataSize);
  return h;
}

std::string RecordingFileName(char mark, std::string_view startKey, std::string_view serial, int line) {
  std::string name(1, mark);
  name += startKey;
  name += ' ';
  name += serial;
  name += " - ";
  name += std::to_string(line);
  name += ".wav";
  return name;
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteInPlace(const std::filesystem::path& file, std::uint64_t position, std::span<const std::uint8_t> bytes,
                  int attempts) {
  for (int i = 0; i < attempts; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    off_t size = ::lseek(fd, 0, SEEK_END);
    bool ok = size >= 0 && position + bytes.size() <= static_cast<std::uint64_t>(size) &&
              ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(position)) ==
                  static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return ok;
  }
  return false;
}

std::string FieldText(std::span<const std::uint8_t> bytes) {
  std::string s;
  for (auto b : bytes) {
    if (b == 0) break;
    s += static_cast<char>(b);
  }
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::vector<std::uint8_t> EncodeNumberRecord(std::string_view number, bool incoming) {
  std::string text(1, incoming ? 'i' : 'o');
  text += number.substr(0, 50);
  std::vector<std::uint8_t> out;
  out.push_back(static_cast<std::uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

}  // namespace vl::pending
