// G.711 by segment search: a code holds a sign, a 3-bit segment and a 4-bit step.
#include "platform/voice/g711.h"

namespace platform::voice {
namespace {

constexpr int kUlawBias = 0x21;    // 0x84 on the 16-bit scale
constexpr int kUlawClip = 8159;    // largest 14-bit magnitude before the bias
constexpr int kUlawSegmentEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
constexpr int kAlawSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

int Segment(int value, const int (&ends)[8]) {
  for (int i = 0; i < 8; ++i) {
    if (value <= ends[i]) return i;
  }
  return 8;
}

}  // namespace

uint8_t LinearToUlaw(int16_t sample) {
  // 14 bits, rounded to nearest (the top value stays in range).
  int value = sample >= 32766 ? 8191 : (sample + 2) >> 2;
  int mask = 0xFF;
  if (value < 0) {
    value = -value;
    mask = 0x7F;
  }
  if (value > kUlawClip) value = kUlawClip;
  value += kUlawBias;
  const int segment = Segment(value, kUlawSegmentEnd);
  if (segment >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  const int code = (segment << 4) | ((value >> (segment + 1)) & 0x0F);
  return static_cast<uint8_t>(code ^ mask);
}

int16_t UlawToLinear(uint8_t code) {
  const int u = ~code & 0xFF;
  int t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

uint8_t LinearToAlaw(int16_t sample) {
  // 13 bits, rounded to nearest (the top value stays in range).
  int value = sample >= 32764 ? 4095 : (sample + 4) >> 3;
  int mask;
  if (value >= 0) {
    mask = 0xD5;  // sign bit set, even bits inverted
  } else {
    mask = 0x55;
    value = -value - 1;
  }
  const int segment = Segment(value, kAlawSegmentEnd);
  if (segment >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  int code = segment << 4;
  code |= segment < 2 ? ((value >> 1) & 0x0F) : ((value >> segment) & 0x0F);
  return static_cast<uint8_t>(code ^ mask);
}

int16_t AlawToLinear(uint8_t code) {
  const int a = code ^ 0x55;
  int t = (a & 0x0F) << 4;
  const int segment = (a & 0x70) >> 4;
  if (segment == 0) {
    t += 8;
  } else {
    t += 0x108;
    t <<= segment - 1;
  }
  return static_cast<int16_t>((a & 0x80) ? t : -t);
}

void EncodeUlaw(const int16_t* samples, size_t count, uint8_t* codes) {
  for (size_t i = 0; i < count; ++i) codes[i] = LinearToUlaw(samples[i]);
}
void DecodeUlaw(const uint8_t* codes, size_t count, int16_t* samples) {
  for (size_t i = 0; i < count; ++i) samples[i] = UlawToLinear(codes[i]);
}
void EncodeAlaw(const int16_t* samples, size_t count, uint8_t* codes) {
  for (size_t i = 0; i < count; ++i) codes[i] = LinearToAlaw(samples[i]);
}
void DecodeAlaw(const uint8_t* codes, size_t count, int16_t* samples) {
  for (size_t i = 0; i < count; ++i) samples[i] = AlawToLinear(codes[i]);
}

}  // namespace platform::voice
