#pragma once
// ALSA's library prints its own messages when SDL finds no sound card there; the program's one
// "no sound device" line says what matters.

namespace host {

// Silences libasound's messages when the library is there (the same one SDL opens); does
// nothing when it is not.
void QuietAlsa();

}  // namespace host
