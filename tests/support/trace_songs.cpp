#include "tests/support/trace_songs.h"

#include <stdexcept>

#include "tests/support/mod_builder.h"
#include "tests/support/s3m_builder.h"
#include "tests/support/xm_builder.h"

namespace test {

namespace {

// One effect held over a few rows of one channel: the note (if any) with its instrument on
// the first row, the command on every row, its parameter `param` on the first and `hold` on
// the rest (-1: `param` again), the volume column on the first (S3M and XM).
struct Step {
  const char* note;
  uint8_t instrument;
  uint8_t command;
  uint8_t param;
  uint8_t rows = 1;
  int hold = -1;
  uint8_t volume = 0;  // 0: none
};
using Lane = std::vector<Step>;

struct Cell {
  uint8_t row, channel;
  const char* note;
  uint8_t instrument, command, param, volume;
};

// The lanes of one pattern, channel by channel, as cells.
std::vector<Cell> Cells(const std::vector<Lane>& lanes) {
  std::vector<Cell> cells;
  for (size_t c = 0; c < lanes.size(); ++c) {
    int row = 0;
    for (const Step& s : lanes[c]) {
      for (int r = 0; r < s.rows; ++r, ++row) {
        if (row > 255) throw std::invalid_argument("a lane longer than a pattern");
        const uint8_t param = r == 0 || s.hold < 0 ? s.param : static_cast<uint8_t>(s.hold);
        const bool empty = (r > 0 || (s.note == nullptr && s.instrument == 0 && s.volume == 0)) &&
                           s.command == 0 && param == 0;
        if (empty) continue;  // a rest (an empty S3M event would end its row)
        cells.push_back(Cell{static_cast<uint8_t>(row), static_cast<uint8_t>(c),
                             r == 0 ? s.note : nullptr, r == 0 ? s.instrument : uint8_t{0},
                             s.command, param, r == 0 ? s.volume : uint8_t{0}});
      }
    }
  }
  return cells;
}

// ---- MOD ----

std::vector<int8_t> ModWave(size_t n, int period) {
  std::vector<int8_t> w(n);
  for (size_t i = 0; i < n; ++i)
    w[i] = static_cast<int8_t>((static_cast<int>(i) % period) * 200 / period - 100);
  return w;
}

std::vector<ModSample> ModSamples() {
  return {ModSample{.name = "loop",
                    .data = ModWave(512, 32),
                    .finetune = 3,
                    .loopStartWords = 16,
                    .loopLengthWords = 64},
          ModSample{.name = "plain", .data = ModWave(2000, 50), .volume = 40},
          ModSample{.name = "tuned",
                    .data = ModWave(256, 64),
                    .finetune = 0x0C,
                    .loopStartWords = 0,
                    .loopLengthWords = 128}};
}

ModPattern ModPatternOf(const std::vector<Lane>& lanes) {
  ModPattern p;
  for (const Cell& c : Cells(lanes))
    p.cells.push_back(ModCell{.row = c.row,
                              .channel = c.channel,
                              .period = c.note ? ModPeriod(c.note) : uint16_t{0},
                              .sample = c.instrument,
                              .command = c.command,
                              .param = c.param});
  return p;
}

std::vector<uint8_t> ModPitch() {
  ModModule m;
  m.name = "pitch";
  m.patterns = {ModPatternOf({
      {{"C-4", 1, 0x0, 0x47, 4},
       {"E-4", 1, 0x0, 0x37, 4},
       {"G-4", 1, 0x1, 0x08, 4},
       {nullptr, 0, 0x2, 0x10, 4},
       {"C-5", 1, 0xE, 0x12, 2},
       {nullptr, 0, 0xE, 0x23, 2},
       {"A-4", 1, 0x1, 0x40, 6},
       {"C-4", 1, 0x2, 0x40, 6}},
      {{"C-4", 1, 0x4, 0x48, 5, 0x00},
       {nullptr, 0, 0xE, 0x41, 1},
       {"D-4", 1, 0x4, 0x36, 5},
       {nullptr, 0, 0xE, 0x42, 1},
       {"E-4", 1, 0x4, 0x5A, 5, 0x00},
       {nullptr, 0, 0x6, 0x02, 5},
       {"F-4", 1, 0xE, 0x44, 1},
       {nullptr, 0, 0x4, 0x28, 9}},
      {{"C-4", 2, 0x0, 0x00, 2},
       {"G-4", 2, 0x3, 0x10, 6, 0x00},
       {"C-4", 2, 0x5, 0x02, 6},
       {nullptr, 0, 0xE, 0x31, 1},
       {"A-4", 2, 0x3, 0x08, 8, 0x00},
       {nullptr, 0, 0xE, 0x30, 1},
       {"D-5", 2, 0x3, 0xFF, 8}},
      {{"C-4", 3, 0xE, 0x57, 4},
       {"C-4", 3, 0xE, 0x5F, 4},
       {"C-4", 3, 0xE, 0x58, 4},
       {"G-3", 3, 0x0, 0x00, 4},
       {"C-6", 3, 0x4, 0x8F, 8},
       {"B-6", 3, 0x1, 0xFF, 7},
       {nullptr, 0, 0xD, 0x00, 1}},
  })};
  m.samples = ModSamples();
  return BuildMod(m);
}

std::vector<uint8_t> ModVolume() {
  ModModule m;
  m.name = "volume and pan";
  m.patterns = {ModPatternOf({
      {{"C-4", 1, 0xC, 0x20, 2},
       {nullptr, 0, 0xA, 0x04, 4},
       {nullptr, 0, 0xA, 0x30, 4},
       {nullptr, 0, 0xE, 0xA8, 2},
       {nullptr, 0, 0xE, 0xB4, 2},
       {"C-4", 1, 0xC, 0x50, 2},
       {nullptr, 0, 0xA, 0xF0, 4},
       {nullptr, 0, 0xA, 0x0F, 4},
       {nullptr, 0, 0xA, 0x00, 4},
       {"C-4", 1, 0xA, 0x23, 4}},
      {{"E-4", 1, 0x7, 0x48, 6, 0x00},
       {nullptr, 0, 0xE, 0x71, 1},
       {nullptr, 0, 0x7, 0x86, 6},
       {nullptr, 0, 0xE, 0x72, 1},
       {nullptr, 0, 0x7, 0x3F, 6},
       {"E-4", 1, 0xC, 0x00, 2},
       {"E-4", 1, 0x7, 0x44, 10}},
      {{"G-4", 2, 0x8, 0x00, 2},
       {nullptr, 0, 0x8, 0x80, 2},
       {nullptr, 0, 0x8, 0xA4, 2},
       {nullptr, 0, 0x8, 0xC0, 2},
       {nullptr, 0, 0xE, 0x83, 2},
       {nullptr, 0, 0xE, 0x8C, 2},
       {"G-4", 2, 0xE, 0xC3, 2},
       {"G-4", 2, 0xE, 0xC0, 2},
       {"A-4", 2, 0xE, 0x92, 4},
       {"A-4", 2, 0xE, 0xD3, 4},
       {"A-4", 2, 0xE, 0x90, 4},
       {"B-4", 1, 0xE, 0xD9, 4}},
      {{"C-4", 2, 0x9, 0x02, 4},
       {"C-4", 2, 0x9, 0x00, 4},
       {"C-4", 2, 0x9, 0x10, 4},
       {"C-4", 1, 0x9, 0x01, 4},
       {nullptr, 0, 0x9, 0x01, 4},
       {"E-3", 3, 0x0, 0x00, 4},
       {"E-3", 0, 0x0, 0x00, 4},
       {nullptr, 3, 0x0, 0x00, 3},
       {nullptr, 0, 0xD, 0x00, 1}},
  })};
  m.samples = ModSamples();
  return BuildMod(m);
}

// Speed and tempo, a break into the next pattern's middle, a loop, a pattern delay, a jump
// forward over an order, and a break with a jump back that ends the song.
std::vector<uint8_t> ModFlow() {
  ModModule m;
  m.name = "song flow";
  m.orders = {0, 1, 2, 3};
  const Lane notes = {{"C-4", 1, 0, 0, 2}, {"E-4", 2, 0, 0, 2}, {"G-4", 3, 0, 0, 2},
                      {"C-5", 1, 0, 0, 2}, {"G-4", 2, 0, 0, 2}, {"E-4", 3, 0, 0, 2},
                      {"D-4", 1, 0, 0, 2}, {"C-4", 2, 0, 0, 2}};
  m.patterns = {
      ModPatternOf({{{"C-4", 1, 0xF, 0x03, 4},
                     {nullptr, 0, 0xF, 0x40, 4},
                     {nullptr, 0, 0xF, 0x9B, 4},
                     {nullptr, 0, 0xF, 0x06, 3},
                     {nullptr, 0, 0xD, 0x04, 1}},
                    {{nullptr, 0, 0, 0, 2}, {"E-4", 2, 0xE, 0x60, 3}, {"G-4", 2, 0xE, 0x62, 1}},
                    {{nullptr, 0, 0, 0, 10}, {"C-5", 3, 0xE, 0xE2, 1}},
                    notes}),
      ModPatternOf({{{nullptr, 0, 0, 0, 8}, {nullptr, 0, 0xB, 0x03, 1}},
                    {{"A-4", 1, 0xE, 0x60, 2}, {nullptr, 0, 0xE, 0x61, 1}},
                    {},
                    notes}),
      ModPatternOf({{{"C-6", 1, 0, 0, 1}}}),
      ModPatternOf({{{nullptr, 0, 0, 0, 6}, {nullptr, 0, 0xD, 0x05, 1}},
                    {{nullptr, 0, 0, 0, 6}, {nullptr, 0, 0xB, 0x00, 1}},
                    {},
                    notes}),
  };
  m.samples = ModSamples();
  return BuildMod(m);
}

// More channels than the card's 14 at its full rate: the card runs slower, every voice in it.
std::vector<uint8_t> Mod20Channels() {
  ModModule m;
  m.name = "twenty channels";
  m.signature = "20CH";
  m.channels = 20;
  std::vector<Lane> lanes(20);
  const char* notes[] = {"C-4", "E-4", "G-4", "C-5", "D-4"};
  for (size_t c = 0; c < lanes.size(); c += 3)
    lanes[c] = {{nullptr, 0, 0, 0, static_cast<uint8_t>(c % 4)},
                {notes[c % 5], static_cast<uint8_t>(c % 3 + 1), 0xA, 0x01, 6},
                {notes[(c + 2) % 5], 1, 0x4, 0x34, 6}};
  lanes[1] = {{nullptr, 0, 0xF, 0x03, 1}};
  lanes[19] = {{"C-3", 2, 0, 0, 8}, {"C-6", 3, 0x1, 0x04, 7}, {nullptr, 0, 0xD, 0x00, 1}};
  m.patterns = {ModPatternOf(lanes)};
  m.samples = ModSamples();
  return BuildMod(m);
}

// ---- S3M ----

uint8_t S3mNote(const char* name) {
  static const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                   "F#", "G-", "G#", "A-", "A#", "B-"};
  const std::string n = name;
  if (n == "^^^") return 0xFE;
  for (int s = 0; s < 12; ++s)
    if (n.size() == 3 && n.compare(0, 2, kNames[s]) == 0)
      return static_cast<uint8_t>((n[2] - '0') * 16 + s);
  throw std::invalid_argument("note: " + n);
}

std::vector<S3mSample> S3mSamples() {
  std::vector<uint8_t> loop(600), sixteen(1200), plain(2000);
  for (size_t i = 0; i < loop.size(); ++i) loop[i] = static_cast<uint8_t>(i % 32 * 8);
  for (size_t i = 0; i < sixteen.size(); ++i) sixteen[i] = static_cast<uint8_t>(i * 13);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i % 50 * 5);
  return {S3mSample{.name = "loop", .data = loop, .loopBegin = 100, .loopEnd = 580, .flags = 1},
          S3mSample{.name = "plain", .data = plain, .volume = 48},
          S3mSample{.name = "sixteen",
                    .data = sixteen,
                    .loopBegin = 0,
                    .loopEnd = 600,
                    .flags = 5,
                    .c2Speed = 16726}};
}

