#include "tests/support/song_walk.h"

#include <algorithm>

namespace test {

SongWalk WalkSong(const SongStructure& s, unsigned missingPatternRows) {
  const unsigned channels = std::min<unsigned>(s.channels, 32);
  const auto lastRow = [&s, missingPatternRows](uint16_t order) -> unsigned {
    const uint8_t p = s.orders[order & 0xFF];
    if (p < s.patterns.size() && !s.patterns[p].empty()) return s.patterns[p].size() - 1;
    return missingPatternRows > 0 ? missingPatternRows - 1 : 0;
  };
  const auto rowEffects = [&s](uint16_t order, unsigned row) -> const std::vector<FlowEffect>* {
    const uint8_t p = s.orders[order & 0xFF];
    if (p >= s.patterns.size() || row >= s.patterns[p].size()) return nullptr;
    return &s.patterns[p][row];
  };

  unsigned orderCounter = 1, rowCounter = 0, speed = s.speed;
  unsigned loopCount = 0;
  bool jumpPending = false;
  unsigned jumpOrder = 0, breakRow = 0, previousBreakRow = 0, breakHold = 0;
  bool delayActive = false;
  unsigned delayCount = 0, delayRow = 0;
  std::vector<unsigned> loopRow(channels, 0), loopRepeat(channels, 0);
  std::vector<bool> loopPending(channels, false);
  unsigned globalLoopRow = 0, globalLoopRepeat = 0;
  bool globalLoopPending = false;
  // A loop's start row, or its end: play the rows again n more times in all.
  const auto loop = [](unsigned n, unsigned row, unsigned& start, unsigned& repeat, bool& pending) {
    if (n == 0) {
      start = row;
      return;
    }
    pending = false;
    if (repeat != 0) {
      if (--repeat != 0) pending = true;
    } else {
      repeat = n;
      pending = true;
    }
  };

  SongWalk walk;
  for (uint32_t tick = 0; tick < 2'000'000; ++tick) {
    // The row to play.
    unsigned decodeOrder = orderCounter - 1, decodeRow = rowCounter;
    bool orderChange = true;
    if (delayActive) {
      if (--delayCount == 0) {
        delayActive = false;
        ++delayRow;
      }
      decodeRow = delayRow;
      orderChange = !delayActive;
    } else {
      bool looped = false;
      for (unsigned c = 0; c < channels; ++c)
        if (loopPending[c]) {
          decodeRow = loopRow[c];
          loopPending[c] = false;
          looped = true;
        }
      if (globalLoopPending) {
        decodeRow = globalLoopRow;
        globalLoopPending = false;
        looped = true;
      }
      orderChange = !looped;
    }
    if (orderChange) {
      bool newOrder = false;
      unsigned next = 0;
      if (jumpPending) {
        jumpPending = false;
        next = jumpOrder;
        newOrder = true;
      } else if (rowCounter > 255 ||
                 rowCounter > lastRow(static_cast<uint16_t>(orderCounter - 1))) {
        newOrder = true;
        if (orderCounter < s.length) {
          next = orderCounter;
        } else {
          ++loopCount;
          next = 0;  // where it goes on does not matter: the walk ends here
        }
      }
      if (newOrder) {
        previousBreakRow = breakRow;
        decodeRow = breakRow;
        breakRow = 0;
        orderCounter = next + 1;
        decodeOrder = next;
      }
    }
    if (breakHold) --breakHold;
    if (loopCount) {
      walk.loops = loopCount;
      return walk;
    }
    rowCounter = decodeRow;

    // The row's flow effects, channel by channel, on the row tick.
    const std::vector<FlowEffect>* row = rowEffects(static_cast<uint16_t>(decodeOrder), decodeRow);
    const auto each = [&](auto&& f) {
      if (row)
        for (unsigned c = 0; c < channels && c < row->size(); ++c) f(c, (*row)[c]);
    };
    each([&](unsigned c, const FlowEffect& e) {
      switch (e.kind) {
        case FlowEffect::kJump: {
          const unsigned t = std::min<unsigned>(e.value, s.length);
          if (t < orderCounter) ++loopCount;
          orderCounter = t;
          rowCounter = 255;
          jumpPending = false;
          break;
        }
        case FlowEffect::kBreak:
          jumpPending = true;
          jumpOrder = orderCounter;
          if (orderCounter + 1 > s.length) {
            jumpOrder = 0;
            ++loopCount;
          }
          breakRow = breakHold == 1 ? previousBreakRow : std::min<unsigned>(e.value, 63);
          breakHold = 0;
          break;
        case FlowEffect::kLoop: {
          bool pending = loopPending[c];
          loop(e.value, decodeRow, loopRow[c], loopRepeat[c], pending);
          loopPending[c] = pending;
          break;
        }
        case FlowEffect::kGlobalLoop:
          loop(e.value, decodeRow, globalLoopRow, globalLoopRepeat, globalLoopPending);
          break;
        case FlowEffect::kSpeed:
          if (e.value != 0) {
            speed = e.value;
          } else {
            speed = 0;
            walk.stopped = true;
          }
          break;
        default:
          break;
      }
    });
    if (loopCount || walk.stopped) {
      walk.loops = loopCount;
      return walk;
    }
    // The later ticks: pattern delays arm, breaks under a delay hold their row.
    for (unsigned t = 1; t < speed; ++t) {
      each([&](unsigned, const FlowEffect& e) {
        if (e.kind == FlowEffect::kBreak && delayActive) breakHold = 2;
        if (e.kind == FlowEffect::kDelay && !delayActive && e.value != 0) {
          delayCount = e.value + 1u;
          delayActive = true;
          delayRow = decodeRow;
        }
      });
    }
    ++rowCounter;
    ++walk.rowsBeforeLoop;
  }
  return walk;
}

}  // namespace test
