/*
 * Drives the host-facing control calls against a simulated PC and sound card and checks both the
 * player's own fields and the register writes that reach the card. Most cases install a small
 * three-order song straight into the player and step it by ticks or rows; two load a generated XM
 * so that loader, player and card are exercised together. Port traces are reduced to voice,
 * register and value triples, so the order of writes is part of what is checked. Tests that expect
 * a refusal look for an empty trace. A watcher placed over the card's ports shows whether an
 * operation touches them while interrupts are enabled.
 */
#include "player/control/runtime_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "player/card/registers.h"
#include "player/control/playback.h"
#include "player/core/pitch.h"
#include "player/player.h"
#include "player/seq/sequencer_interrupt.h"
#include "tests/support/song_fixture.h"
#include "tests/support/song_in_memory.h"

namespace player::control {

namespace gf1 = pc::gf1;
namespace {

using K = pc::PortAccess::Kind;
using test::Cell;
using test::SongLayout;
using test::SongPlayer;

// Three orders of 4-row patterns whose row 0 carries a note that names the order.
SongLayout ThreeOrders() {
  // Other tests lean on this shape: order n plays pattern n, there are 12 rows in all, and there
  // is exactly one instrument with one sample, so order 3, instrument 1 and sample 1 are the first
  // that do not exist.
  SongLayout l;
  for (uint8_t order = 0; order < 3; ++order) {
    test::Pattern pattern(4);
    // The note byte is octave * 16 + semitone, so orders 0, 1 and 2 carry 0x40, 0x41 and 0x42, and
    // a test can tell from channel 0's row note which order was really played.
    pattern[0] = {Cell{0, static_cast<uint8_t>(0x40 + order), 0}};
    l.patterns.push_back(pattern);
  }
  l.instruments.push_back({});
  return l;
}

// Runs ticks until the next row tick; false when none comes within 300 ticks.
bool NextRow(SongPlayer& s) {
  // The bound matters because at speed 0 no row tick ever comes; without it a caller would hang
  // instead of failing its assertion.
  for (int i = 0; i < 300; ++i) {
    if (!s.Tick()) return false;
    // Channel 0's row tick reads 0 after the tick that played a row, so the caller gets control
    // back right after that tick, with the whole row still ahead.
    if (s.player.channels[0].rowTick == 0) return true;
  }
  return false;
}

// One voice register write as the card sees it, from a trace of port writes.
struct VoiceWrite {
  uint8_t voice, reg;
  uint16_t value;
  // Lets a whole list of writes be compared at once, which makes their order and number count as
  // well as their values.
  bool operator==(const VoiceWrite&) const = default;
};
std::vector<VoiceWrite> VoiceWrites(const std::vector<pc::PortAccess>& trace) {
  std::vector<VoiceWrite> out;
  // The card keeps its selected voice and register between accesses, so they are carried along
  // here too: a data write belongs to whatever was selected last, even if several writes follow
  // one selection.
  uint8_t voice = 0, reg = 0;
  for (const pc::PortAccess& a : trace) {
    if (a.kind == K::kOut8 && a.port == 0x322) voice = static_cast<uint8_t>(a.value);
    if (a.kind == K::kOut8 && a.port == 0x323) reg = static_cast<uint8_t>(a.value);
    // With the card at 0x220, a byte register takes its data at 0x325 and a word register at
    // 0x324. For example 20 to 0x322, 0x0C to 0x323 and 8 to 0x325 becomes {20, 0x0C, 8}. Accesses
    // to other ports are passed over.
    if ((a.kind == K::kOut8 && a.port == 0x325) || (a.kind == K::kOut16 && a.port == 0x324))
      out.push_back({voice, reg, a.value});
  }
  return out;
}

// Sits on the card's voice and register ports in front of the card and notes every access
// made while interrupts were enabled.
class SelectWatch {
 public:
  // The handlers must be copied before Attach puts this object in their place; in the other order
  // the watcher would save itself and forward to itself without end. The bus and the CPU are held
  // by reference and must outlive it.
  SelectWatch(pc::Bus& bus, pc::Cpu& cpu) : bus_(bus), cpu_(cpu) {
    for (uint16_t i = 0; i < 8; ++i) inner_[i] = bus.HandlerAt(static_cast<uint16_t>(0x320 + i));
    bus.Attach(0x320, 0x327, this);
  }
  // Puts each port's former handler back one by one, since the eight ports need not have shared
  // one handler. After this the bus no longer points at the dying object.
  ~SelectWatch() {
    for (uint16_t i = 0; i < 8; ++i) {
      const auto port = static_cast<uint16_t>(0x320 + i);
      bus_.Attach(port, port, inner_[i]);
    }
  }
  uint8_t In8(uint16_t port, pc::Time& wait) {
    Note();
    const pc::PortHandler& h = inner_[port - 0x320];
    // The saved handler is called with its own device pointer, not this object, so the card
    // behaves as if nothing stood in front of it.
    return h.in8(h.device, port, wait);
  }
  void Out8(uint16_t port, uint8_t value) {
    Note();
    const pc::PortHandler& h = inner_[port - 0x320];
    h.out8(h.device, port, value);
  }
  // Both counts are needed: zero unguarded accesses proves nothing unless the operation reached
  // the card at all.
  int accesses = 0, unguarded = 0;

