// The Ogg player module ("Vox.dll") loaded for a test, with its factory of
// player objects. The test frees the module when it is done with it.
#pragma once
#include "platform/modules.h"
#include "platform/ogg_player.h"

namespace q4test {

struct VoxModule {
  os::HMODULE module = os::LoadLibrary("Vox.dll");
  os::CreateVoxProc create =
      module ? reinterpret_cast<os::CreateVoxProc>(os::GetProcAddress(module, "CreateVox")) : nullptr;
};

}  // namespace q4test
