#include "runtime/chara.h"

#include "runtime/running_item.h"
#include "runtime/shot_obj.h"

cChara::cChara() {}
cChara::~cChara() {}
cChara::cChara(const cChara& other) : cGameObj(other), cArrangeChara(other) { CopyChara(other); }
void cChara::OnScaleChanged(double, double, int32_t) {}
void cChara::SetCenter(int32_t, int32_t) {}
void cChara::ArriveAt(int32_t, int32_t, cCmdRun*) {}
void cChara::SetCenterX(int32_t) {}
void cChara::ArriveAtX(int32_t, cCmdRun*) {}
void cChara::SetCenterY(int32_t) {}
void cChara::ArriveAtY(int32_t, cCmdRun*) {}
cChara& cChara::CopyChara(const cChara&) { return *this; }

namespace {
cTriggerWatch* g_pTriggerWatch = nullptr;
}
void SetTriggerWatch(cTriggerWatch* watch) { g_pTriggerWatch = watch; }
cTriggerWatch* GetTriggerWatch() { return g_pTriggerWatch; }
