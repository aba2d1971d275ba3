#pragma once
// The one way both programs write to standard error. Every line is made printable first, so
// that nothing in it, a name from a disk least of all, can send the terminal a control
// sequence (clear the screen, hide the cursor, set the window's title).
#include <string>
#include <string_view>

namespace host {

// Where a text's bytes come from, which says how to read those from 0x80 on.
enum class Origin {
  kHost,  // the host's own: paths, system messages, the command line, in UTF-8
  kDisk,  // the DOS side's: names from a disk, the DOS program's reports, in code page 437
};

// The text with every byte below 0x20 and 0x7F shown as \xNN. A disk's bytes from 0x80 become
// their code page 437 characters in UTF-8; the host's stay as they are where they make UTF-8
// characters other than controls, and are shown as \xNN where they do not.
std::string Printable(std::string_view text, Origin origin);

// Writes the line, made printable, and its end.
void SayLine(std::string_view line, Origin origin = Origin::kHost);
// A progress line, written over the one before it (a carriage return first, no line end);
// EndProgress ends it.
void SayProgress(std::string_view line);
void EndProgress();

}  // namespace host