S3mPattern S3mPatternOf(const std::vector<Lane>& lanes) {
  S3mPattern p;
  for (const Cell& c : Cells(lanes))
    p.events.push_back(S3mEvent{.row = c.row,
                                .channel = c.channel,
                                .note = c.note ? S3mNote(c.note) : uint8_t{0xFF},
                                .instrument = c.instrument,
                                .volume = c.volume == 0 ? uint8_t{0xFF} : uint8_t(c.volume - 1),
                                .command = c.command == 0 ? uint8_t{0} : S3mCommand(c.command),
                                .info = c.param});
  return p;
}

// S3M volumes in a step are written one above their value (0 is none).
constexpr uint8_t V(uint8_t volume) {
  return static_cast<uint8_t>(volume + 1);
}

std::vector<uint8_t> S3mPitch() {
  S3mModule m;
  m.name = "pitch";
  m.patterns = {S3mPatternOf({
      {{"C-4", 1, 'J', 0x47, 4},
       {nullptr, 0, 'J', 0x00, 4},
       {"E-4", 1, 'F', 0x08, 4},
       {nullptr, 0, 'E', 0x10, 4},
       {nullptr, 0, 'F', 0xF3, 2},
       {nullptr, 0, 'E', 0xE8, 2},
       {nullptr, 0, 'F', 0x00, 4},
       {"C-5", 1, 'E', 0x20, 4},
       {"A-4", 1, 0, 0, 4}},
      {{"C-4", 1, 'H', 0x48, 5, 0x00},
       {nullptr, 0, 'S', 0x31, 1},
       {nullptr, 0, 'H', 0x36, 5},
       {nullptr, 0, 'U', 0x48, 5},
       {nullptr, 0, 'K', 0x02, 5},
       {"D-4", 1, 'S', 0x32, 1},
       {nullptr, 0, 'H', 0x80, 10}},
      {{"C-4", 2, 0, 0, 2},
       {"G-4", 2, 'G', 0x10, 6, 0x00},
       {"C-4", 2, 'L', 0x02, 6},
       {nullptr, 0, 'S', 0x11, 1},
       {"A-4", 2, 'G', 0x08, 8, 0x00},
       {"D-5", 3, 'G', 0xFF, 9}},
      {{"C-4", 3, 'S', 0x27, 4},
       {"C-4", 3, 'S', 0x2F, 4},
       {"C-4", 3, 0, 0, 4},
       {"C-7", 3, 'F', 0x40, 8},
       {"C-2", 3, 'E', 0x40, 8},
       {"B-4", 3, 'S', 0xF1, 3},
       {nullptr, 0, 'C', 0x00, 1}},
  })};
  m.instruments = S3mSamples();
  return BuildS3m(m);
}

