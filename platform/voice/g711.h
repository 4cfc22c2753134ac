// G.711 mu-law and A-law (ITU-T G.711): 16-bit linear samples to 8-bit codes and
// back. Encoding rounds the sample to 14 (mu-law) or 13 (A-law) bits to nearest
// before the segment search, as sox does; decoding is the standard table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::voice {

uint8_t LinearToUlaw(int16_t sample);
int16_t UlawToLinear(uint8_t code);
uint8_t LinearToAlaw(int16_t sample);
int16_t AlawToLinear(uint8_t code);

// Whole buffers: `count` samples to `count` codes and back.
void EncodeUlaw(const int16_t* samples, size_t count, uint8_t* codes);
void DecodeUlaw(const uint8_t* codes, size_t count, int16_t* samples);
void EncodeAlaw(const int16_t* samples, size_t count, uint8_t* codes);
void DecodeAlaw(const uint8_t* codes, size_t count, int16_t* samples);

}  // namespace platform::voice