 private:
  void Note() {
    ++accesses;
    // The interrupt state is sampled at the moment of the access, so a guard that is taken too
    // late or released too early shows up here.
    if (cpu_.InterruptsEnabled()) ++unguarded;
  }
  pc::Bus& bus_;
  pc::Cpu& cpu_;
  pc::PortHandler inner_[8];
};

// Each volume is asked for on both sides of the cap: 64 stays, 65 becomes 64, and the largest
// 16-bit value does too. The last part checks that restoring returns to the volume the song itself
// sets, 40, and not to full volume.
TEST(RuntimeControl, VolumesAreCappedAt64) {
  struct Case {
    uint16_t asked, set;
  };
  for (Case c : {Case{100, 64}, {64, 64}, {65, 64}, {10, 10}, {0, 0}, {0xFFFF, 64}}) {
    SongPlayer s(ThreeOrders());
    ChangeGlobalVolume(s.player, c.asked);
    ChangeMasterVolume(s.player, c.asked);
    EXPECT_EQ(GetGlobalVolume(s.player), c.set) << c.asked;
    EXPECT_EQ(GetMasterVolume(s.player), c.set) << c.asked;
  }
  SongLayout l = ThreeOrders();
  l.globalVolume = 40;
  SongPlayer s(l);
  ChangeGlobalVolume(s.player, 3);
  RestoreGlobalVolume(s.player);
  EXPECT_EQ(GetGlobalVolume(s.player), 40);
}

// A jump only prepares the position; the row is played by the next row tick. So the test looks
// once right after the call, at what was reset, and again after the tick, at what is playing.
TEST(RuntimeControl, JumpToOrderPlaysRowZeroOfThatOrderAtTheNextRowTick) {
  struct Case {
    uint16_t order;
    uint16_t orderAfter;  // order playing at the next row tick
  };
  // Playing order 1, row 2 when the jump comes.
  for (Case c : {Case{2, 2}, {0, 0}, {0xFFFF, 1}}) {
    SongPlayer s(ThreeOrders());
    // Seven rows are the four of order 0 and then rows 0, 1 and 2 of order 1.
    for (int r = 0; r < 7; ++r) ASSERT_TRUE(NextRow(s));
    ASSERT_EQ(GetCurrentOrder(s.player), 1);
    ASSERT_EQ(GetCurrentRow(s.player), 2);
    // The song plays nothing on channel 1, so this volume and the pattern delay below are planted
    // by hand; otherwise the resets checked after the jump could not be told from values that were
    // never set.
    s.player.channels[1].volume = 30;
    s.player.seq.patternDelayCount = 2;
    JumpToOrder(s.player, c.order);
    EXPECT_EQ(s.player.channels[1].volume, 0);
    EXPECT_EQ(s.player.channels[1].instrument, 0xFF);
    EXPECT_EQ(s.player.channels[1].period, 0x3580u);
    EXPECT_EQ(s.player.seq.patternDelayCount, 0);
    EXPECT_EQ(s.player.seq.rowCounter, 0);
    ASSERT_TRUE(NextRow(s));
    // For 0xFFFF the order expected is 1, the one already playing, started again from its first
    // row.
    EXPECT_EQ(GetCurrentOrder(s.player), c.orderAfter) << c.order;
    EXPECT_EQ(GetCurrentRow(s.player), 0) << c.order;
    EXPECT_EQ(s.player.channels[0].rowNote, 0x40 + c.orderAfter) << c.order;
    // One more row makes sure that the jump is spent: playback goes on to row 1 and does not
    // repeat row 0.
    ASSERT_TRUE(NextRow(s));
    EXPECT_EQ(GetCurrentRow(s.player), 1) << c.order;
  }
}

// 3 is the first order past the end. 256 would turn into the valid order 0 if the argument were
// cut to a byte, and 0xFFFE sits right beside the one large value that has a meaning, 0xFFFF.
TEST(RuntimeControl, JumpToOrderAtOrBeyondTheSongLengthChangesNothing) {
  for (uint16_t order : {3, 4, 255, 256, 0xFFFE}) {
    SongPlayer s(ThreeOrders());
    for (int r = 0; r < 6; ++r) ASSERT_TRUE(NextRow(s));
    // Copies, not references: the comparison below needs the values from before the call.
    const core::SequencerState before = s.player.seq;
    const auto channel = s.player.channels[0];
    s.harness.machine->bus.StartTrace();
    JumpToOrder(s.player, order);
    EXPECT_TRUE(s.harness.machine->bus.StopTrace().empty()) << order;
    EXPECT_EQ(s.player.seq.orderCounter, before.orderCounter) << order;
    EXPECT_EQ(s.player.seq.rowCounter, before.rowCounter) << order;
    EXPECT_EQ(s.player.channels[0].period, channel.period) << order;
  }
}

// The voices silenced are those the card mixes, which on this card is at least 14 however few
// channels the song has: 4 channels give voices 13 down to 0, and 20 channels give 19 down to 0.
TEST(RuntimeControl, JumpToOrderSilencesEveryActiveVoiceFromTheTop) {
  for (uint16_t channels : {4, 20}) {
    SongLayout l = ThreeOrders();
    l.channels = channels;
    SongPlayer s(l);
    s.harness.machine->bus.StartTrace(false);
    JumpToOrder(s.player, 1);
    std::vector<VoiceWrite> expected;
    for (int v = std::max<int>(channels, 14) - 1; v >= 0; --v) {
      // Register 0x00 is the voice control and 0x0D the volume ramp control; the two low bits,
      // 0x03, stop each of them. Both are needed, because a ramp runs on independently of the
      // voice's playback.
      expected.push_back({static_cast<uint8_t>(v), 0x00, 0x03});
      expected.push_back({static_cast<uint8_t>(v), 0x0D, 0x03});
    }
    EXPECT_EQ(VoiceWrites(s.harness.machine->bus.StopTrace()), expected) << channels;
  }
}

// The host's speed and tempo live beside the song's own values. Setting the former to 0 and 200
// must leave songSpeed at 6, or there would be nothing to restore from.
TEST(RuntimeControl, SpeedZeroStopsTheRowsAndRestoreBringsTheSongsSpeedBack) {
  SongPlayer s(ThreeOrders());
  ASSERT_TRUE(NextRow(s));
  ChangeSpeed(s.player, 0);
  EXPECT_EQ(GetSpeed(s.player), 0);
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(s.Tick());
  EXPECT_EQ(GetCurrentRow(s.player), 0);
  EXPECT_EQ(s.player.seq.songSpeed, 6);
  ChangeTempo(s.player, 200);
  RestoreSpeedTempo(s.player);
  EXPECT_EQ(GetSpeed(s.player), 6);
  // The countdown has to be reloaded along with the speed. After speed 0 it would otherwise not
  // lead to a row, whereas now row 1 comes exactly on the sixth tick, as counted below.
  EXPECT_EQ(s.player.seq.tickCountdown, 6);
  EXPECT_EQ(GetTempo(s.player), 125);
  // The step is the part of a tick that one interrupt adds, as a 32-bit fraction. Tempo 125 means
  // 125 * 2 / 5 = 50 ticks a second, and 50 / 1250 interrupts = 0.04, which is 0x0A3D70A3 / 2^32.
  EXPECT_EQ(s.player.tickClock.step, 0x0A3D70A3u);
  int ticks = 0;
  // The limit of 20 ends the loop when the row never advances; the count then fails the check
  // instead of the test hanging.
  while (GetCurrentRow(s.player) == 0 && ticks < 20) {
    ASSERT_TRUE(s.Tick());
    ++ticks;
  }
  EXPECT_EQ(ticks, 6);
  EXPECT_EQ(GetCurrentRow(s.player), 1);
}

TEST(RuntimeControl, ChangeSpeedAndTempoTakeTheLowByteAndLeaveTheSongsValues) {
  struct Case {
    uint16_t tempo;
    uint8_t tempoSet;
    uint32_t step;
  };
  // 0x17D loses its high byte and becomes 0x7D, that is 125. Tempo 255 gives 255 * 2 / 5 = 102
  // ticks a second over 1250 interrupts, and tempo 0 a step of 0, so the tick clock stands still.
  for (Case c : {Case{125, 125, 0x0A3D70A3u},
                 {0, 0, 0},
                 {0x17D, 125, 0x0A3D70A3u},
                 {255, 255, static_cast<uint32_t>((102ull << 32) / 1250)}}) {
    SongPlayer s(ThreeOrders());
    ChangeTempo(s.player, c.tempo);
    EXPECT_EQ(GetTempo(s.player), c.tempoSet) << c.tempo;
    EXPECT_EQ(s.player.tickClock.step, c.step) << c.tempo;
    EXPECT_EQ(s.player.seq.songTempo, 125);
  }
  SongPlayer s(ThreeOrders());
  // 0x103 is cut to 3, and the countdown starts over from the new speed at once rather than
  // finishing the old row's count.
  ChangeSpeed(s.player, 0x103);
  EXPECT_EQ(GetSpeed(s.player), 3);
  EXPECT_EQ(s.player.seq.tickCountdown, 3);
  EXPECT_EQ(s.player.seq.songSpeed, 6);
}

// A set bit in the mask means the channel sounds, so muting clears one. Channel 33 is 33 - 32 = 1
// and clears 0x2; 0xFFFF comes down to 31 and clears the top bit. Only the value 1 mutes: 2 leaves
// every bit set, just as 0 does.
TEST(RuntimeControl, ChannelMuteTakesTheChannelModulo32) {
  struct Case {
    uint16_t channel;
    uint8_t mute;
    uint32_t mask;
  };
  for (Case c : {Case{33, 1, ~0x2u},
                 {1, 1, ~0x2u},
                 {31, 1, 0x7FFFFFFFu},
                 {64, 1, ~0x1u},
                 {0xFFFF, 1, 0x7FFFFFFFu},
                 {1, 0, ~0u},
                 {1, 2, ~0u}}) {
    SongPlayer s(ThreeOrders());
    SetChannelMute(s.player, c.channel, c.mute);
    EXPECT_EQ(s.player.seq.channelEnableMask, c.mask) << c.channel << " " << int(c.mute);
    EXPECT_EQ(IsChannelMuted(s.player, c.channel), c.mute == 1 ? 1 : 0);
    // For 0xFFFF the sum wraps to 31 in 16 bits, which is still the same channel, since 65536 is a
    // multiple of 32.
    EXPECT_EQ(IsChannelMuted(s.player, static_cast<uint16_t>(c.channel + 32)),
              IsChannelMuted(s.player, c.channel));
  }
  SongPlayer s(ThreeOrders());
  SetChannelMute(s.player, 2, 1);
  // Channel 34 names the same bit as channel 2, so this undoes the mute above.
  SetChannelMute(s.player, 34, 0);
  EXPECT_EQ(IsChannelMuted(s.player, 2), 0);
}

// The seconds come from the interrupt count divided by the rate that the card timer setting
// implies: 1250 a second for setting 1 and 1000 for setting 0. The division rounds down, so 2499
// interrupts are still one second.
TEST(RuntimeControl, PlayingSecondsCountWholeSecondsOfInterrupts) {
  struct Case {
    uint8_t cardTimer;
    int interrupts;
    uint16_t seconds;
  };
  for (Case c :
       {Case{1, 1249, 0}, {1, 1250, 1}, {1, 2499, 1}, {1, 2500, 2}, {0, 1000, 1}, {0, 999, 0}}) {
    test::PlayerHarness h;
    h.player.gus.irq = 7;
    test::InstallSong(h.player, ThreeOrders());
    test::FakeGf1Ports card(h.machine->bus, 0x220);
    EXPECT_EQ(GetPlayingSeconds(h.player), 0);  // before the first start
    StartPlayback(h.player, 255, 36, c.cardTimer);
    // The sequencer's work is called directly, so that the number of interrupts is exact and does
    // not depend on simulated time.
    for (int i = 0; i < c.interrupts; ++i) seq::SequencerWork(h.player);
    EXPECT_EQ(GetInterruptCount(h.player), static_cast<uint32_t>(c.interrupts));
    EXPECT_EQ(GetPlayingSeconds(h.player), c.seconds) << c.interrupts;
  }
}

// No song is installed here, so these calls run against a player whose tables are still empty and
// must not reach into them.
TEST(RuntimeControl, QueriesBeforeTheFirstStartAnswerZero) {
  test::PlayerHarness h;
  EXPECT_EQ(GetCurrentOrder(h.player), 0);
  EXPECT_EQ(GetCurrentPattern(h.player), 0);
  EXPECT_EQ(GetPlayingSeconds(h.player), 0);
  EXPECT_EQ(GetSongName(h.player), "");
  EXPECT_EQ(GetPatternRows(h.player, 0), 0);
  EXPECT_FALSE(GetInstrumentRecord(h.player, 0));
}

// The relative note holds semitones in its low nibble and a signed octave in its high one.
// Semitone 11 of octave 4 with 0x0B is 11 + 11 = 22, which is semitone 10 of octave 5; with 0xE2,
// semitone 3 of octave 5 becomes 5 of octave 3. The octave is kept within 0 to 9, as the second
// and fourth cases show.
TEST(RuntimeControl, TriggerSampleAddsTheRelativeNote) {
  struct Case {
    uint8_t semitone, octave, relativeNote;
    uint8_t st, oc;  // what sounds
  };
  for (Case c : {Case{11, 4, 0x0B, 10, 5},
                 {0, 0, 0xF0, 0, 0},
                 {5, 3, 0x00, 5, 3},
                 {11, 9, 0x0B, 10, 9},
                 {3, 5, 0xE2, 5, 3}}) {
    SongLayout l = ThreeOrders();
    l.instruments[0].relativeNote = c.relativeNote;
    l.instruments[0].periodScale = 0x1000;
    SongPlayer s(l);
    s.harness.machine->bus.StartTrace(false);
    TriggerSample(s.player, 20, 0, 0, c.semitone, c.octave);
    const auto writes = VoiceWrites(s.harness.machine->bus.StopTrace());
    // The period that sounds also stays within the player's current limits, so the expectation has
    // to be clamped the same way or the extreme octaves would not match.
    const uint32_t period = std::clamp(core::NotePeriod(0x1000, c.st, 0, c.oc),
                                       s.player.seq.periodMin, s.player.seq.periodMax);
    bool found = false;
    for (const VoiceWrite& w : writes) {
      // Register 0x01 is the frequency control, the only write that depends on the note. The flag
      // below catches a run in which it was never written.
      if (w.reg != 0x01) continue;
      found = true;
      EXPECT_EQ(w.voice, 20);
      EXPECT_EQ(w.value, core::FrequencyControlFor(s.player.seq.frequencyFactor, period))
          << int(c.semitone) << " " << int(c.octave) << " " << int(c.relativeNote);
    }
    EXPECT_TRUE(found);
  }
}

// The sample lies at 0x100 with its play end at 0x1000 and its loop start at 0x80, which gives
// 0x100, 0x1100 and 0x180. For a 16-bit sample the card counts words, so the same places become
// 0x80, 0x880 and 0xC0. In the control byte 0x04 means 16-bit, 0x08 looping and 0x10 looping back
// and forth; loop modes 2 and 3 both set the last two.
TEST(RuntimeControl, TriggerSampleProgramsTheFreeVoiceAndNoChannel) {
  struct Case {
    uint8_t width, loopMode, control;
    uint32_t a, e, l;  // the addresses as the voice takes them
  };
  for (Case c : {Case{0, 1, 0x08, 0x100, 0x1100, 0x180},
                 {1, 2, 0x1C, 0x80, 0x880, 0xC0},
                 {0, 0, 0x00, 0x100, 0x1100, 0x180},
                 {0, 3, 0x18, 0x100, 0x1100, 0x180}}) {
    SongLayout l = ThreeOrders();
    l.instruments[0].sampleWidth = c.width;
    l.instruments[0].loopMode = c.loopMode;
    l.instruments[0].loopStart = 0x80;
    l.instruments[0].defaultVolume = 40;
    SongPlayer s(l);
    // A copy of every channel, taken to show afterwards that a directly triggered sample leaves
    // the sequencer's channels alone.
    const auto channels = s.player.channels;
    s.harness.machine->bus.StartTrace(false);
    TriggerSample(s.player, 20, 0, 0, 0, 4);
    const auto writes = VoiceWrites(s.harness.machine->bus.StopTrace());
    const uint32_t period = core::NotePeriod(0x1000, 0, 0, 4);
    // The order is part of the contract: the voice is stopped before its addresses change, and the
    // control write that starts it comes last, once addresses, volume and frequency are all in
    // place. Started earlier, it would sound from half-set registers.
    const std::vector<VoiceWrite> expected = {
        {20, 0x00, 0x03},
        {20, 0x0A, gf1::AddressHigh(c.a)},
        {20, 0x0B, gf1::AddressLow(c.a)},
        {20, 0x04, gf1::AddressHigh(c.e)},
        {20, 0x05, gf1::AddressLow(c.e)},
        {20, 0x02, gf1::AddressHigh(c.l)},
        {20, 0x03, gf1::AddressLow(c.l)},
        {20, 0x00, 0x03},
        {20, 0x0D, 0x03},
        {20, 0x09, s.player.volumeCurve[160]},
        {20, 0x01, core::FrequencyControlFor(s.player.seq.frequencyFactor, period)},
        {20, 0x00, c.control},
    };
    EXPECT_EQ(writes, expected) << int(c.width) << " " << int(c.loopMode);
    for (size_t ch = 0; ch < channels.size(); ++ch)
      EXPECT_EQ(s.player.channels[ch].volume, channels[ch].volume);
  }
}

// The snapshots hold what the single queries answer at the same moment, and a voice's
// registers as the card reports them after the player programmed it.
TEST(RuntimeControl, SnapshotsOfTheSongThePositionTheChannelsAndTheVoices) {
  // Two row ticks leave the song on order 0, row 1, right after a tick. That is why the ticks to
  // the next row still equal the full speed and no interrupt has passed since the tick.
  SongLayout l = ThreeOrders();
  l.instruments[0].loopMode = 1;
  l.instruments[0].loopStart = 0x80;
  SongPlayer s(l);
  Player& p = s.player;
  ASSERT_TRUE(NextRow(s));
  ASSERT_TRUE(NextRow(s));
  SetChannelMute(p, 0, 1);

  const SongStatus song = GetSongStatus(p);
  EXPECT_EQ(song.format, GetFormat(p));
  EXPECT_EQ(song.songLength, 3);
  EXPECT_EQ(song.channelsUsed, GetChannelsUsed(p));
  // A span has no comparison of its own, so the order list is copied into a vector first.
  EXPECT_EQ(std::vector<uint8_t>(song.orders.begin(), song.orders.end()),
            (std::vector<uint8_t>{0, 1, 2}));

  const PositionStatus at = GetPositionStatus(p);
  EXPECT_EQ(at.order, GetCurrentOrder(p));
  EXPECT_EQ(at.pattern, GetCurrentPattern(p));
  EXPECT_EQ(at.row, GetCurrentRow(p));
  EXPECT_EQ(at.row, 1);
  EXPECT_EQ(at.patternRows, 4);
  EXPECT_EQ(at.playedOrder, 0);
  EXPECT_EQ(at.playedRow, 1);
  EXPECT_EQ(at.speed, GetSpeed(p));
  EXPECT_EQ(at.tempo, GetTempo(p));
  EXPECT_EQ(at.ticksToRow, at.speed);  // right after the row tick
  EXPECT_EQ(at.interruptCount, GetInterruptCount(p));
  EXPECT_EQ(at.interruptsSinceTick, 0u);
  EXPECT_FALSE(at.leavesOrder);
  EXPECT_FALSE(at.paused);
  const TickStatus tick = GetTickStatus(p);
  EXPECT_EQ(tick.interruptCount, at.interruptCount);
  EXPECT_EQ(tick.ticksToRow, at.ticksToRow);

  const ChannelStatus ch = GetChannelStatus(p, 0);
  EXPECT_EQ(ch.semitone, GetChannelSemitone(p, 0));
  EXPECT_EQ(ch.octave, GetChannelOctave(p, 0));
  EXPECT_EQ(ch.instrument, GetChannelInstrument(p, 0));
  EXPECT_EQ(ch.volume, GetChannelVolume(p, 0));
  EXPECT_EQ(ch.pan, GetChannelPan(p, 0));
  EXPECT_EQ(ch.period, p.channels[0].period);
  EXPECT_TRUE(ch.muted);
  EXPECT_FALSE(GetChannelStatus(p, 1).muted);
  // The answer is the snapshot's default, 0xFF for no instrument, whereas the single query gives 0
  // for such a channel; the two are not interchangeable here.
  EXPECT_EQ(GetChannelStatus(p, 32).instrument, 0xFF);  // no such channel
}

// A voice's registers as the card reports them after the player programmed it.
TEST(RuntimeControl, VoiceRegistersAsTheCardHasThem) {
  test::XmModule m;
  m.patterns = {test::XmPattern{4, {}}};
  test::XmSample sample;
  sample.data = test::SineWave(400, 40, 100);
  sample.loopType = 1;
  sample.loopStart = 100;
  sample.loopLength = 300;
  test::XmInstrument instrument;
  instrument.samples = {sample};
  m.instruments = {instrument};
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  Player& p = f.p();
  StartPlayback(p, 255, 36, 1);
  TriggerSample(p, 10, 0, 0, 0, 4);  // a free voice among the 14 the card mixes
  // The simulated card needs time to pass before the voice moves; without this millisecond the
  // current address would still be at the start of the sample.
  f.machine().RunUntil(f.machine().Now() + pc::kNanosPerMilli);
  const card::VoiceRegisters v = GetVoiceRegisters(p, 10);
  const uint32_t at = GetSampleRecord(p, 0, 0)->sampleAddress();
  // The mask keeps the two stop bits, the loop bit and the back-and-forth bit. The result 0x08
  // therefore says three things: not stopped, looping, and in one direction only. The width and
  // interrupt bits are left out.
  EXPECT_EQ(v.voiceControl & 0x1B, 0x08);  // looping forward, running
  EXPECT_EQ(v.frequencyControl,
            core::FrequencyControlFor(p.seq.frequencyFactor, core::NotePeriod(0x1000, 0, 0, 4)));
  // A voice's start register holds the loop start, not the beginning of the sample, so it reads
  // 100 past the address; the end is 100 + 300 = 400 past it.
  EXPECT_EQ(v.start, at + 100);
  EXPECT_EQ(v.end, at + 400);
  EXPECT_GT(v.current, at);  // on its way
  EXPECT_LT(v.current, at + 400);
  // Entry 256 is volume 64 * 4, full volume. The card's volume is 12 bits wide and sits in the
  // upper bits of the 16-bit register value, hence the shift by 4.
  EXPECT_EQ(v.currentVolume, p.volumeCurve[256] >> 4);
  EXPECT_EQ(GetVoiceRegisters(p, 32).end, 0u);  // no such voice
}

// Each case has one argument just outside or far outside its range while the others are valid, so
// no check can hide behind another.
TEST(RuntimeControl, VoiceOperationsOutsideWhatExistsWriteNothing) {
  struct Case {
    uint16_t voice, instrument, sample;
  };
  for (Case c : {Case{20, 1, 0}, {20, 0, 1}, {32, 0, 0}, {0xFFFF, 0, 0}, {20, 0xFFFF, 0}}) {
    SongPlayer s(ThreeOrders());
    s.harness.machine->bus.StartTrace();
    TriggerSample(s.player, c.voice, c.instrument, c.sample, 0, 4);
    EXPECT_TRUE(s.harness.machine->bus.StopTrace().empty()) << c.voice << " " << c.instrument;
  }
  SongPlayer s(ThreeOrders());
  s.harness.machine->bus.StartTrace();
  StopVoice(s.player, 32);
  ChangeChannelPan(s.player, 32, 0x40);
  EXPECT_TRUE(s.harness.machine->bus.StopTrace().empty());
  s.harness.machine->bus.StartTrace(false);
  // Voice 31 is the last that exists. It is stopped even though this song does not use it, which
  // places the limit between 31 and 32.
  StopVoice(s.player, 31);
  EXPECT_EQ(VoiceWrites(s.harness.machine->bus.StopTrace()),
            (std::vector<VoiceWrite>{{31, 0x00, 0x03}, {31, 0x0D, 0x03}}));
}

// Positions 0, 1 and 2 mean left, centre and right and follow the separation: 36 puts left at 128
// - 36 = 92 and right at 164. The value 0x25 is an explicit pan whose low nibble counts in steps
// of 17, so 5 * 17 = 85 whatever the separation. The card takes 16 positions, so it gets the pan's
// upper nibble: 92 / 16 is 5 and 164 / 16 is 10.
TEST(RuntimeControl, PanSeparationZeroCentresPositionsAndKeepsExplicitPans) {
  SongLayout l = ThreeOrders();
  SongPlayer s(l);
  s.player.song.channelPan[0] = 0;     // left
  s.player.song.channelPan[1] = 2;     // right
  s.player.song.channelPan[2] = 0x25;  // explicit 5
  s.player.song.channelPan[3] = 1;     // centre
  struct Case {
    uint8_t separation;
    std::array<uint8_t, 4> pan, card;
  };
  for (Case c : {Case{0, {128, 128, 85, 128}, {8, 8, 0x25, 8}},
                 {36, {92, 164, 85, 128}, {5, 10, 0x25, 8}},
                 {static_cast<uint8_t>(-36), {164, 92, 85, 128}, {10, 5, 0x25, 8}}}) {
    s.harness.machine->bus.StartTrace(false);
    ChangePanSeparation(s.player, c.separation);
    std::vector<VoiceWrite> expected;
    for (uint8_t ch = 0; ch < 4; ++ch) {
      EXPECT_EQ(s.player.channels[ch].pan, c.pan[ch]) << int(c.separation) << " " << int(ch);
      EXPECT_EQ(GetChannelPan(s.player, ch), c.pan[ch]);
      expected.push_back({ch, 0x0C, c.card[ch]});
    }
    EXPECT_EQ(VoiceWrites(s.harness.machine->bus.StopTrace()), expected);
  }
  // With panning off, neither call may change the card or the channel. Channel 0 keeps 164, the
  // value left by the last case above, since all the cases share one player.
  s.player.song.panningEnabled = 0;
  s.harness.machine->bus.StartTrace();
  ChangePanSeparation(s.player, 0);
  ChangeChannelPan(s.player, 0, 0);
  EXPECT_TRUE(s.harness.machine->bus.StopTrace().empty());
  EXPECT_EQ(s.player.channels[0].pan, 164);
}

// The channel's own pan and the output pan are set together, so the new value shows at once
// without waiting for a tick. The card gets the upper nibble of 0xB7, which is 0x0B.
TEST(RuntimeControl, ChangeChannelPanSetsBothPansAndTheCard) {
  SongPlayer s(ThreeOrders());
  s.harness.machine->bus.StartTrace(false);
  ChangeChannelPan(s.player, 3, 0xB7);
  EXPECT_EQ(VoiceWrites(s.harness.machine->bus.StopTrace()),
            (std::vector<VoiceWrite>{{3, 0x0C, 0x0B}}));
  EXPECT_EQ(s.player.channels[3].pan, 0xB7);
  EXPECT_EQ(GetChannelPan(s.player, 3), 0xB7);
}

TEST(RuntimeControl, OperationsOnTheCardRunWithInterruptsDisabled) {
  SongPlayer s(ThreeOrders());
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"JumpToOrder", [&] { JumpToOrder(s.player, 1); }},
      {"JumpToOrder again", [&] { JumpToOrder(s.player, 0xFFFF); }},
      {"ChangePanSeparation", [&] { ChangePanSeparation(s.player, 20); }},
      {"ChangeChannelPan", [&] { ChangeChannelPan(s.player, 2, 0x30); }},
      {"TriggerSample", [&] { TriggerSample(s.player, 20, 0, 0, 0, 4); }},
      {"StopVoice", [&] { StopVoice(s.player, 20); }},
  };
  for (const auto& [name, operation] : operations) {
    // A fresh watcher for each operation keeps the counts apart, and its destructor gives the
    // ports back before the next one is put in place.
    SelectWatch watch(s.harness.machine->bus, s.harness.machine->cpu);
    operation();
    EXPECT_GT(watch.accesses, 0) << name;
    EXPECT_EQ(watch.unguarded, 0) << name;
    // Interrupts must be on again afterwards; left off, the sequencer would stop being called.
    EXPECT_TRUE(s.harness.machine->cpu.InterruptsEnabled()) << name;
  }
  // Nested in a guard of the caller's, they leave interrupts disabled.
  pc::Cpu::Guard outer(s.harness.machine->cpu);
  // The inner guard has to restore the state it found instead of simply enabling interrupts, or it
  // would open the caller's protected section halfway through.
  StopVoice(s.player, 20);
  EXPECT_FALSE(s.harness.machine->cpu.InterruptsEnabled());
}