// Fast slides (the header's flag) and the Amiga limits.
std::vector<uint8_t> S3mVolume() {
  S3mModule m;
  m.name = "volume and pan";
  m.flags = 0x50;
  m.globalVolume = 48;
  m.patterns = {S3mPatternOf({
      {{"C-4", 1, 0, 0, 2, -1, V(32)},
       {nullptr, 0, 'D', 0x04, 4},
       {nullptr, 0, 'D', 0x30, 4},
       {nullptr, 0, 'D', 0x00, 2},
       {nullptr, 0, 'D', 0xF2, 2},
       {nullptr, 0, 'D', 0x2F, 2},
       {nullptr, 0, 'D', 0x0F, 2},
       {nullptr, 0, 'D', 0xF0, 2},
       {"C-4", 1, 'D', 0xFF, 2, -1, V(10)},
       {"C-4", 1, 0, 0, 4, -1, V(64)},
       {nullptr, 0, 0, 0, 6, -1, V(0)}},
      {{"E-4", 1, 'I', 0x21, 8, 0x00},
       {nullptr, 0, 'R', 0x48, 6},
       {nullptr, 0, 'S', 0x41, 1},
       {nullptr, 0, 'R', 0x86, 5},
       {"E-4", 1, 'Q', 0x82, 4},
       {nullptr, 0, 'Q', 0x93, 4},
       {"E-4", 1, 'Q', 0xA1, 4}},
      {{"G-4", 2, 'X', 0x00, 2},
       {nullptr, 0, 'X', 0x80, 2},
       {nullptr, 0, 'X', 0xA4, 2},
       {nullptr, 0, 'S', 0x83, 2},
       {nullptr, 0, 'S', 0x8C, 2},
       {"G-4", 2, 'S', 0xC3, 2},
       {"G-4", 2, 'S', 0xD2, 2},
       {nullptr, 0, 'V', 0x20, 2},
       {nullptr, 0, 'V', 0x40, 2},
       {"A-4", 2, 'Z', 0x03, 4},
       {"^^^", 0, 0, 0, 4},
       {"A-4", 2, 'S', 0xD9, 4}},
      {{"C-4", 2, 'O', 0x02, 4},
       {"C-4", 2, 'O', 0x00, 4},
       {"C-4", 2, 'O', 0x10, 4},
       {"C-4", 1, 'O', 0x01, 4},
       {nullptr, 0, 'O', 0x01, 4},
       {"C-4", 2, 'Q', 0x03, 8},
       {"C-4", 3, 'O', 0x02, 3},
       {nullptr, 0, 'C', 0x00, 1}},
  })};
  m.instruments = S3mSamples();
  return BuildS3m(m);
}

