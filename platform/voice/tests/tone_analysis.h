// Measures of test audio: RMS level and the strongest frequency (Goertzel scan).
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace platform::voice::testing {

// The range is half-open and end is clamped, so the defaults measure the whole vector. An empty
// range gives 0.0 instead of dividing by zero.
inline double Rms(const std::vector<int16_t>& samples, size_t begin = 0, size_t end = SIZE_MAX) {
  if (end > samples.size()) end = samples.size();
  if (begin >= end) return 0.0;
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

// Nothing is clamped here, so the caller must keep end within samples. The power grows with the
// length of the range, so compare results only over the same range.
inline double PowerAt(const std::vector<int16_t>& samples, size_t begin, size_t end, double hz, int rate) {
  const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = begin; i < end; ++i) {
    const double s0 = samples[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The frequency of 50 to 3950 Hz, in 10 Hz steps, with the most power.
inline double DominantFrequency(const std::vector<int16_t>& samples, size_t begin, size_t end, int rate = 8000) {
  if (end > samples.size()) end = samples.size();
  // Starting below zero lets the first step win even with no power: silence or an empty range
  // returns 50 Hz, not 0.
  double best_hz = 0.0, best = -1.0;
  for (double hz = 50.0; hz < 3960.0; hz += 10.0) {
    const double power = PowerAt(samples, begin, end, hz, rate);
    if (power > best) {
      best = power;
      best_hz = hz;
    }
  }
  return best_hz;
}

// The phase starts at zero. Keep amplitude within 32767, or the cast to int16_t changes the value.
inline std::vector<int16_t> Tone(double hz, double amplitude, size_t count, int rate = 8000) {
  std::vector<int16_t> out(count);
  for (size_t i = 0; i < count; ++i) {
    out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate)));
  }
  return out;
}

}  // namespace platform::voice::testing