// Only the exact value 1 selects the narrow limits; 2 and 255 count as off, like 0.
TEST(RuntimeControl, AmigaLimitsOnlyForOne) {
  for (uint8_t flag : {0, 1, 2, 255}) {
    SongPlayer s(ThreeOrders());
    SetAmigaLimits(s.player, flag);
    EXPECT_EQ(s.player.seq.periodMin, flag == 1 ? 453u : 4u);
    EXPECT_EQ(s.player.seq.periodMax, flag == 1 ? 3424u : 27392u);
  }
  test::PlayerHarness h;
  SetPanEffects(h.player, 0);
  SetStopOnSpeedZero(h.player, 0);
  SetSpeedOnlyFxx(h.player, 1);
  EXPECT_EQ(h.player.options.panEffectsEnabled, 0);
  EXPECT_EQ(h.player.options.stopOnSpeedZero, 0);
  EXPECT_EQ(h.player.options.speedOnlyFxx, 1);
}

TEST(RuntimeControl, ChannelQueriesAboveChannel31AnswerZero) {
  SongPlayer s(ThreeOrders());
  ASSERT_TRUE(NextRow(s));
  // The meter is planted by hand so that its query has a known value other than zero to return for
  // a channel that exists.
  s.player.channels[0].levelMeter = 33;
  EXPECT_EQ(GetChannelSemitone(s.player, 0), 0);
  EXPECT_EQ(GetChannelOctave(s.player, 0), 4);
  EXPECT_EQ(GetChannelInstrument(s.player, 0), 0);
  EXPECT_EQ(GetChannelNoteOn(s.player, 0), 1);
  EXPECT_EQ(GetChannelLevel(s.player, 0), 33);
  // 0x7F is what a row without an effect leaves, so for a real channel no effect does not read as
  // 0; a channel above 31 does answer 0.
  EXPECT_EQ(GetChannelEffect(s.player, 0), 0x7F);
  for (uint16_t c : {32, 33, 64, 0xFFFF}) {
    EXPECT_EQ(GetChannelSemitone(s.player, c), 0);
    EXPECT_EQ(GetChannelOctave(s.player, c), 0);
    EXPECT_EQ(GetChannelVolume(s.player, c), 0);
    EXPECT_EQ(GetChannelEffect(s.player, c), 0);
    EXPECT_EQ(GetChannelEffectParam(s.player, c), 0);
    EXPECT_EQ(GetChannelInstrument(s.player, c), 0);
    EXPECT_EQ(GetChannelSample(s.player, c), 0);
    EXPECT_EQ(GetChannelLevel(s.player, c), 0);
    EXPECT_EQ(GetChannelNoteOn(s.player, c), 0);
    EXPECT_EQ(GetChannelPan(s.player, c), 0);
  }
}