// Speed and tempo, a song-wide loop, a pattern delay, a break, a marker in the order list, a
// jump forward and a jump back that ends the song.
std::vector<uint8_t> S3mFlow() {
  S3mModule m;
  m.name = "song flow";
  m.orders = {0, 0xFE, 1, 2, 3, 0xFF};
  const Lane notes = {{"C-4", 1, 0, 0, 2}, {"E-4", 2, 0, 0, 2}, {"G-4", 3, 0, 0, 2},
                      {"C-5", 1, 0, 0, 2}, {"G-4", 2, 0, 0, 2}, {"E-4", 3, 0, 0, 2},
                      {"D-4", 1, 0, 0, 2}, {"C-4", 2, 0, 0, 2}};
  m.patterns = {
      S3mPatternOf({{{"C-4", 1, 'A', 0x03, 4},
                     {nullptr, 0, 'T', 0x50, 4},
                     {nullptr, 0, 'T', 0x96, 4},
                     {nullptr, 0, 'A', 0x06, 3},
                     {nullptr, 0, 'C', 0x04, 1}},
                    {{nullptr, 0, 0, 0, 2}, {"E-4", 2, 'S', 0xB0, 3}, {"G-4", 2, 'S', 0xB2, 1}},
                    {{nullptr, 0, 0, 0, 10}, {"C-5", 3, 'S', 0xE2, 1}},
                    notes}),
      S3mPatternOf({{{nullptr, 0, 0, 0, 8}, {nullptr, 0, 'B', 0x04, 1}}, {}, {}, notes}),
      S3mPatternOf({{{"C-6", 1, 0, 0, 1}}}),
      S3mPatternOf({{{nullptr, 0, 0, 0, 6}, {nullptr, 0, 'C', 0x05, 1}},
                    {{nullptr, 0, 0, 0, 6}, {nullptr, 0, 'B', 0x00, 1}},
                    {},
                    notes}),
  };
  m.instruments = S3mSamples();
  return BuildS3m(m);
}

