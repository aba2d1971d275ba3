#include "pc/cpu/cpu.h"

namespace pc {

using detail::tlHandlerDepth;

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

}  // namespace pc
