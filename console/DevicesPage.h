// The devices and lines page (Frame11): the lines grid Conf on the left and, beside each
// device's rows, its block of pooled controls.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/core/DevicePlacement.h"
#include "console/core/LanguageTable.h"
#include "console/core/LinesState.h"

namespace vl::console {

class DevicesPage : public QScrollArea {
  Q_OBJECT
 public:
  explicit DevicesPage(QWidget* parent);

  QTableWidget* Conf() const { return conf_; }
  QWidget* Content() const { return content_; }

  // Makes every pooled control, hidden; the second call does nothing.
  void CreateDeviceControls();
  bool ControlsCreated() const { return created_; }

  // Places the block of a device whose rows start at firstRow. False, with the reason
  // logged, when no block could be placed; the rows are the caller's either way.
  bool AddDevicePanel(const std::string& serial, bool connected, bool atLogin, bool mayChangeSettings,
                      int firstRow, int windowWidth, const std::function<std::string(int)>& entry);
  // The control of a pool taken by the device, or null.
  QWidget* ControlOf(const std::string& serial, Pool pool) const;
  int SlotOf(const std::string& serial, Pool pool) const;
  QWidget* Control(Pool pool, int slot) const;
  const std::vector<QWidget*>& PoolControls(Pool pool) const {
    return pools_[static_cast<std::size_t>(pool)];
  }
  bool HasBlock(const std::string& serial) const { return slots_.count(serial) != 0; }
  // Takes a device's block off the page: its controls are hidden and free for the next device,
  // every control below it moves up by its pitch, and so does NextPanelTop. Without a picture
  // of the device its controls go and nothing moves.
  void RemoveDeviceBlock(const std::string& serial);
  // The device whose block took this slot of the pool; empty when none.
  std::string SerialAt(Pool pool, int slot) const;

  // Writes the grid from the lines and their states, column 0 from the language, and lights
  // each device picture's lamps for its online lines.
  void RefreshGrid(const LinesState& lines, const LanguageState& language);
  // Grid of four empty rows and the default picture.
  void ShowEmptyPage();
  // Captions that come from the language.
  void ApplyLanguage(const LanguageState& language);

  // Whether column 1 (line names) may be edited: the settings right.
  void SetNamesEditable(bool editable) { namesEditable_ = editable; }

  int NextPanelTop() const { return nextPanelTop_; }
  std::array<int, 5> HeaderEdges() const { return headerEdges_; }
  // The scrolled area reaches down to the lowest control shown (an opened settings panel
  // hangs below its block, the last one below every block).
  void UpdateContentSize();

 signals:
  void Resized();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* MakeControl(const PoolSpec& spec, int slot);
  void Apply(const PlacedControl& c, char family);
  void LayoutGridWidth();
  void ShowLamps(const std::string& serial, const std::vector<bool>& online);

  QWidget* content_;
  QTableWidget* conf_;
  QLabel* searchImage_ = nullptr;
  bool created_ = false;
  bool namesEditable_ = false;
  std::array<std::vector<QWidget*>, kPoolCount> pools_;
  PoolUse use_;
  std::map<std::string, std::map<Pool, int>> slots_;
  std::map<std::string, std::vector<bool>> lamps_;  // what each device's picture shows
  int nextPanelTop_ = -1;
  int lastWidth_ = -1;
  int prevConfWidth_ = 449;
  int nextWidthColumn_ = 0;
  std::array<int, 5> headerEdges_ = {328, 436, 485, 583, 710};
};

}  // namespace vl::console
