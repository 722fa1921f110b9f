// The device panels' logic without widgets: what a save, a reset or a read-back of a QT4, QBX,
// QCX, QMS or Q7Y panel sends and shows, the level and line-message checks, the details push,
// and the MAC field unlock. The window reads its fields into these records, calls these, sends
// the bytes and writes the results back.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/core/PushMessages.h"

namespace vl::console {

// Texts of the panels' messages.
inline constexpr const char* kInputErrorText = "Ошибка ввода данных.";
inline constexpr const char* kBadNumberText = "Неправильный ввод данных!";
inline constexpr const char* kEnterDataText = "Введите данные!";
inline constexpr const char* kWriteFailedText = "Ошибка записи данных.";
inline constexpr const char* kNoDataText = "Нет данных!";
inline constexpr int kBadInputEntry = 134;  // language entry: "Ошибка ввода данных!"
inline constexpr std::size_t kConfigReadReplyBytes = 45;

// A request's bytes, or the message that refuses it (a fixed text, or a language entry).
struct FormRequest {
  std::string bytes;
  std::string error;   // fixed text
  int errorEntry = -1;  // language entry
  bool Ok() const { return error.empty() && errorEntry < 0; }
};

// The fields of a QT4, QBX or QCX panel as typed. Box indexes are -1 without a selection.
struct PanelFields {
  std::string deviceMac, deviceIp, receiverMac, receiverIp, srcPort, dstPort;
  int transferIndex = -1;
  int e1Line1Index = 0, e1Line2Index = 0;  // QBX only
};

// The fields of a QMS or Q7Y block; values: Port1..Port8, Src Port, Dst Port, Максимальная длина.
struct NetworkFields {
  std::string deviceMac, deviceIp, receiverMac, receiverIp;
  std::array<std::string, 11> values;
  int transferIndex = -1;  // QMS only; a Q7Y is always reached over Ethernet
  int protocolIndex = 0;
};

// "СОХРАНИТЬ": the write request ("y") of a panel device, family 'T', 'B' or 'C'.
FormRequest PanelSaveRequest(const std::string& serial, const PanelFields& fields);
// "СБРОС": USB, empty addresses and ports; byte 36 stays 0F (also for QBX).
FormRequest PanelResetRequest(const std::string& serial, const std::string& deviceMac);
// The same for QMS ('M') and Q7Y ('7').
FormRequest NetworkSaveRequest(const std::string& serial, const NetworkFields& fields);
FormRequest NetworkResetRequest(const std::string& serial, const std::string& deviceMac);
// What a reset shows once written (the device MAC stays).
NetworkFields NetworkResetFields(bool q7y);

std::string ReadConfigRequest(const std::string& serial);  // "x"

// A read-back's answer as the panel shows it; nullopt when bytes 0..3 are zero (no data).
struct PanelReadBack {
  std::string deviceIp, receiverMac, receiverIp, srcPort, dstPort;
  int transferIndex = -1;
};
std::optional<PanelReadBack> DecodePanelRead(std::span<const std::uint8_t> reply);

// A value nullopt keeps the field as typed (a Q7Y's unset value).
struct NetworkReadBack {
  std::string deviceIp, receiverMac, receiverIp;
  std::optional<int> transferIndex;  // QMS only
  std::array<std::optional<std::string>, 11> values;
};
std::optional<NetworkReadBack> DecodeNetworkRead(std::span<const std::uint8_t> reply, bool q7y);

// Levels of a QB device ("k"): both 0..255, else entry 134.
FormRequest WriteLevelsRequest(const std::string& serial, const std::string& msk1, const std::string& msk2);
std::string ReadLevelsRequest(const std::string& serial);  // "p"

// Line messages of a QT4 ("4"): slots 1..4 incoming, 5..8 outgoing after the line's delay
// (0..99 s; else entry 134).
FormRequest LineMessagesRequest(const std::string& serial, const std::array<std::string, 8>& paths,
                                const std::array<std::string, 4>& delays);

std::string DeleteDeviceRequest(const std::string& serial);  // "q"

// What a details push writes into a device's fields: the panels' families show their unset
// values ("0.0.0.0", "00.00.00.00.00.00", "0") as empty fields; QMS and Q7Y show the texts.
struct DetailsView {
  std::string deviceMac, deviceIp, receiverMac, receiverIp, srcPort, dstPort, maxLength;
  std::array<std::string, 8> ports;
  std::optional<int> transferIndex;  // not for Q7Y
  std::optional<int> protocolIndex;  // QMS only
  std::optional<int> e1Line1Index, e1Line2Index;  // QBX only
};
DetailsView ViewOfDetails(const DeviceDetailsPush& push);

// The MAC field unlock: the third of three double-clicks, each at most 10 s after the one
// before, on any MAC fields, unlocks the field that gets it.
class MacUnlock {
 public:
  // True when this double-click unlocks its field.
  bool DoubleClick(std::chrono::milliseconds now);

 private:
  std::optional<std::chrono::milliseconds> last_;
  int count_ = 0;
};

}  // namespace vl::console
