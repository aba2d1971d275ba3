#include "tools/modplay/modplay_options.h"

#include <charconv>

#include "host/program/option_table.h"
#include "host/sound/gain.h"

namespace modplay {

namespace {

using OptionRow = host::OptionRow<Options>;

// A whole decimal number from `low` to `high`, sign allowed.
std::optional<long> Number(std::string_view v, long low, long high) {
  long n = 0;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < low || n > high)
    return std::nullopt;
  return n;
}

std::optional<std::string> SetMode(Options& o, Mode m) {
  if (o.mode != Mode::kPlay && o.mode != m)
    return "--info, --timeline, --trace and --render exclude each other";
  o.mode = m;
  return std::nullopt;
}

using host::kOptionTaken;

const OptionRow kOptions[] = {
    {"--info", "", "print what the module holds (song, patterns, instruments, samples) and exit",
     [](Options& o, std::string_view) { return SetMode(o, Mode::kInfo); }},
    {"--timeline", "",
     "print one line per row played until the song first loops: order, pattern,\n"
     "                     row, speed, tempo, emulated seconds",
     [](Options& o, std::string_view) { return SetMode(o, Mode::kTimeline); }},
    {"--trace", "",
     "print one line per tick until the song first loops: the position, and per\n"
     "                     channel its period, volume, pan, voice action and voice registers",
     [](Options& o, std::string_view) { return SetMode(o, Mode::kTrace); }},
    {"--render", "FILE", "write the song once through to FILE (.wav or .flac), in virtual time",
     [](Options& o, std::string_view v) {
       o.render = std::string(v);
       return SetMode(o, Mode::kRender);
     }},
    {"--seconds", "N", "the longest a render, timeline or trace runs (default 600)",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       const auto n = Number(v, 1, 24 * 3600);
       if (!n) return "option --seconds takes a number of seconds from 1 to 86400";
       o.seconds = static_cast<uint32_t>(*n);
       return kOptionTaken;
     }},
    {"--audio", "sdl|none", "live sound through SDL (the default), or none: silent, still in time",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       if (v != "sdl" && v != "none") return "option --audio takes sdl or none";
       o.audio = v;
       return kOptionTaken;
     }},
    {"--rate", "N",
     "the mixing rate in Hz of a render or of silent play, 8000 to 192000\n"
     "                     (default 44100; live sound uses the device's)",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       const auto n = Number(v, 8000, 192000);
       if (!n) return "option --rate takes a rate in Hz from 8000 to 192000";
       o.rate = static_cast<uint32_t>(*n);
       return kOptionTaken;
     }},
    {"--pit", "", "drive the music from the PC's interval timer instead of the card's timer",
     [](Options& o, std::string_view) {
       o.pit = true;
       return kOptionTaken;
     }},
    {"--amplify", "N", "amplification 0 to 50 (16 is unity), or auto by channel count (default)",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       if (v == "auto") {
         o.amplify = 255;
         return kOptionTaken;
       }
       const auto n = Number(v, 0, 50);
       if (!n) return "option --amplify takes a number from 0 to 50, or auto";
       o.amplify = static_cast<uint8_t>(*n);
       return kOptionTaken;
     }},
    {"--separation", "N",
     "stereo separation of the channels' positions, -64 to 64 (default 36;\n"
     "                     0 is mono, negative swaps the sides)",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       const auto n = Number(v, -64, 64);
       if (!n) return "option --separation takes a number from -64 to 64";
       o.separation = static_cast<int8_t>(*n);
       return kOptionTaken;
     }},
    {"--solo", "N", "play channel N (1 to 32) alone: every other channel muted from the start",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       const auto n = Number(v, 1, 32);
       if (!n) return "option --solo takes a channel from 1 to 32";
       o.solo = static_cast<uint8_t>(*n);
       return kOptionTaken;
     }},
    {"--strict", "",
     "refuse a module file that is cut short (read error 6) instead of playing\n"
     "                     what it holds",
     [](Options& o, std::string_view) {
       o.strict = true;
       return kOptionTaken;
     }},
    {"--gain", "DB",
     "amplify the sound by DB decibels, -40 to 40 (0, the default, is the\n"
     "                     card's own level; songs of many channels play quieter than in other\n"
     "                     players)",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       o.gain = host::GainFromText(v);
       if (!o.gain)
         return "option --gain takes decibels from -40 to 40, not '" + std::string(v) + "'";
       return kOptionTaken;
     }},
    {"--normalize", "",
     "a render made twice: the first run finds the loudest sample and writes\n"
     "                     nothing, the second writes with the gain that puts it at -1 dBFS",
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

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string_view>& args) {
  ParsedOptions r;
  std::vector<std::string_view> files;
  if (auto error = host::ReadOptions<Options>(kOptions, args, r.options, &files)) {
    r.error = *error;
    return r;
  }
  if (r.options.help || r.options.version) return r;
  if (files.size() != 1) {
    r.error = files.empty() ? "no module named" : "one module at a time";
    return r;
  }
  r.options.file = files[0];
  if (r.options.normalize && r.options.gain)
    r.error = "options --gain and --normalize do not go together (--normalize finds the gain)";
  else if (r.options.normalize && r.options.mode != Mode::kRender)
    r.error = "option --normalize is for --render";
  return r;
}

std::span<const host::OptionRow<Options>> OptionTable() {
  return kOptions;
}

std::string UsageText() {
  std::string text =
      "Usage: modplay [options] FILE\n"
      "Plays a MOD, S3M or XM module on the emulated sound card, with a status display in\n"
      "this terminal. Keys: Space pause, Left/Right order, +/- master volume, 1..9 and 0\n"
      "mute channels 1 to 10, </> tempo, r restore speed and tempo, q or Escape quit.\n\n"
      "Options:\n";
  text += host::OptionLines<Options>(kOptions, 21);
  text +=
      "\nThe card sits where ULTRASND says, else at 220h with IRQ 11 and DMA 1.\n"
      "Exit codes: 0 after a normal run; the player's load error (1 cannot open, 3 not enough\n"
      "memory, 4 unknown format, 5 XM version too old, 6 read error) when the module does not\n"
      "load; 1 when a file cannot be written or the song uses no channel; 64 for a command\n"
      "line not understood.\n";
  return text;
}

}  // namespace modplay
