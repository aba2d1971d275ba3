#include "tests/support/xm_structure.h"

#include <algorithm>
#include <array>
#include <vector>

namespace test {

namespace {

struct Effect {
  uint8_t type = 0, param = 0;
};

struct Song {
  uint16_t length = 0, channels = 0, speed = 6;
  std::array<uint8_t, 256> orders{};
  // Per pattern: rows of per-channel effects.
  std::vector<std::vector<std::vector<Effect>>> patterns;
};

uint16_t U16(std::span<const uint8_t> f, size_t a) {
  return a + 1 < f.size() ? static_cast<uint16_t>(f[a] | f[a + 1] << 8) : 0;
}
uint32_t U32(std::span<const uint8_t> f, size_t a) {
  return static_cast<uint32_t>(U16(f, a) | U16(f, a + 2) << 16);
}

std::optional<Song> Read(std::span<const uint8_t> f) {
  static constexpr char kId[] = "Extended Module:";
  if (f.size() < 336 || !std::equal(kId, kId + 16, f.begin())) return std::nullopt;
  Song s;
  s.length = std::min<uint16_t>(U16(f, 64), 256);
  s.channels = U16(f, 68);
  const uint16_t patternCount = U16(f, 70);
  s.speed = U16(f, 76);
  if (s.speed == 0) s.speed = 6;
  std::copy_n(f.begin() + 80, 256, s.orders.begin());
  size_t a = 60 + U32(f, 60);
  for (uint16_t p = 0; p < patternCount; ++p) {
    if (a + 9 > f.size()) return std::nullopt;
    const uint32_t headerLength = U32(f, a);
    const uint16_t rows = U16(f, a + 5);
    const uint16_t size = U16(f, a + 7);
    std::vector<std::vector<Effect>> pattern(rows, std::vector<Effect>(s.channels));
    size_t d = a + headerLength;
    const size_t end = std::min(d + size, f.size());
    for (uint16_t r = 0; size != 0 && r < rows; ++r) {
      for (uint16_t c = 0; c < s.channels && d < end; ++c) {
        uint8_t fields = 0x1F;
        if (f[d] & 0x80) fields = f[d++] & 0x1F;
        Effect e;
        for (int bit = 0; bit < 5; ++bit) {
          if (!(fields & (1 << bit))) continue;
          const uint8_t v = d < end ? f[d] : 0;
          ++d;
          if (bit == 3) e.type = v;
          if (bit == 4) e.param = v;
        }
        pattern[r][c] = e;
      }
    }
    s.patterns.push_back(std::move(pattern));
    a = d > a + headerLength + size ? d : a + headerLength + size;
  }
  return s;
}

}  // namespace

std::optional<XmSongWalk> WalkXmSong(std::span<const uint8_t> file, unsigned missingPatternRows) {
  const std::optional<Song> song = Read(file);
  if (!song || song->length == 0) return std::nullopt;
  const Song& s = *song;
  const unsigned channels = std::min<unsigned>(s.channels, 32);
  const auto lastRow = [&s, missingPatternRows](uint16_t order) -> unsigned {
    const uint8_t p = s.orders[order & 0xFF];
    if (p < s.patterns.size() && !s.patterns[p].empty()) return s.patterns[p].size() - 1;
    return missingPatternRows > 0 ? missingPatternRows - 1 : 0;
  };
  const auto rowEffects = [&s](uint16_t order, unsigned row) -> const std::vector<Effect>* {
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

  XmSongWalk walk;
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
    const std::vector<Effect>* row = rowEffects(static_cast<uint16_t>(decodeOrder), decodeRow);
    const auto each = [&](auto&& f) {
      if (row)
        for (unsigned c = 0; c < channels; ++c) f(c, (*row)[c]);
    };
    each([&](unsigned c, const Effect& e) {
      if (e.type == 0xB) {
        const unsigned t = std::min<unsigned>(e.param, s.length);
        if (t < orderCounter) ++loopCount;
        orderCounter = t;
        rowCounter = 255;
        jumpPending = false;
      } else if (e.type == 0xD) {
        jumpPending = true;
        jumpOrder = orderCounter;
        if (orderCounter + 1 > s.length) {
          jumpOrder = 0;
          ++loopCount;
        }
        breakRow = breakHold == 1 ? previousBreakRow
                                  : std::min<unsigned>(10 * (e.param >> 4) + (e.param & 15), 63);
        breakHold = 0;
      } else if (e.type == 0xE && (e.param >> 4) == 6) {
        const unsigned n = e.param & 15;
        if (n == 0) {
          loopRow[c] = decodeRow;
        } else {
          loopPending[c] = false;
          if (loopRepeat[c] != 0) {
            if (--loopRepeat[c] != 0) loopPending[c] = true;
          } else {
            loopRepeat[c] = n;
            loopPending[c] = true;
          }
        }
      } else if (e.type == 0xF && e.param < 0x20) {
        if (e.param != 0) {
          speed = e.param;
        } else {
          speed = 0;
          walk.stopped = true;
        }
      }
    });
    if (loopCount || walk.stopped) {
      walk.loops = loopCount;
      return walk;
    }
    // The later ticks: pattern delays arm, breaks under a delay hold their row.
    for (unsigned t = 1; t < speed; ++t) {
      each([&](unsigned, const Effect& e) {
        if (e.type == 0xD && delayActive) breakHold = 2;
        if (e.type == 0xE && (e.param >> 4) == 0xE && !delayActive && (e.param & 15) != 0) {
          delayCount = (e.param & 15) + 1u;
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
