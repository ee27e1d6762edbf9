#include "runtime/running_item.h"

cItemObj::cItemObj() {}
void cItemObj::OnScaleChanged(double, double, int32_t) {}
