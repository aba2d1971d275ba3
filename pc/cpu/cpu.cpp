#include "pc/cpu/cpu.h"

namespace pc {

namespace {
// A handler runs on whichever thread delivered it; its own flag is always clear.
thread_local int tlHandlerDepth = 0;
}  // namespace

bool Cpu::InterruptsEnabled() const {
  return tlHandlerDepth == 0 && foregroundEnabled_;
}

void Cpu::Disable() {
  if (tlHandlerDepth > 0 || !foregroundEnabled_) return;
  lock_.lock();
  foregroundEnabled_ = false;
}

void Cpu::Enable() {
  if (tlHandlerDepth > 0 || foregroundEnabled_) return;
  foregroundEnabled_ = true;
  lock_.unlock();
  if (enableHook_ != nullptr) enableHook_(enableHookMachine_);
}

bool Cpu::TakeFlag() {
  if (tlHandlerDepth > 0) return false;  // handlers never nest
  if (!lock_.try_lock()) return false;
  if (!foregroundEnabled_) {  // same thread with interrupts disabled
    lock_.unlock();
    return false;
  }
  return true;
}

void Cpu::RunHandler(uint8_t vector) {
  ++tlHandlerDepth;
  if (Vector v = vectors_[vector]) v->Run();
  --tlHandlerDepth;
  lock_.unlock();
}

}  // namespace pc
