#include "host/program/options.h"

#include <charconv>

#include "host/program/key_script.h"
#include "host/program/option_table.h"
#include "host/program/player_options.h"
#include "host/sound/audio.h"
#include "host/sound/gain.h"
#include "host/video/still_picture.h"
#include "host/video/video_file.h"

namespace host {

namespace {

// "6", "2.5": seconds with up to nine decimals, as emulated time.
std::optional<pc::Time> Seconds(std::string_view text) {
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view part = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  uint64_t s = 0;
  const auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), s);
  if (whole.empty() || ec != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
  if (part.size() > 9 || s > 1'000'000 || (dot != std::string_view::npos && part.empty()))
    return std::nullopt;
  pc::Time t = s * pc::kNanosPerSecond;
  pc::Time unit = pc::kNanosPerSecond;
  for (const char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    unit /= 10;
    t += static_cast<pc::Time>(c - '0') * unit;
  }
  return t;
}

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
     "run in virtual time and write the sound to FILE (.wav or .flac), a video\n"
     "                   with sound (.mp4, .mkv or .webm) or one picture (.png, with --at)\n"
     "                   (without --keys: a minute, then Escape)",
     [](Options& o, std::string_view v) {
       o.render = std::string(v);
       return kOptionTaken;
     }},
    {"--fps", "N", "a video's frames a second: 70 (the screen's own, the default), 60, 50 or 30",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       o.fps = 0;
       for (const uint32_t fps : kVideoFrameRates)
         if (v == std::to_string(fps)) o.fps = fps;
       if (o.fps == 0) return "option --fps takes 70, 60, 50 or 30, not '" + std::string(v) + "'";
       return kOptionTaken;
     }},
    {"--video-size", "WxH",
     "a video's or picture's size, e.g. 1440x1080 with square pixels (default:\n"
     "                   the screen's pixels doubled, 1440x800, shown at 4:3; a picture 720x400)",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       o.videoSize = ParsePictureSize(v);
       if (!o.videoSize)
         return "option --video-size takes WIDTHxHEIGHT in even numbers from 160x100 to "
                "7680x4320, not '" +
                std::string(v) + "'";
       return kOptionTaken;
     }},
    {"--at", "SECONDS", "the moment of the session a .png render shows, e.g. 6 or 2.5",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       o.at = Seconds(v);
       if (!o.at) return "option --at takes seconds, e.g. 6 or 2.5, not '" + std::string(v) + "'";
       return kOptionTaken;
     }},
    {"--video", "window|terminal|none",
     "the screen (default: a window when there is a display, else the\n"
     "                   terminal when there is one, else none)",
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
    {"--placement", "all|played",
     "which samples go up to the card's memory: all, each in the file's order\n"
     "                   (the default), or, when not all fit, the ones the song plays",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       const auto placement = PlacementFromText(v);
       if (!placement)
         return "option --placement takes all or played, not '" + std::string(v) + "'";
       o.placePlayedSamples = *placement;
       return kOptionTaken;
     }},
    {"--mod-clock", "pc|pal|ntsc",
     "the clock a MOD's periods count: the PC's 14317456 Hz (the default), or the\n"
     "                   PAL or NTSC Amiga's, by which other players tune MODs",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       const auto clock = ModClockFromText(v);
       if (!clock) return "option --mod-clock takes pc, pal or ntsc, not '" + std::string(v) + "'";
       o.modClock = *clock;
       return kOptionTaken;
     }},
    {"--gain", "DB",
     "amplify the sound by DB decibels, -40 to 40 (0, the default, is the card's\n"
     "                   own level; songs of many channels play quieter than in other players)",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       o.gain = GainFromText(v);
       if (!o.gain)
         return "option --gain takes decibels from -40 to 40, not '" + std::string(v) + "'";
       return kOptionTaken;
     }},
    {"--normalize", "",
     "a sound or video render made twice: the first run finds the loudest\n"
     "                   sample and writes nothing, the second writes with the gain that puts\n"
     "                   it at -1 dBFS",
     [](Options& o, std::string_view) {
       o.normalize = true;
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

// What belongs to one kind of render only; empty when the options fit together.
std::string RenderOptionsError(const Options& o) {
  if (o.normalize && o.gain)
    return "options --gain and --normalize do not go together (--normalize finds the gain)";
  if (!o.render) {
    if (o.fps != 0 || o.videoSize || o.at)
      return std::string("options --fps, --video-size and --at are for --render");
    if (o.normalize) return "option --normalize is for --render (a sound file or a video)";
    return "";
  }
  const RenderKind kind = RenderKindFor(*o.render);
  if (kind == RenderKind::kNone)
    return "cannot tell the render's format from its name " + *o.render +
           " (use .wav, .flac, .mp4, .mkv, .webm or .png)";
  if (o.fps != 0 && kind != RenderKind::kVideo)
    return "option --fps is for a video (--render FILE.mp4, .mkv or .webm)";
  if (o.videoSize && kind == RenderKind::kSound)
    return "option --video-size is for a video or a picture (--render FILE.mp4, .mkv, .webm or "
           ".png)";
  if (o.at && kind != RenderKind::kPicture)
    return "option --at is for a picture (--render FILE.png)";
  if (kind == RenderKind::kPicture && !o.at)
    return "a picture shows one moment: say which with --at SECONDS";
  if (kind == RenderKind::kPicture && (o.gain || o.normalize))
    return "a picture has no sound: --gain and --normalize are for a sound file or a video";
  return "";
}

}  // namespace

RenderKind RenderKindFor(std::string_view path) {
  if (!AudioFormatFor(path).empty()) return RenderKind::kSound;
  if (VideoFormatFor(path)) return RenderKind::kVideo;
  if (IsPictureFile(path)) return RenderKind::kPicture;
  return RenderKind::kNone;
}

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
  if (!r.error.empty()) return r;
  r.error = RenderOptionsError(r.options);
  return r;
}

std::span<const OptionRow<Options>> OptionTable() {
  return kOptions;
}

std::string UsageText() {
  std::string text =
      "Usage: musicdisk [options] [PATH]\n"
      "Plays the music disk in a folder or an archive: reads its CONFIG.KTZ, plays the module\n"
      "it names, shows the information text and prints the credits.\n\nOptions:\n";
  text += OptionLines<Options>(kOptions, 19);
  text += "\nKey names in scripts are case-sensitive:";
  for (const std::string_view key : KeyNames()) text.append(" ").append(key);
  text +=
      ".\n"
      "Exit codes: 0 after a normal run; a DOS error number after a fatal input/output\n"
      "error (2: file not found, 5: access denied); 1 when the screen asked for cannot be\n"
      "had (a terminal under 80x25, no display for --video window) or the render file\n"
      "cannot be written; 13 when an archive cannot be read; 64 for a command line not\n"
      "understood, or a PATH that holds several disks (they are listed).\n";
  return text;
}

}  // namespace host
