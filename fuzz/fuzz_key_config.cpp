// Reads a key configuration from arbitrary bytes and polls with it: no count,
// device or code in the file may read outside the entries, poll a joystick
// that cannot exist, or shift a button bit out of the word.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/input.h"
#include "platform/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    // Test joysticks only: a few plugged in with everything held, the rest absent.
    os::TestJoystick held;
    held.x = 0;
    held.y = 65535;
    held.buttons = 0xFFFFFFFF;
    for (UINT id = 0; id < 3; ++id) os::SetTestJoystick(id, held);
    os::UnplugTestJoystick(5);
    for (int vk : {37, 39, int('Z'), int('F'), 0x0D}) os::SetKeyDown(vk, true);
    return true;
  }();
  (void)ready;

  SetDefaultKeyConfig(g_KeyConfig);
  LoadKeyConfigBytes(data, size, "fuzz", g_KeyConfig);
  cInputRec rec;
  InitJoyButtonMasks(rec);
  SetKeyRepeat(rec, 18, 6);
  for (int frame = 0; frame < 3; ++frame) {
    std::vector<cInputRec> recs(1, rec);
    UpdateInput(recs);
    rec = recs[0];
    ReadConfiguredInput(rec, 1, 60);
    ReadDefaultInput(rec, 0, 3, 60);
    UpdateKeyRepeat(rec);
    LatchButtons(rec, 0);
    PushInputHistory(rec);
    UpdateKeyQueues(rec);
  }
  return 0;
}