// ---- XM ----

// XM effect types past F, by their letter.
constexpr uint8_t X(char letter) {
  return static_cast<uint8_t>(letter - 'A' + 10);
}

std::vector<XmInstrument> XmInstruments() {
  XmInstrument a{.name = "enveloped"};
  a.samples = {XmSample{.name = "loop",
                        .data = SineWave(500, 50, 100),
                        .loopStart = 100,
                        .loopLength = 300,
                        .loopType = 1,
                        .finetune = -20},
               XmSample{.name = "pingpong",
                        .data = SineWave(300, 30, 8000),
                        .sixteenBit = true,
                        .loopStart = 40,
                        .loopLength = 200,
                        .loopType = 2,
                        .pan = 20,
                        .relativeNote = 12}};
  for (size_t i = 0; i < a.keymap.size(); ++i) a.keymap[i] = static_cast<uint8_t>(i / 48);
  a.volumeEnvelope = {.points = {{0, 64}, {10, 20}, {30, 50}, {60, 0}},
                      .type = 7,
                      .sustain = 2,
                      .loopStart = 1,
                      .loopEnd = 2};
  a.panEnvelope = {.points = {{0, 0}, {20, 64}, {40, 32}}, .type = 5, .loopStart = 0, .loopEnd = 2};
  a.vibratoType = 1, a.vibratoSweep = 10, a.vibratoDepth = 8, a.vibratoRate = 20;
  a.fadeout = 0x400;
  XmInstrument b{.name = "plain"};
  b.samples = {XmSample{.name = "tone",
                        .data = SineWave(2000, 40, 90),
                        .loopStart = 0,
                        .loopLength = 2000,
                        .loopType = 1,
                        .volume = 48,
                        .finetune = 16,
                        .relativeNote = -12}};
  XmInstrument c{.name = "short"};
  c.samples = {XmSample{.data = SineWave(64, 16, 60), .volume = 30}};
  return {a, b, c};
}

