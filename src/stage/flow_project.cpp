/*
 * Keeps the installed project view in one atomic pointer shared across threads.
 */
#include "stage/flow_project.h"

#include <atomic>

namespace {
std::atomic<const cFlowProject*> g_pFlowProject{nullptr};
}  // namespace

void SetFlowProject(const cFlowProject* project) { g_pFlowProject = project; }
const cFlowProject* GetFlowProject() { return g_pFlowProject; }
