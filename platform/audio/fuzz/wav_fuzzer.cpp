// Fuzz target: WAV images through the bounded parser and the sample conversion.
#include <cstddef>
#include <cstdint>

#include "platform/audio/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto wav = platform::audio::ParseWav(data, size);
  if (!wav) return 0;
  if (wav->samples.size() > size) __builtin_trap();
  platform::audio::WavToMono16(*wav);
  return 0;
}
