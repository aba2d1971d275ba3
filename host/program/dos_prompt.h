#pragma once
// What the emulated PC's screen holds when the disk starts: the DOS prompt at which it was
// started, as COMMAND.COM leaves it (our choice of what the machine had on screen before):
//
//   C:\>cd DEMO
//
//   C:\DEMO>musicdisk
//   _
//
// in light grey on black, the cursor at the start of the line below. The main line takes its
// first text attribute from the cell at the cursor, which keeps 0x07, and the fade has
// something to fade.
#include <string>
#include <string_view>

#include "pc/machine/machine.h"

namespace host {

// The DOS name of a host folder for the prompt: its last component in capitals, cut to 8.
std::string DosFolderName(std::string_view hostFolder);

// Writes the prompt lines into text memory and puts the BIOS cursor below them.
void ShowDosPrompt(pc::Machine& machine, std::string_view folder, std::string_view command);

}  // namespace host
