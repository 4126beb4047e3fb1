/*
 * Gives the environment hooks empty or false defaults, so that Net can call flush, beginPrepare,
 * endPrepare, afterPrepare and afterRun on an environment that overrides none of them.
 */
#include "engine/run_env.h"

namespace VexaMobile {
namespace core {

RunEnv::~RunEnv() = default;
void RunEnv::beginRun() {}
void RunEnv::endRun() {}
void RunEnv::flush() {}
void RunEnv::sync() {}
void RunEnv::beginPrepare() {}
void RunEnv::endPrepare() {}
bool RunEnv::query() const { return false; }
bool RunEnv::optimize(Net*) { return false; }
bool RunEnv::afterRun(Net*) { return false; }
bool RunEnv::afterPrepare(Net*) { return false; }

}  // namespace core

namespace x86 {
int32_t RunEnv::backendId() const { return kX86BackendId; }
}  // namespace x86

}  // namespace VexaMobile
