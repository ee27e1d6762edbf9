#include "app/boot_data.h"

cBootData g_BootData;
const char* const kBootDataPath = "user_data\\Boot.dat";

void cBootData::RegisterFields(int32_t) {
  PushInt32Field(this, &m_nChoice);
  PushInt32Field(this, &m_bNoAsk);
}
