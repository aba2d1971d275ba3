#include "host/program/options.h"

#include "host/program/option_table.h"

namespace host {

namespace {

// Values are checked once the whole line is read.
constexpr OptionRow<Options> kOptions[] = {
    {"-C", "PATH",
     "the disk: a folder holding CONFIG.KTZ, an archive (ZIP, ARJ, LHA, RAR,\n"
     "                   7z, tar, CAB, ISO image) or a folder inside one, as DISKS.ZIP/DISK1;\n"
     "                   below a PATH without CONFIG.KTZ the disk is looked for (default:\n"
     "                   the current directory)",
     [](Options& o, std::string_view v) {
       if (o.diskNamed) return std::optional<std::string>("the disk is named twice");
       o.diskDir = v;
       o.diskNamed = true;
       return kOptionTaken;
     }},
    {"--keys", "SCRIPT",
     "keys to press: a file holding a key script, or the script itself,\n"
     "                   e.g. \"wait 2s; PgDn; wait 500ms; Esc\"",
     [](Options& o, std::string_view v) {
       o.keys = std::string(v);
       return kOptionTaken;
     }},
    {"--virtual", "", "run in virtual time, as fast as possible, with no sound device",
     [](Options& o, std::string_view) {
       o.virtualTime = true;
       return kOptionTaken;
     }},
    {"--audio", "sdl|none", "sound through SDL (the default), or none: silent, still in time",
     [](Options& o, std::string_view v) {
       o.audio = v;
       return kOptionTaken;
     }},
    {"--render", "FILE",
     "write the sound to FILE (.wav or .flac), running in virtual time\n"
     "                   (without --keys: a minute, then Escape)",
     [](Options& o, std::string_view v) {
       o.render = std::string(v);
       return kOptionTaken;
     }},
    {"--video", "MODE",
     "window, terminal or none (default: a window when there is a display,\n"
     "                   else the terminal when there is one, else none)",
     [](Options& o, std::string_view v) {
       o.video = v;
       return kOptionTaken;
     }},
    {"--font", "FILE",
     "a PSF font of 8x16 glyphs (e.g. /usr/share/consolefonts/default8x16.psf.gz)",
     [](Options& o, std::string_view v) {
       o.font = std::string(v);
       return kOptionTaken;
     }},
    {"--narrow", "", "8-dot character cells: a 640 x 400 screen instead of 720 x 400",
     [](Options& o, std::string_view) {
       o.narrow = true;
       return kOptionTaken;
     }},
    {"--scale", "N", "the window's size as a multiple of the screen (1 to 8, default 2)",
     [](Options& o, std::string_view v) {
       o.scale = v.size() == 1 && v[0] >= '1' && v[0] <= '8' ? v[0] - '0' : 0;
       return kOptionTaken;
     }},
    {"--stats", "",
     "at the end, say how the live screen kept pace (frames a second, the\n"
     "                   largest gap between two, CPU used)",
     [](Options& o, std::string_view) {
       o.stats = true;
       return kOptionTaken;
     }},
    {"--salvage", "",
     "play what a module file cut short holds (silence and empty rows for the\n"
     "                   rest) instead of playing no music",
     [](Options& o, std::string_view) {
       o.salvage = true;
       return kOptionTaken;
     }},
    {"--help", "", "show this help and exit",
     [](Options& o, std::string_view) {
       o.help = true;
       return kOptionTaken;
     }},
    {"--version", "", "show the version and exit",
     [](Options& o, std::string_view) {
       o.version = true;
       return kOptionTaken;
     }},
};

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string_view>& args) {
  ParsedOptions r;
  std::vector<std::string_view> operands;
  if (auto error = ReadOptions<Options>(kOptions, args, r.options, &operands)) {
    r.error = *error;
    return r;
  }
  // The disk may be named as the one operand instead of with -C.
  for (const std::string_view operand : operands) {
    if (r.options.diskNamed) {
      r.error = "the disk is named twice ('" + std::string(operand) + "')";
      return r;
    }
    r.options.diskDir = operand;
    r.options.diskNamed = true;
  }
  if (r.options.audio != "sdl" && r.options.audio != "none")
    r.error = "option --audio takes sdl or none, not '" + r.options.audio + "'";
  const std::string& video = r.options.video;
  if (!video.empty() && video != "window" && video != "terminal" && video != "none")
    r.error = "option --video takes window, terminal or none, not '" + video + "'";
  if (r.options.scale == 0) r.error = "option --scale takes a number from 1 to 8";
  return r;
}

std::string UsageText() {
  std::string text =
      "Usage: musicdisk [options] [PATH]\n"
      "Plays the music disk in a folder or an archive: reads its CONFIG.KTZ, plays the module\n"
      "it names, shows the information text and prints the credits.\n\nOptions:\n";
  text += OptionLines<Options>(kOptions, 19);
  text +=
      "\nKey names in scripts are case-sensitive: Esc Enter Space Home End Up Down PgUp PgDn.\n"
      "Exit codes: 0 after a normal run; a DOS error number after a fatal input/output\n"
      "error (2: file not found, 5: access denied); 1 when the screen asked for cannot be\n"
      "had (a terminal under 80x25, no display for --video window) or the render file\n"
      "cannot be written; 13 when an archive cannot be read; 64 for a command line not\n"
      "understood, or a PATH that holds several disks (they are listed).\n";
  return text;
}

}  // namespace host