// Queries on the existing sample come first, so that the zeros below are known to come from the
// range checks and not from an empty record.
TEST(RuntimeControl, SampleQueriesOutsideTheTablesAnswerZero) {
  SongLayout l = ThreeOrders();
  l.instruments[0].defaultVolume = 50;
  l.instruments[0].loopMode = 1;
  l.instruments[0].loopStart = 0x20;
  SongPlayer s(l);
  EXPECT_EQ(GetSampleVolume(s.player, 0, 0), 50);
  EXPECT_EQ(GetSamplePlayEnd(s.player, 0, 0), 0x1000u);
  EXPECT_EQ(GetSampleLoopStart(s.player, 0, 0), 0x20u);
  EXPECT_EQ(GetSampleLoopType(s.player, 0, 0), 1);
  EXPECT_EQ(GetSampleCount(s.player, 0), 1);
  EXPECT_TRUE(GetSampleRecord(s.player, 0, 0));
  struct Case {
    uint16_t instrument, sample;
  };
  // Instrument and sample are each pushed out of range alone and then together.
  for (Case c : {Case{1, 0}, {0, 1}, {127, 0}, {128, 0}, {0xFFFF, 0xFFFF}, {0, 0xFFFF}}) {
    EXPECT_EQ(GetSampleVolume(s.player, c.instrument, c.sample), 0);
    EXPECT_EQ(GetSampleLength(s.player, c.instrument, c.sample), 0u);
    EXPECT_EQ(GetSampleC4Rate(s.player, c.instrument, c.sample), 0);
    EXPECT_EQ(GetSamplePan(s.player, c.instrument, c.sample), 0);
    EXPECT_EQ(GetSampleLoopType(s.player, c.instrument, c.sample), 0);
    EXPECT_EQ(GetSampleLoopStart(s.player, c.instrument, c.sample), 0u);
    EXPECT_EQ(GetSamplePlayEnd(s.player, c.instrument, c.sample), 0u);
    EXPECT_EQ(GetSampleWidth(s.player, c.instrument, c.sample), 0);
    EXPECT_EQ(IsSampleMuted(s.player, c.instrument, c.sample), 0);
    EXPECT_FALSE(GetSampleRecord(s.player, c.instrument, c.sample));
    SetSampleMuted(s.player, c.instrument, c.sample, 1);  // nothing to mute
  }
  EXPECT_EQ(IsSampleMuted(s.player, 0, 0), 0);
  for (uint16_t i : {1, 128, 0xFFFF}) {
    EXPECT_EQ(GetSampleCount(s.player, i), 0);
    EXPECT_FALSE(GetInstrumentRecord(s.player, i));
  }
  // 3 is the first order past the end, and 256 must not be taken for order 0.
  for (uint16_t order : {3, 256, 0xFFFF}) EXPECT_EQ(GetPatternRows(s.player, order), 0);
  EXPECT_EQ(GetPatternRows(s.player, 2), 4);
}

