// G.711 against sox: every 16-bit input encoded and every code decoded must match
// what sox makes of the same raw data (no dither).
#include "platform/voice/g711.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Compares the G.711 conversion functions with the sox program over their whole input range. Each
// parameterised test writes raw input to a temporary directory, has sox convert it through the
// shell, and compares the resulting file with the project's own functions value by value. The
// fixture skips these tests when sox cannot be run, while the last test needs no outside program
// and checks fixed codes and the round trip.
bool HaveSox() { return std::system("sox --version > /dev/null 2>&1") == 0; }

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The parameter is sox's own name for the encoding; it goes into the command line and also selects
// which conversion function is compared.
class G711SoxTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Skipping here leaves dir_ empty, which is why TearDown checks it before removing anything.
    if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
    dir_ = fs::temp_directory_path() / ("g711-" + std::to_string(::getpid()) + "-" + GetParam());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  bool Sox(const std::string& args) { return std::system(("sox -D " + args + " 2>/dev/null").c_str()) == 0; }

  fs::path dir_;
};

TEST_P(G711SoxTest, EveryLinearValueEncodesAsSoxDoes) {
  const std::string encoding = GetParam();
  std::vector<uint8_t> raw;
  // The counter is an int because an int16_t could never exceed 32767 and the loop would not end.
  // Samples go out low byte first to match sox's -L: -32768 becomes 00 80.
  for (int v = -32768; v <= 32767; ++v) {
    raw.push_back(static_cast<uint8_t>(v & 0xFF));
    raw.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  WriteAll(dir_ / "in.raw", raw);
  ASSERT_TRUE(Sox("-t raw -r 8000 -e signed -b 16 -c 1 -L " + (dir_ / "in.raw").string() + " -t raw -e " +
                  encoding + " -b 8 " + (dir_ / "out.raw").string()));
  const std::vector<uint8_t> expected = ReadAll(dir_ / "out.raw");
  // One code byte per sample. This also catches a missing output file, which reads as empty,
  // before it is indexed.
  ASSERT_EQ(expected.size(), 65536u);
  int mismatches = 0;
  for (int v = -32768; v <= 32767; ++v) {
    const auto sample = static_cast<int16_t>(v);
    const uint8_t ours = encoding == "u-law" ? platform::voice::LinearToUlaw(sample)
                                             : platform::voice::LinearToAlaw(sample);
    // Input v sits at index v + 32768, so -32768 is at 0 and 0 is at 32768. The count rises on
    // every mismatch, but only the first five are printed.
    if (ours != expected[static_cast<size_t>(v + 32768)] && ++mismatches <= 5) {
      ADD_FAILURE() << encoding << " of " << v << ": ours " << int(ours) << ", sox "
                    << int(expected[static_cast<size_t>(v + 32768)]);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_P(G711SoxTest, EveryCodeDecodesAsSoxDoes) {
  const std::string encoding = GetParam();
  std::vector<uint8_t> codes(256);
  for (int c = 0; c < 256; ++c) codes[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
  WriteAll(dir_ / "codes.raw", codes);
  ASSERT_TRUE(Sox("-t raw -r 8000 -e " + encoding + " -b 8 -c 1 " + (dir_ / "codes.raw").string() +
                  " -t raw -e signed -b 16 -L " + (dir_ / "linear.raw").string()));
  const std::vector<uint8_t> expected = ReadAll(dir_ / "linear.raw");
  ASSERT_EQ(expected.size(), 512u);
  for (int c = 0; c < 256; ++c) {
    // Joins the two little-endian bytes and restores the sign: 00 80 gives 32768 as an int, which
    // the cast turns into -32768.
    const auto want = static_cast<int16_t>(expected[2 * c] | (expected[2 * c + 1] << 8));
    const int16_t ours = encoding == "u-law" ? platform::voice::UlawToLinear(static_cast<uint8_t>(c))
                                             : platform::voice::AlawToLinear(static_cast<uint8_t>(c));
    EXPECT_EQ(ours, want) << encoding << " code " << c;
  }
}

// Test names may not contain a hyphen, so the encodings are mapped to plain words.
INSTANTIATE_TEST_SUITE_P(Laws, G711SoxTest, ::testing::Values("u-law", "a-law"),
                         [](const auto& info) { return std::string(info.param) == "u-law" ? "Ulaw" : "Alaw"; });

TEST(G711Test, SilenceCodesAndRoundTripOfEveryCode) {
  EXPECT_EQ(platform::voice::LinearToUlaw(0), 0xFF);
  EXPECT_EQ(platform::voice::LinearToAlaw(0), 0xD5);
  // Decoding then encoding gives the code back, except mu-law's negative zero.
  for (int c = 0; c < 256; ++c) {
    const auto code = static_cast<uint8_t>(c);
    // Codes 0x7F and 0xFF both decode to 0, and 0 encodes to 0xFF, so 0x7F cannot come back. A-law
    // needs no such exception: its smallest levels are +8 and -8, not two zeros.
    if (c != 0x7F) {
      EXPECT_EQ(platform::voice::LinearToUlaw(platform::voice::UlawToLinear(code)), code) << c;
    }
    EXPECT_EQ(platform::voice::LinearToAlaw(platform::voice::AlawToLinear(code)), code) << c;
  }
}

}  // namespace
