// The devices page's control pools: every control a device block may need, made hidden
// at login, one pool per role. Which slot of a pool is in use is tracked here, so the
// placement can be planned and checked without widgets.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace vl::console {

enum class ControlKind { Image, Label, Edit, Button, SpeedButton, Combo, Bar, Panel };

// Where a pooled control lives: on the frame, or inside its slot's settings panel.
enum class ControlParent { Frame, Q7yPanel, QcxPanel, Qt4Panel };

#define VL_DEVICE_POOLS(X)                                                                       \
  X(DeviceImages) X(DeviceTitleLabels) X(DeviceStateLabels) X(DeviceQualityLabels)                \
  X(DeviceQualityBars) X(DeviceDeleteButtons)                                                     \
  X(QmsMacEdits) X(QmsIpEdits) X(QmsReceiverMacEdits) X(QmsReceiverIpEdits) X(QmsPort1Edits)      \
  X(QmsPort2Edits) X(QmsMacLabels) X(QmsIpLabels) X(QmsReceiverMacLabels) X(QmsReceiverIpLabels)  \
  X(QmsTransferLabels) X(QmsPort1Labels) X(QmsPort2Labels) X(QmsTransferBoxes)                    \
  X(QmsProtocolLabels) X(QmsProtocolBoxes) X(QmsSaveButtons) X(QmsCancelButtons)                  \
  X(QmsResetButtons) X(QmsPort3Edits) X(QmsPort3Labels) X(QmsPort4Edits) X(QmsPort4Labels)        \
  X(QmsPort5Edits) X(QmsPort5Labels) X(QmsPort6Edits) X(QmsPort6Labels) X(QmsPort7Edits)          \
  X(QmsPort7Labels) X(QmsPort8Edits) X(QmsPort8Labels) X(QmsSrcPortEdits) X(QmsSrcPortLabels)     \
  X(QmsDstPortEdits) X(QmsDstPortLabels) X(QmsMaxLengthEdits) X(QmsMaxLengthLabels)               \
  X(QbMsk1Labels) X(QbMsk2Labels) X(QbMsk1Edits) X(QbMsk2Edits) X(QbDetectButtons)                \
  X(QbSaveMskButtons) X(QbSyncLabels) X(QbSyncValueLabels)                                        \
  X(Q7yPanelButtons) X(Q7yPanels) X(Q7yMacLabels) X(Q7yMacEdits) X(Q7yIpLabels) X(Q7yIpEdits)     \
  X(Q7yReceiverMacLabels) X(Q7yReceiverMacEdits) X(Q7yReceiverIpLabels) X(Q7yReceiverIpEdits)     \
  X(Q7ySrcPortLabels) X(Q7ySrcPortEdits) X(Q7yDstPortLabels) X(Q7yDstPortEdits)                   \
  X(Q7yPort1Labels) X(Q7yPort1Edits) X(Q7yPort2Labels) X(Q7yPort2Edits) X(Q7yPort3Labels)         \
  X(Q7yPort3Edits) X(Q7yPort4Labels) X(Q7yPort4Edits) X(Q7yPort5Labels) X(Q7yPort5Edits)          \
  X(Q7yPort6Labels) X(Q7yPort6Edits) X(Q7yPort7Labels) X(Q7yPort7Edits) X(Q7yPort8Labels)         \
  X(Q7yPort8Edits) X(Q7yMaxLengthLabels) X(Q7yMaxLengthEdits) X(Q7yProtocolLabels)                \
  X(Q7yProtocolBoxes) X(Q7ySaveButtons) X(Q7yCancelButtons) X(Q7yResetButtons) X(Q7yDeleteButtons) \
  X(QbxTransferLabels) X(QbxTransferBoxes) X(QbxMacLabels) X(QbxMacEdits) X(QbxIpLabels)          \
  X(QbxIpEdits) X(QbxReceiverMacLabels) X(QbxReceiverMacEdits) X(QbxReceiverIpLabels)             \
  X(QbxReceiverIpEdits) X(QbxSrcPortLabels) X(QbxSrcPortEdits) X(QbxDstPortLabels)                \
  X(QbxDstPortEdits) X(QbxE1LengthLabels) X(QbxE1Line1Labels) X(QbxE1Line1Boxes)                  \
  X(QbxE1Line2Labels) X(QbxE1Line2Boxes) X(QbxSaveButtons) X(QbxCancelButtons) X(QbxResetButtons) \
  X(QcxPanelButtons) X(QcxPanels) X(QcxTransferLabels) X(QcxTransferBoxes) X(QcxMacLabels)        \
  X(QcxMacEdits) X(QcxIpLabels) X(QcxIpEdits) X(QcxReceiverMacLabels) X(QcxReceiverMacEdits)      \
  X(QcxReceiverIpLabels) X(QcxReceiverIpEdits) X(QcxSrcPortLabels) X(QcxSrcPortEdits)             \
  X(QcxDstPortLabels) X(QcxDstPortEdits) X(QcxSaveButtons) X(QcxCancelButtons) X(QcxResetButtons) \
  X(Qt4PanelButtons) X(Qt4Panels) X(Qt4TransferLabels) X(Qt4TransferBoxes) X(Qt4MacLabels)        \
  X(Qt4MacEdits) X(Qt4IpLabels) X(Qt4IpEdits) X(Qt4ReceiverMacLabels) X(Qt4ReceiverMacEdits)      \
  X(Qt4ReceiverIpLabels) X(Qt4ReceiverIpEdits) X(Qt4SrcPortLabels) X(Qt4SrcPortEdits)             \
  X(Qt4DstPortLabels) X(Qt4DstPortEdits) X(Qt4SaveButtons) X(Qt4CancelButtons) X(Qt4ResetButtons) \
  X(Qt4InMessageLabels1) X(Qt4InMessageEdits1) X(Qt4InPlusButtons1) X(Qt4InMinusButtons1)         \
  X(Qt4OutMessageLabels1) X(Qt4DelayEdits1) X(Qt4DelayLabels1) X(Qt4OutMessageEdits1)             \
  X(Qt4OutPlusButtons1) X(Qt4OutMinusButtons1)                                                    \
  X(Qt4InMessageLabels2) X(Qt4InMessageEdits2) X(Qt4InPlusButtons2) X(Qt4InMinusButtons2)         \
  X(Qt4OutMessageLabels2) X(Qt4DelayEdits2) X(Qt4DelayLabels2) X(Qt4OutMessageEdits2)             \
  X(Qt4OutPlusButtons2) X(Qt4OutMinusButtons2)                                                    \
  X(Qt4InMessageLabels3) X(Qt4InMessageEdits3) X(Qt4InPlusButtons3) X(Qt4InMinusButtons3)         \
  X(Qt4OutMessageLabels3) X(Qt4DelayEdits3) X(Qt4DelayLabels3) X(Qt4OutMessageEdits3)             \
  X(Qt4OutPlusButtons3) X(Qt4OutMinusButtons3)                                                    \
  X(Qt4InMessageLabels4) X(Qt4InMessageEdits4) X(Qt4InPlusButtons4) X(Qt4InMinusButtons4)         \
  X(Qt4OutMessageLabels4) X(Qt4DelayEdits4) X(Qt4DelayLabels4) X(Qt4OutMessageEdits4)             \
  X(Qt4OutPlusButtons4) X(Qt4OutMinusButtons4) X(Qt4SaveMessagesButtons)

enum class Pool {
#define VL_POOL_ENUM(name) name,
  VL_DEVICE_POOLS(VL_POOL_ENUM)
#undef VL_POOL_ENUM
  Count
};
inline constexpr int kPoolCount = static_cast<int>(Pool::Count);

// How a pool's controls are made: in creation order (which fixes slots and stacking).
struct PoolSpec {
  Pool pool;
  std::string_view name;
  ControlKind kind;
  int size;
  ControlParent parent;
  int left = 0, top = 0, width = -1, height = -1;
  std::string_view caption;  // literal caption or text; language captions are set later
  std::vector<std::string_view> items;
  bool readOnly = false;
  int languageEntry = -1;  // caption from this language entry
};

const std::vector<PoolSpec>& PoolSpecs();
const PoolSpec& SpecOf(Pool pool);

// Which slots of every pool are in use (shown).
class PoolUse {
 public:
  PoolUse();
  // The first free slot, or -1.
  int FirstFree(Pool pool) const;
  bool InUse(Pool pool, int slot) const;
  void Take(Pool pool, int slot);
  void Release(Pool pool, int slot);

 private:
  std::array<std::vector<bool>, kPoolCount> used_;
};

}  // namespace vl::console
