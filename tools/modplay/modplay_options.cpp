/*
 * Turns modplay's command line into an Options record and builds the help text, both from the one
 * table kOptions. ParseOptions hands that table to host::ReadOptions, and the table's handlers
 * check a single value and store it in Options, or answer with an error text. What depends on more
 * than one option, such as --seed without --shuffle, is checked afterwards in ParseOptions, so the
 * order of the options on the command line does not matter there. UsageText and OptionTable read
 * the same table, so a new row reaches the parser and the help together.
 */
#include "tools/modplay/modplay_options.h"

#include <charconv>

#include "host/program/option_table.h"
#include "host/program/player_options.h"
#include "host/sound/gain.h"

namespace modplay {

namespace {

using OptionRow = host::OptionRow<Options>;

// A whole decimal number from `low` to `high`, sign allowed.
std::optional<long> Number(std::string_view v, long low, long high) {
  long n = 0;
  // std::from_chars accepts a minus sign but no plus, so a leading plus is taken off first: "+12"
  // is read as "12".
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // A failed parse leaves n at 0, which can lie inside the range, so ec has to be tested too. The
  // comparison with the end refuses trailing text: "44k" stops at the k. A value too big for long
  // comes back as an error in ec, not as a wrapped number.
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < low || n > high)
    return std::nullopt;
  return n;
}

// Seconds with up to nine decimals, from 0 to `high` seconds, in nanoseconds.
std::optional<uint64_t> Nanos(std::string_view v, uint64_t high) {
  const size_t dot = v.find('.');
  // Without a dot, substr(0, npos) takes the whole text and the fraction is empty. Either side of
  // the dot may be missing, so "5." and ".5" are both read, but a lone "." is refused below.
  const std::string_view whole = v.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : v.substr(dot + 1);
  if ((whole.empty() && fraction.empty()) || fraction.size() > 9) return std::nullopt;
  uint64_t seconds = 0, nanos = 0;
  for (const char c : whole) {
    // The test against `high` comes before the multiplication, so seconds stays at or below high *
    // 10 + 9 and cannot wrap, however many digits follow. With 86400 as the limit that is 864009
    // at most. A sign is not a digit, so "-1" and "+1" are refused.
    if (c < '0' || c > '9' || seconds > high) return std::nullopt;
    seconds = seconds * 10 + static_cast<uint64_t>(c - '0');
  }
  // Runs nine times whatever the length of the fraction, filling up with zeros, so the digits come
  // out as nanoseconds: "5" becomes 500000000 and "000000001" becomes 1. A second dot, as in
  // "1.2.3", lands in the fraction and is refused here as no digit.
  for (size_t i = 0; i < 9; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return std::nullopt;
    nanos = nanos * 10 + static_cast<uint64_t>(c - '0');
  }
  // The loop over the whole part can end with a value above the limit, so the limit is tested once
  // more. The limit itself is allowed only without a fraction: 86400 passes, 86400.5 does not.
  if (seconds > high || (seconds == high && nanos != 0)) return std::nullopt;
  return seconds * 1'000'000'000 + nanos;
}

// kPlay stands for no mode chosen yet. Giving the same mode twice passes; a second, different one
// is refused: with --info --timeline the mode is already kInfo when kTimeline arrives. An empty
// result means no error.
std::optional<std::string> SetMode(Options& o, Mode m) {
  if (o.mode != Mode::kPlay && o.mode != m)
    return "--info, --timeline, --trace and --render exclude each other";
  o.mode = m;
  return std::nullopt;
}

using host::kOptionTaken;

// A row holds the name, the name of its value (empty when it takes none), the help text and the
// handler. Handlers that can answer with either an error text or kOptionTaken spell out their
// return type, because a lambda cannot deduce one type from two different ones.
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
    {"--render", "FILE",
     "write the songs once through to FILE (.wav or .flac), one after another,\n"
     "                     in virtual time; FOLDER/ writes one WAV file a song into FOLDER",
     [](Options& o, std::string_view v) {
       o.render = std::string(v);
       // The path is stored before the mode is checked; if SetMode refuses, its text becomes the
       // error of the whole command line. With --render given twice, the later path stands.
       return SetMode(o, Mode::kRender);
     }},
    {"--stems", "FOLDER",
     "with --render: also one WAV file per channel that plays, each channel alone,\n"
     "                     into FOLDER (NAME.chNN.wav); the stems add up to the mix",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       // An empty name has to be refused here, since an optional that holds an empty string still
       // counts as given in ParseOptions.
       if (v.empty()) return "option --stems takes a folder";
       o.stems = std::string(v);
       return kOptionTaken;
     }},
    {"--seconds", "N",
     "the longest a song's render, timeline or trace runs, from where it starts,\n"
     "                     and the longest a length is looked for (default 600)",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       const auto n = Number(v, 1, 24 * 3600);
       if (!n) return "option --seconds takes a number of seconds from 1 to 86400";
       o.seconds = static_cast<uint32_t>(*n);
       return kOptionTaken;
     }},
    {"--loop", "N|inf",
     "play each song N times more after the first time through (inf: for ever);\n"
     "                     live and --render (default 0)",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       // kLoopForever is UINT32_MAX, far above the 1000 that Number lets through, so no count can
       // be mistaken for it.
       if (v == "inf") {
         o.loop = kLoopForever;
         return kOptionTaken;
       }
       const auto n = Number(v, 0, 1000);
       if (!n) return "option --loop takes a number from 0 to 1000, or inf";
       o.loop = static_cast<uint32_t>(*n);
       return kOptionTaken;
     }},
    {"--shuffle", "", "play the songs in random order",
     [](Options& o, std::string_view) {
       o.shuffle = true;
       return kOptionTaken;
     }},
    {"--seed", "N",
     "the random order --shuffle takes, 0 to 4294967295 (the same N, the same order)",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       // The upper bound is 2^32 - 1 and Number works in long, so this row relies on a long wider
       // than 32 bits.
       const auto n = Number(v, 0, 4294967295L);
       if (!n) return "option --seed takes a number from 0 to 4294967295";
       o.seed = static_cast<uint64_t>(*n);
       return kOptionTaken;
     }},
    {"--start", "SECONDS",
     "start each song SECONDS in (decimals allowed), exactly where it would be;\n"
     "                     live and --render",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       // The limit is in seconds, the result in nanoseconds: "90.5" gives 90500000000.
       const auto n = Nanos(v, 24 * 3600);
       if (!n) return "option --start takes seconds from 0 to 86400, such as 30 or 90.5";
       o.startNanos = *n;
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
    {"--amplify", "N|auto",
     "amplification 0 to 50 (16 is unity), or auto by channel count (default)",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       if (v == "auto") {
         // 255 lies outside 0 to 50 and marks the automatic choice. It is also the default, so
         // auto after an earlier number takes that number back.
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
       // 0 is refused because Options::solo uses it for all channels.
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
       // The result goes straight into the optional, so a text that is not understood leaves
       // o.gain empty, and that is what the next line tests.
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
    {"--placement", "all|played",
     "which samples go up to the card's memory: when not all fit, the ones the\n"
     "                     song plays (played, the default), or all, each in the file's order",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       const auto placement = host::PlacementFromText(v);
       if (!placement) return "option --placement takes all or played";
       o.placePlayedSamples = *placement;
       return kOptionTaken;
     }},
    {"--mod-clock", "pc|pal|ntsc",
     "the clock a MOD's periods count: the PC's 14317456 Hz (the default), or\n"
     "                     the PAL or NTSC Amiga's, by which other players tune MODs",
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       const auto clock = host::ModClockFromText(v);
       if (!clock) return "option --mod-clock takes pc, pal or ntsc";
       o.modClock = *clock;
       return kOptionTaken;
     }},
    {"--stats", "",
     "after live play, say how long the start, the song's length and each seek\n"
     "                     took, and the share of a core used",
     [](Options& o, std::string_view) {
       o.stats = true;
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
  // A returned text is an error and ends the parse, with r.options holding what was stored up to
  // then. Arguments that are not options are gathered in files.
  if (auto error = host::ReadOptions<Options>(kOptions, args, r.options, &files)) {
    r.error = *error;
    return r;
  }
  // Help and version return before the checks below, so they need no module.
  if (r.options.help || r.options.version) return r;
  Options& o = r.options;
  if (files.empty()) {
    r.error = "no module named";
    return r;
  }
  // files holds string_views; assign makes strings of them, so the Options own their text.
  o.files.assign(files.begin(), files.end());
  o.file = o.files[0];
  const bool plays = o.mode == Mode::kPlay || o.mode == Mode::kRender;
  // These checks do not stop at the first failure: a later one overwrites r.error. With --info
  // --start 3 --loop 1 the message is the one about --loop.
  if (o.stems && o.mode != Mode::kRender) r.error = "--stems goes with --render";
  // The default 0 stands for not given, so --start 0 or --loop 0 passes in any mode.
  if (!plays && o.startNanos != 0) r.error = "--start goes with live play and --render";
  if (!plays && o.loop != 0) r.error = "--loop goes with live play and --render";
  if (o.mode == Mode::kRender && o.loop == kLoopForever)
    r.error = "--loop inf would render for ever; give a number";
  // seed is an optional so that --seed 0 counts as given.
  if (o.seed && !o.shuffle) r.error = "--seed goes with --shuffle";
  // Tests whether a gain was given, not its size. Without --render too, this message comes before
  // the one about --render.
  if (o.normalize && o.gain)
    r.error = "options --gain and --normalize do not go together (--normalize finds the gain)";
  else if (o.normalize && o.mode != Mode::kRender)
    r.error = "option --normalize is for --render";
  return r;
}

// The table has static storage, so the span stays valid as long as the program runs.
std::span<const host::OptionRow<Options>> OptionTable() {
  return kOptions;
}

std::string UsageText() {
  std::string text =
      "Usage: modplay [options] FILE...\n"
      "Plays MOD, S3M and XM modules on the emulated sound card, with a display in this\n"
      "terminal. A FILE is a module, a folder (its modules and those of the folders and\n"
      "archives in it, in name order) or an archive (the modules inside); each song plays\n"
      "once through, to where it first loops, then the next. Keys (h in the display lists\n"
      "them): Space pause, n/p next and previous song, [/] 10 s back and on, Left/Right\n"
      "order, +/- master volume, </> tempo, r restore speed and tempo, Up/Down channel,\n"
      "m/s/u mute, solo, unmute all, 1..9 and 0 mute channels 1 to 10, Tab pattern view,\n"
      "i instruments, h or ? help, q or Escape quit.\n\n"
      "Options:\n";
  // 21 is also the number of spaces that start the continuation lines in kOptions' help texts;
  // change them together.
  text += host::OptionLines<Options>(kOptions, 21);
  // The exit code 64 is typed into this text by hand and has to follow kUsageExitCode.
  text +=
      "\nThe card sits where ULTRASND says, else at 220h with IRQ 11 and DMA 1.\n"
      "Exit codes: 0 when every song loaded; else the player's load error of the first that\n"
      "did not (1 cannot open, 3 not enough memory, 4 unknown format, 5 XM version too old,\n"
      "6 read error); 1 when a file cannot be written or a song uses no channel; 64 for a\n"
      "command line not understood.\n";
  return text;
}

}  // namespace modplay