XmPattern XmPatternOf(const std::vector<Lane>& lanes, uint16_t rows = 32) {
  XmPattern p{.rows = rows};
  for (const Cell& c : Cells(lanes))
    p.events.push_back(XmEvent{.row = c.row,
                               .channel = c.channel,
                               .note = c.note ? XmNote(c.note) : uint8_t{0},
                               .instrument = c.instrument,
                               .volume = c.volume,
                               .type = c.command,
                               .param = c.param});
  return p;
}

std::vector<uint8_t> XmPitch() {
  XmModule m;
  m.name = "pitch";
  m.patterns = {XmPatternOf({
      {{"C-4", 2, 0x0, 0x47, 4},
       {"E-4", 2, 0x1, 0x08, 4, 0x00},
       {nullptr, 0, 0x2, 0x10, 4, 0x00},
       {nullptr, 0, 0xE, 0x12, 2},
       {nullptr, 0, 0xE, 0x23, 2},
       {nullptr, 0, X('X'), 0x12, 2},
       {nullptr, 0, X('X'), 0x23, 2},
       {"C-7", 2, 0x1, 0xFF, 6},
       {"C-1", 2, 0x2, 0xFF, 6}},
      {{"C-4", 2, 0x4, 0x48, 5, 0x00},
       {nullptr, 0, 0xE, 0x41, 1},
       {nullptr, 0, 0x6, 0x02, 5},
       {nullptr, 0, 0, 0, 4, -1, 0xA4},
       {nullptr, 0, 0, 0, 4, -1, 0xB8},
       {nullptr, 0, 0xE, 0x42, 1},
       {nullptr, 0, 0x4, 0x00, 6},
       {"C-4", 1, 0x4, 0x2C, 6}},
      {{"C-4", 2, 0, 0, 2},
       {"G-4", 2, 0x3, 0x10, 6, 0x00},
       {"C-4", 2, 0x5, 0x02, 6},
       {nullptr, 0, 0xE, 0x31, 1},
       {"A-4", 2, 0x3, 0x08, 6, 0x00},
       {"C-5", 2, 0, 0, 6, -1, 0xF8},
       {"D-4", 2, 0, 0, 5, -1, 0xF0}},
      {{"C-4", 2, 0xE, 0x57, 4},
       {"C-4", 2, 0xE, 0x5F, 4},
       {"C-4", 1, 0, 0, 4},
       {"B-7", 1, 0x1, 0x80, 8},
       {"C-0", 1, 0x2, 0x80, 8},
       {"C-4", 3, 0x0, 0x37, 4}},
  })};
  m.instruments = XmInstruments();
  return BuildXm(m);
}