// Whether a sample has a place follows from its address plus its play end. From 0xFF800 the sample
// would run to 0x100800, past the card's one megabyte, and stays muted; from 0xFF800 - 0x1001 it
// ends at 0xFF7FF and can be unmuted. Where there is a place, the value is stored as given, so 2
// reads back as 2.
TEST(RuntimeControl, SampleMuteNeverUnmutesASampleWithoutAPlace) {
  struct Case {
    uint32_t address;
    uint8_t value, muted;
  };
  for (Case c : {Case{0x100, 1, 1},
                 {0x100, 0, 0},
                 {0x100, 2, 2},
                 {0x100000, 0, 1},
                 {0xFF800, 0, 1},
                 {0xFF800 - 0x1001, 0, 0}}) {
    SongLayout l = ThreeOrders();
    l.instruments[0].sampleAddress = c.address;  // play end 0x1000
    SongPlayer s(l);
    // Muted first, so that a value of 0 has something to clear, or to be refused.
    GetSampleRecord(s.player, 0, 0)->setSampleMuted(1);
    SetSampleMuted(s.player, 0, 0, c.value);
    EXPECT_EQ(IsSampleMuted(s.player, 0, 0), c.muted) << c.address << " " << int(c.value);
  }
  SongLayout l = ThreeOrders();
  l.instruments[0].sampleAddress = 0x100000;
  SongPlayer s(l);
  s.harness.machine->bus.StartTrace();
  // The refusal must hold for direct triggering as well: not even the voice's stop is written.
  TriggerSample(s.player, 20, 0, 0, 0, 4);
  EXPECT_TRUE(s.harness.machine->bus.StopTrace().empty());
}

