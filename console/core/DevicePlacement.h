// Where a device's block goes on the devices page: which pooled control of each role it
// takes, with its name (role letter + serial), position, state and text. Pure planning:
// the window applies the plan to its widgets, and tests check it against the layout.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/core/DevicePools.h"

namespace vl::console {

inline constexpr std::uint32_t kGreen = 0x008000;  // RGB
inline constexpr std::uint32_t kRed = 0xFF0000;
inline constexpr int kRowPitch = 20;  // grid row 18 plus its 2-pixel line

struct PlacedControl {
  Pool pool;
  int slot = 0;
  std::string name;  // empty: the control keeps its name
  std::optional<int> left, top, width, height;
  std::optional<bool> enabled;
  std::optional<bool> visible;
  std::optional<std::string> text;  // caption of a label or button, text of an edit
  std::optional<std::uint32_t> color;
  std::vector<std::string> itemsIfEmpty;
  std::optional<int> itemIndex;
  std::optional<int> position;  // quality bar
  bool inUse = true;            // counts as taken from its pool
};

struct PlacementInput {
  std::string serial;
  bool connected = false;
  bool atLogin = false;
  bool mayChangeSettings = false;  // IsAdmin or CanChangeSettings
  int top = -1;                    // T: NextPanelTop
  int frameWidth = 0;              // W
  int windowWidth = 0;             // FW
  std::function<std::string(int)> entry;  // language entry n
};

struct PlacementPlan {
  bool placed = false;
  std::string refusal;    // why no block was placed
  int lines = 0;          // grid rows the device brings
  int pictureHeight = 0;  // 0 without a block
  int blockHeight = 0;    // lines x 20
  std::vector<PlacedControl> controls;
};

// Lines of the family; the block needs every pool of its family to have a free slot.
PlacementPlan PlanDevicePanel(const PlacementInput& input, const PoolUse& pools);

// Marks the plan's controls as taken.
void TakeControls(PoolUse& pools, const PlacementPlan& plan);

}  // namespace vl::console
