// How an emulated configurable recorder (QT4, QBX, QCX, QMS) answers its host. It finds the
// commands in what the host writes (other bytes, such as voice frames, pass by): a write block
// becomes its configuration, a query gets "ANS" followed by the configuration. The device's
// stream source puts each answer into its stream after the frame in progress, so the host reads
// audio before the answer, as from a real recorder.
//
//   family     write                      query             answer after "ANS"
//   QBX, QCX   06 05 04 03 02 01 "PRO" +40  06 .. 01 "QUE"    27 bytes: write bytes 9..35
//   QT4        the same                    the same          32 bytes: write bytes 9..40
//   QMS        00 01 .. 07 + 46            00 .. 07 "QUERY"  241 bytes: write bytes 8..53 first
//
// By scenario a recorder answers everything, answers queries but ignores writes, or stays silent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vl::emu {

struct ConfigDialect {
  std::string_view family;
  std::vector<std::uint8_t> writePreamble;
  std::size_t writeSize;  // the whole write, preamble included
  std::vector<std::uint8_t> query;
  std::size_t configSize;             // answered after "ANS"
  std::size_t takenFrom, takenSize;   // what of a write becomes configuration bytes 0..
  std::size_t modeOffset;             // transfer mode in the configuration
};

// The dialect of a serial's family: QBX and QCX ('X' 11th), QT4 ('4' 10th), QMS ('M' 9th);
// nullptr for recorders that take no configuration.
const ConfigDialect* ConfigDialectOf(std::string_view serial);

// A configuration the recorder has until a scenario or a write sets another: hardware address
// 02 4B 56 00 00 01, address 192.168.0.200, receiver 192.168.0.1, ports 5000, transfer mode 1 (USB).
std::vector<std::uint8_t> DefaultConfig(const ConfigDialect& dialect);

enum class AnswerMode {
  All,      // writes change the configuration; queries are answered
  Queries,  // writes are ignored; queries are answered
  None,     // nothing is answered
};

class ConfigResponder {
 public:
  explicit ConfigResponder(const ConfigDialect& dialect);

  const ConfigDialect& Dialect() const { return dialect_; }
  const std::vector<std::uint8_t>& Config() const { return config_; }
  // False when bytes are not configSize long.
  bool SetConfig(std::span<const std::uint8_t> bytes);
  void SetMode(AnswerMode mode) { mode_ = mode; }

  // Bytes the host wrote, in order and in any pieces; returns the answers now due, in order.
  std::vector<std::vector<std::uint8_t>> HostWrote(std::span<const std::uint8_t> bytes);

 private:
  // What waits at the start of pending_: a whole command, the start of one, or neither.
  enum class Head { Query, Write, Partial, Other };
  Head Look() const;

  const ConfigDialect& dialect_;
  std::vector<std::uint8_t> config_;
  AnswerMode mode_ = AnswerMode::All;
  std::vector<std::uint8_t> pending_;  // host bytes not yet taken
};

}  // namespace vl::emu