// The placement's own flag: no host call clears it, and the sample is never started.
TEST(RuntimeControl, NoHostCallGivesASampleWithoutAPlaceItsBytesBack) {
  SongLayout l = ThreeOrders();
  // This address is well within sound memory, so only the flag set below can be what holds the
  // sample back.
  l.instruments[0].sampleAddress = 0x100;
  SongPlayer s(l);
  GetSampleRecord(s.player, 0, 0)->setNoPlace(1);
  // Unmuting is tried both before and after a mute, in case muting once had disturbed the flag.
  for (uint8_t value : {0, 1, 0}) {
    SetSampleMuted(s.player, 0, 0, value);
    EXPECT_EQ(GetSampleRecord(s.player, 0, 0)->noPlace(), 1) << int(value);
  }
  s.harness.machine->bus.StartTrace();
  TriggerSample(s.player, 20, 0, 0, 0, 4);
  EXPECT_TRUE(s.harness.machine->bus.StopTrace().empty());
}

TEST(RuntimeControl, SongQueriesOfALoadedXm) {
  test::XmModule m;
  m.name = "query song";
  m.channels = 6;
  m.restartPosition = 1;
  m.orders = {0, 1, 0};
  m.patterns = {test::XmPattern{32, {{0, 0, 49, 1}, {3, 5, 49, 2, 0x30, 0x0A, 0x04}}},
                test::XmPattern{16, {}}};
  test::XmSample sample;
  sample.data = test::SineWave(300, 30, 8000);
  sample.sixteenBit = true;
  sample.loopType = 1;
  sample.loopStart = 100;
  sample.loopLength = 200;
  sample.volume = 44;
  sample.name = "sine wave";
  test::XmInstrument instrument;
  instrument.name = "soft pad";
  instrument.samples = {sample};
  // The same instrument twice: the queries below use index 1, so an index that is off by one or
  // ignored would show in the counts and names.
  m.instruments = {instrument, instrument};
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  Player& p = f.p();
  EXPECT_EQ(GetSongName(p), "query song");
  EXPECT_EQ(GetFormat(p), 3);
  EXPECT_EQ(GetSongLength(p), 3);
  EXPECT_EQ(GetPatternsUsed(p), 2);
  EXPECT_EQ(GetInstrumentCount(p), 2);
  EXPECT_EQ(GetChannelCount(p), 6);
  EXPECT_EQ(GetChannelsUsed(p), 6);
  EXPECT_EQ(GetRestartPosition(p), 1);
  EXPECT_EQ(GetPatternRows(p, 0), 32);
  EXPECT_EQ(GetPatternRows(p, 1), 16);
  EXPECT_GT(GetPatternBytes(p), 0u);
  EXPECT_GT(GetInstrumentBytes(p), 0u);
  EXPECT_GT(GetModuleSize(p), 1000u);
  EXPECT_EQ(GetSoundMemoryUsed(p), 2 * (300u + 2));  // each plays to its loop end, and a guard
  EXPECT_EQ(GetSampleCount(p, 1), 1);
  EXPECT_EQ(GetSampleWidth(p, 1, 0), 1);
  EXPECT_EQ(GetSampleVolume(p, 1, 0), 44);
  EXPECT_EQ(GetSampleLoopType(p, 1, 0), 1);
  // The 300 sixteen-bit values take 600 bytes, and that is the length reported. The play end is
  // the loop end, 100 + 200 = 300, and it alone decides the sound memory needed.
  EXPECT_EQ(GetSampleLength(p, 1, 0), 600u);
  EXPECT_EQ(GetSamplePlayEnd(p, 1, 0), 300u);
  EXPECT_EQ(GetInstrumentName(p, 1), "soft pad");
  EXPECT_EQ(GetSampleName(p, 1, 0), "sine wave");
  EXPECT_EQ(GetInstrumentName(p, 2), "");
  EXPECT_EQ(GetSampleName(p, 1, 1), "");
  EXPECT_EQ(EffectNotation(Notation{GetFormat(p)}, 0x0A, 0x04, 0xFF), "A04");

  // The pattern's events from row 2 on: row 3 holds channel 5's note, instrument, volume
  // column and volume slide; past the pattern's end every row is empty.
  std::vector<core::RowBuffer> rows(40);
  // The 40 rows asked for reach from row 2 to row 41, past the pattern's last row, 31. The call
  // still answers with the pattern's full 32 rows, not with the number it filled.
  EXPECT_EQ(GetPatternEvents(p, 0, 2, rows), 32);
  // Index 1 is row 3, because the window starts at row 2.
  const core::PatternEvent event = rows[1][5];
  // The file counts notes from 1, so 49 is 48 semitones up: octave 4, semitone 0. Instruments
  // shift by one in the same way, 2 becoming 1, and the volume byte 0x30 loses 0x10.
  EXPECT_EQ(event.note, 0x40);  // C-4
  EXPECT_EQ(event.instrument, 1);
  EXPECT_EQ(event.volume, 0x20);  // the file's byte less its bias
  EXPECT_EQ(event.effect, 0x0A);
  EXPECT_EQ(event.param, 0x04);
  int events = 0;
  for (const core::RowBuffer& row : rows)
    for (const core::PatternEvent& e : row) events += e != core::PatternEvent{};
  // The pattern's other event is in row 0, before the window, so exactly one may turn up.
  EXPECT_EQ(events, 1);
  EXPECT_EQ(GetPatternEvents(p, 1, 0, rows), 16);
  EXPECT_EQ(rows[0][0], core::PatternEvent{});
  // A window of a single row checks that the caller's span, not the pattern's length, bounds what
  // is written.
  EXPECT_EQ(GetPatternEvents(p, 0, 0, std::span(rows).first(1)), 32);
  EXPECT_EQ(rows[0][0].note, 0x40);
}

}  // namespace
}  // namespace player::control
