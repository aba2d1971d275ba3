#pragma once
// One moment of a session as a PNG: the frame the screen showed then, drawn as a video's frame
// is (by default the screen's own 720 x 400 pixels).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/screen/font.h"
#include "host/video/picture.h"
#include "pc/vga/vga.h"

namespace host {

// Whether a path names a picture (.png).
inline bool IsPictureFile(std::string_view path) {
  return FileEnding(path) == ".png";
}

// The frame as a whole picture of the shape, 0x00RRGGBB; a screen averaged down to its place
// needs FFmpeg's libswscale (nullopt and the message when it is not there).
std::optional<std::vector<uint32_t>> DrawPicture(const pc::Frame& frame, const Font& font,
                                                 bool narrow, const PictureShape& shape,
                                                 std::string* error);

class StillPicture {
 public:
  StillPicture(std::string path, pc::Time at, const Font& font, bool narrow,
               std::optional<PictureSize> size);
  // The adapter's frame the picture shows.
  uint64_t frameNumber() const { return wanted_; }
  // Takes the machine's frames from now on, starting with the screen it shows now.
  void Attach(pc::Vga& vga) {
    Show(vga.CurrentFrame());
    vga.SetFrameObserver([this](const pc::Frame& f) { Show(f); });
  }
  // Each frame the adapter latched (frame 0 too).
  void Show(const pc::Frame& frame) {
    if (frame.number == wanted_) frame_ = frame;
  }
  // Writes the file; false and the message when the session ended before the moment or the
  // file cannot be written.
  bool Write(std::string* error) const;

 private:
  std::string path_;
  pc::Time at_;
  uint64_t wanted_;
  Font font_;
  bool narrow_;
  PictureShape shape_;
  std::optional<pc::Frame> frame_;
};

}  // namespace host
