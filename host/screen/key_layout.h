#pragma once
// The key a printable character gives on the US layout: its character and its scan code, as
// the front ends and the key script hand it to the PC's keyboard.
#include "pc/keyboard/keyboard.h"

namespace host {

pc::Key KeyForChar(char c);

}  // namespace host
