#include "tests/support/xm_builder.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "tests/support/byte_writer.h"

namespace test {

namespace {

void Envelope(ByteWriter& w, const XmEnvelope& e) {
  for (size_t i = 0; i < 12; ++i) {
    w.U16(i < e.points.size() ? e.points[i].first : 0);
    w.U16(i < e.points.size() ? e.points[i].second : 0);
  }
}

void Pattern(ByteWriter& w, const XmPattern& p, uint16_t channels) {
  const size_t start = w.bytes.size();
  w.U32(9);
  w.U8(0);
  w.U16(p.rows);
  w.U16(0);  // packed size, filled in below
  if (p.events.empty() && !p.storeEmptyRows) return;
  const size_t data = w.bytes.size();
  for (uint16_t r = 0; r < p.rows; ++r)
    for (uint16_t c = 0; c < channels; ++c) {
      XmEvent e{};
      for (const XmEvent& x : p.events)
        if (x.row == r && x.channel == c) e = x;
      if (p.plain) {
        w.U8(e.note);
        w.U8(e.instrument);
        w.U8(e.volume);
        w.U8(e.type);
        w.U8(e.param);
        continue;
      }
      uint8_t mask = 0x80;
      if (e.note) mask |= 0x01;
      if (e.instrument) mask |= 0x02;
      if (e.volume) mask |= 0x04;
      if (e.type) mask |= 0x08;
      if (e.param) mask |= 0x10;
      w.U8(mask);
      if (e.note) w.U8(e.note);
      if (e.instrument) w.U8(e.instrument);
      if (e.volume) w.U8(e.volume);
      if (e.type) w.U8(e.type);
      if (e.param) w.U8(e.param);
    }
  w.PutU16(start + 7, static_cast<uint32_t>(w.bytes.size() - data));
}

void Instrument(ByteWriter& w, const XmInstrument& in) {
  const size_t start = w.bytes.size();
  w.U32(0);  // header size, filled in below
  w.Text(in.name, 22);
  w.U8(0);
  w.U16(static_cast<uint32_t>(in.samples.size()));
  if (in.samples.empty()) {
    w.PutU32(start, static_cast<uint32_t>(w.bytes.size() - start));
    return;
  }
  w.U32(40);
  for (uint8_t k : in.keymap) w.U8(k);
  Envelope(w, in.volumeEnvelope);
  Envelope(w, in.panEnvelope);
  w.U8(static_cast<uint32_t>(in.volumeEnvelope.points.size()));
  w.U8(static_cast<uint32_t>(in.panEnvelope.points.size()));
  w.U8(in.volumeEnvelope.sustain);
  w.U8(in.volumeEnvelope.loopStart);
  w.U8(in.volumeEnvelope.loopEnd);
  w.U8(in.panEnvelope.sustain);
  w.U8(in.panEnvelope.loopStart);
  w.U8(in.panEnvelope.loopEnd);
  w.U8(in.volumeEnvelope.type);
  w.U8(in.panEnvelope.type);
  w.U8(in.vibratoType);
  w.U8(in.vibratoSweep);
  w.U8(in.vibratoDepth);
  w.U8(in.vibratoRate);
  w.U16(in.fadeout);
  w.Zeros(22);
  w.PutU32(start, static_cast<uint32_t>(w.bytes.size() - start));  // 263

  for (const XmSample& s : in.samples) {
    const uint32_t bytes = static_cast<uint32_t>(s.data.size() * (s.sixteenBit ? 2 : 1));
    w.U32(bytes);
    w.U32(s.loopStart);
    w.U32(s.loopLength);
    w.U8(s.volume);
    w.U8(static_cast<uint8_t>(s.finetune));
    w.U8(static_cast<uint32_t>(s.loopType | (s.sixteenBit ? 0x10 : 0)));
    w.U8(s.pan);
    w.U8(static_cast<uint8_t>(s.relativeNote));
    w.U8(0);
    w.Text(s.name, 22);
  }
  for (const XmSample& s : in.samples) {
    int16_t previous = 0;
    for (int16_t v : s.data) {
      if (s.sixteenBit) {
        w.U16(static_cast<uint16_t>(v - previous));
      } else {
        w.U8(static_cast<uint8_t>(static_cast<int8_t>(v) - static_cast<int8_t>(previous)));
      }
      previous = v;
    }
  }
}

}  // namespace

std::vector<uint8_t> BuildXm(const XmModule& m) {
  ByteWriter w;
  w.Text("Extended Module: ", 17);
  w.Text(m.name, 20);
  w.U8(0x1A);
  w.Text("fixture builder", 20);
  w.U16(m.version);
  w.U32(276);
  w.U16(static_cast<uint32_t>(m.orders.size()));
  w.U16(m.restartPosition);
  w.U16(m.channels);
  w.U16(static_cast<uint32_t>(m.patterns.size()));
  w.U16(static_cast<uint32_t>(m.instruments.size()));
  w.U16(m.linearFrequencies ? 1 : 0);
  w.U16(m.speed);
  w.U16(m.tempo);
  for (size_t i = 0; i < 256; ++i) w.U8(i < m.orders.size() ? m.orders[i] : 0);
  for (const XmPattern& p : m.patterns) Pattern(w, p, m.channels);
  for (const XmInstrument& in : m.instruments) Instrument(w, in);
  if (m.padded && w.bytes.size() < 1084) w.Zeros(1084 - w.bytes.size());
  return std::move(w.bytes);
}

uint8_t XmNote(const std::string& name) {
  if (name == "===" || name == "off") return 97;
  static const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                   "F#", "G-", "G#", "A-", "A#", "B-"};
  if (name.size() != 3) throw std::invalid_argument("note: " + name);
  for (int s = 0; s < 12; ++s)
    if (name.compare(0, 2, kNames[s]) == 0)
      return static_cast<uint8_t>((name[2] - '0') * 12 + s + 1);
  throw std::invalid_argument("note: " + name);
}

std::vector<int16_t> SineWave(size_t length, double period, int amplitude) {
  std::vector<int16_t> v(length);
  for (size_t i = 0; i < length; ++i)
    v[i] = static_cast<int16_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * static_cast<double>(i) / period)));
  return v;
}

}  // namespace test