std::vector<uint8_t> XmVolume() {
  XmModule m;
  m.name = "volume and pan";
  m.patterns = {XmPatternOf({
      {{"C-4", 2, 0, 0, 2, -1, 0x30},
       {nullptr, 0, 0, 0, 3, -1, 0x62},
       {nullptr, 0, 0, 0, 3, -1, 0x73},
       {nullptr, 0, 0, 0, 2, -1, 0x84},
       {nullptr, 0, 0, 0, 2, -1, 0x95},
       {nullptr, 0, 0, 0, 2, -1, 0x50},
       {nullptr, 0, 0, 0, 2, -1, 0xC3},
       {nullptr, 0, 0, 0, 3, -1, 0xD2},
       {nullptr, 0, 0, 0, 3, -1, 0xE4},
       {nullptr, 0, 0, 0, 2, -1, 0xCF},
       {"C-4", 2, 0, 0, 2, -1, 0x60},
       {"C-4", 2, 0xC, 0x20, 2, -1, 0x70},
       {"C-4", 2, 0xA, 0x04, 4, -1, 0x40}},
      {{"E-4", 2, 0xA, 0x04, 4},
       {nullptr, 0, 0xA, 0x30, 4},
       {nullptr, 0, 0xA, 0x00, 2},
       {nullptr, 0, 0xC, 0x40, 2},
       {nullptr, 0, 0xE, 0xA4, 2},
       {nullptr, 0, 0xE, 0xB2, 2},
       {nullptr, 0, 0x7, 0x48, 6, 0x00},
       {nullptr, 0, 0xE, 0x72, 1},
       {nullptr, 0, 0x7, 0x00, 5},
       {nullptr, 0, 0xC, 0x80, 2}},
      {{"G-4", 2, X('G'), 0x20, 2},
       {nullptr, 0, X('H'), 0x04, 4},
       {nullptr, 0, X('H'), 0x20, 4},
       {nullptr, 0, X('G'), 0x40, 2},
       {"G-4", 2, X('T'), 0x21, 8, 0x00},
       {"G-4", 2, X('R'), 0x82, 6, 0x00},
       {"G-4", 2, X('R'), 0x33, 6}},
      {{"C-4", 2, 0x8, 0x00, 2},
       {nullptr, 0, 0x8, 0xFF, 2},
       {nullptr, 0, X('P'), 0x20, 4},
       {nullptr, 0, X('P'), 0x02, 4},
       {nullptr, 0, X('P'), 0x00, 2},
       {nullptr, 0, 0xE, 0x83, 2},
       {"C-4", 1, 0, 0, 8},
       {"C-4", 1, 0x8, 0x40, 8}},
  })};
  m.instruments = XmInstruments();
  return BuildXm(m);
}

std::vector<uint8_t> XmEnvelopes() {
  XmModule m;
  m.name = "envelopes";
  m.patterns = {XmPatternOf({
      {{"C-4", 1, 0, 0, 8},
       {"off", 0, 0, 0, 8},
       {"C-4", 1, 0, 0, 4},
       {nullptr, 0, X('K'), 0x02, 4},
       {"C-4", 1, X('L'), 0x10, 4},
       {"C-4", 1, 0, 0, 4}},
      {{"E-4", 1, 0, 0, 16}, {"off", 0, 0, 0, 16}},
      {{"G-4", 2, 0, 0, 8},
       {"off", 0, 0, 0, 8},
       {"A-4", 1, X('K'), 0x00, 8},
       {"A-4", 3, 0, 0, 4},
       {nullptr, 1, 0, 0, 4}},
      {{"C-5", 1, 0xE, 0xD2, 4},
       {"C-5", 1, 0xE, 0xC3, 4},
       {"C-5", 1, 0xE, 0x92, 8},
       {"C-5", 0, 0, 0, 4},
       {nullptr, 1, 0, 0, 4},
       {"C-6", 1, 0, 0, 8, -1, 0x10}},
  })};
  m.instruments = XmInstruments();
  return BuildXm(m);
}

// Speed and tempo, a break into the next pattern's middle, a loop, a pattern delay, a jump
// forward, and a break with a jump back to the restart position that ends the song.
std::vector<uint8_t> XmFlow() {
  XmModule m;
  m.name = "song flow";
  m.orders = {0, 1, 2, 3};
  m.restartPosition = 1;
  const Lane notes = {{"C-4", 1, 0, 0, 2}, {"E-4", 2, 0, 0, 2}, {"G-4", 3, 0, 0, 2},
                      {"C-5", 1, 0, 0, 2}, {"G-4", 2, 0, 0, 2}, {"E-4", 3, 0, 0, 2},
                      {"D-4", 1, 0, 0, 2}, {"C-4", 2, 0, 0, 2}};
  m.patterns = {
      XmPatternOf({{{"C-4", 1, 0xF, 0x03, 4},
                    {nullptr, 0, 0xF, 0x40, 4},
                    {nullptr, 0, 0xF, 0xA0, 4},
                    {nullptr, 0, 0xF, 0x06, 3},
                    {nullptr, 0, 0xD, 0x04, 1}},
                   {{nullptr, 0, 0, 0, 2}, {"E-4", 2, 0xE, 0x60, 3}, {"G-4", 2, 0xE, 0x62, 1}},
                   {{nullptr, 0, 0, 0, 10}, {"C-5", 3, 0xE, 0xE2, 1}},
                   notes},
                  16),
      XmPatternOf({{{nullptr, 0, 0, 0, 8}, {nullptr, 0, 0xB, 0x03, 1}}, {}, {}, notes}, 16),
      XmPatternOf({{{"C-6", 1, 0, 0, 1}}}, 4),
      XmPatternOf({{{nullptr, 0, 0, 0, 6}, {nullptr, 0, 0xD, 0x05, 1}},
                   {{nullptr, 0, 0, 0, 6}, {nullptr, 0, 0xB, 0x01, 1}},
                   {},
                   notes},
                  8),
  };
  m.instruments = XmInstruments();
  return BuildXm(m);
}

// The Amiga frequency table; the song stops at a speed of 0.
std::vector<uint8_t> XmAmiga() {
  XmModule m;
  m.name = "amiga periods";
  m.linearFrequencies = false;
  m.patterns = {XmPatternOf({
      {{"C-4", 2, 0x1, 0x08, 4},
       {nullptr, 0, 0x2, 0x10, 4},
       {"C-6", 2, 0x1, 0x40, 4},
       {"C-1", 2, 0x2, 0x40, 4}},
      {{"C-4", 2, 0x4, 0x48, 8}, {"G-4", 2, 0x3, 0x20, 8}},
      {{"C-4", 2, 0x0, 0x37, 8}, {"C-4", 1, 0x0, 0x47, 8}},
      {{nullptr, 0, 0, 0, 15}, {nullptr, 0, 0xF, 0x00, 1}},
  })};
  m.instruments = XmInstruments();
  return BuildXm(m);
}

}  // namespace

std::vector<TraceSong> TraceSongs() {
  const std::vector<uint8_t> flow = ModFlow();
  return {
      {"mod_pitch", "pitch.mod", ModPitch()},
      {"mod_volume", "volume.mod", ModVolume()},
      {"mod_flow", "flow.mod", flow},
      {"mod_flow_pit", "flow.mod", flow, true},
      {"mod_20ch", "twenty.mod", Mod20Channels()},
      {"s3m_pitch", "pitch.s3m", S3mPitch()},
      {"s3m_volume", "volume.s3m", S3mVolume()},
      {"s3m_flow", "flow.s3m", S3mFlow()},
      {"xm_pitch", "pitch.xm", XmPitch()},
      {"xm_volume", "volume.xm", XmVolume()},
      {"xm_envelopes", "envelopes.xm", XmEnvelopes()},
      {"xm_flow", "flow.xm", XmFlow()},
      {"xm_amiga", "amiga.xm", XmAmiga()},
  };
}

}  // namespace test
