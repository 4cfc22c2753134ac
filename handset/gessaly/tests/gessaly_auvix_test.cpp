// The sound-effect engine: checks and their order, what each call sends to the audio
// driver, and what it saves in and reloads from the engine's registry key.
#include <array>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "handset/gessaly/tests/gessaly_fixture.h"
#include "platform/audio/wave_out.h"
#include "platform/devices/handset_audio.h"

namespace gessaly_test {
namespace {

// Exports of the loaded library are called by name, and each result is checked from several sides:
// the return code, the messages 700 to 799 that the simulated driver recorded, the state the
// simulated engine ended in, and the values left in the registry. Saved values normally go in
// before Initialise(), because initialising loads them. Reading the messages also clears them, so
// each check covers only the calls since the one before it. The last tests repeat this with three
// output devices and with two threads.
constexpr const char16_t* kAuvixKey = u"Drivers\\BuiltIn\\WaveDev\\Auvix";
constexpr const char16_t* kDexaKey = u"System\\State\\Hardware\\Dexa";

using NoArgument = int (*)();
using OneArgument = int (*)(int);
using TwoArguments = int (*)(int, int);
using EightBands = int (*)(int, int, int, int, int, int, int, int);

// Each test starts with an existing but unfilled engine key, a plugged headset and no recorded
// messages. The engine is deliberately left uninitialised, so that a test can save values first or
// check what happens without initialising.
class AuvixTest : public GessalyTest {
 protected:
  void SetUp() override {
    GessalyTest::SetUp();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAuvixKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    SetEarjack(1);
    platform::audio::ClearDriverMessages();
  }

  void SetEarjack(DWORD value) { SetNumber(HKEY_LOCAL_MACHINE, kDexaKey, u"Earjack", value); }
  void Save(const char16_t* name, DWORD value) {
    SetNumber(HKEY_LOCAL_MACHINE, kAuvixKey, name, value);
  }
  int Saved(const char16_t* name) {
    // GetNumber's result is ignored, so this marker comes back when the value is missing. Tests
    // compare with 0xDEAD to show that nothing was saved. The cast below gives negative gains
    // back: a stored 0xFFFFFFFA reads as -6.
    DWORD value = 0xDEAD;
    GetNumber(HKEY_LOCAL_MACHINE, kAuvixKey, name, &value);
    return static_cast<int>(value);
  }

  // The effect messages sent since the last call.
  std::vector<UINT> Sent() {
    std::vector<UINT> messages;
    for (const auto& message : platform::audio::DriverMessages()) {
      if (message.message >= 700 && message.message < 800) messages.push_back(message.message);
    }
    // Clearing drops the messages outside 700 to 799 too, so a test that needs those, or the
    // device numbers, must read DriverMessages() itself.
    platform::audio::ClearDriverMessages();
    return messages;
  }

  void Initialise() {
    ASSERT_EQ(Bind<NoArgument>("DexaInitializeAuvix")(), 1);
    // Throws away whatever initialising sent, so the next Sent() shows only the call under test.
    Sent();
  }

  int Enable(int set) { return Bind<OneArgument>("DexaEnableAuvix")(set); }
  int Disable(int set) { return Bind<OneArgument>("DexaDisableAuvix")(set); }
  int Set3D(int type, int level) { return Bind<TwoArguments>("DexaSet3DMode")(type, level); }
  int SetEQ(int preset) { return Bind<OneArgument>("DexaSetEQMode")(preset); }
  int SetAurelle(int mode, int level) {
    // This export has a C++ name, which encodes its two int parameters. Changing the parameter
    // types changes the name, and the lookup then fails.
    return Bind<TwoArguments>("_Z18DexaSetAurelleModeii")(mode, level);
  }
};

// Two conditions are broken at once, so the return code tells which check runs first: 6 means not
// initialised, 5 means no headset. Once the headset is back, the calls that gave 5 can only give
// 6. The levels 99 and 99999 and the band 13 are out of range as well, yet none of them gives 7,
// so the range check comes last.
TEST_F(AuvixTest, ChecksComeInEachFunctionsOrder) {
  SetEarjack(2);
  EXPECT_EQ(Enable(2), 6);   // initialised first
  EXPECT_EQ(Disable(2), 5);  // headset first
  EXPECT_EQ(Set3D(1, 5), 5);
  EXPECT_EQ(SetEQ(1), 5);
  EXPECT_EQ(SetAurelle(10, 99), 5);
  SetEarjack(1);
  EXPECT_EQ(Disable(2), 6);
  EXPECT_EQ(Set3D(1, 99999), 6);
  EXPECT_EQ(Bind<EightBands>("DexaSetEQCustomMode")(13, 0, 0, 0, 0, 0, 0, 0), 6);
  EXPECT_TRUE(Traced("Auvix driver initialize failed !! \r\n"));
  EXPECT_TRUE(Traced("Earjack is not Connected!! \r\n"));
  EXPECT_TRUE(Sent().empty());
}

// The loaded state is visible here only through the trace lines, one for each saved value.
TEST_F(AuvixTest, InitialiseLoadsTheSavedState) {
  Save(u"Auvix Mode", 2);
  Save(u"3D Sound Mode", 2);
  Save(u"3D Sound Gain", 300);
  Save(u"Equalizer Preset", 13);
  // Stored as the unsigned number 4294967292. The trace must print -4, which shows that the band
  // is read back as signed.
  Save(u"Equalizer Custom Band3", static_cast<DWORD>(-4));
  Save(u"Aurelle Preset", 6);
  Save(u"Aurelle Woofer Gain", 9);
  Initialise();
  EXPECT_TRUE(Traced("[DexaLib] DexaInitializeAuvix... \r\n"));
  EXPECT_TRUE(Traced("auvixDriverInterface.Initialize() = 1  \r\n"));
  for (const char* line :
       {"LoadAuvixInfo() - m_iAuvixCombo(2)\r\n", "LoadAuvixInfo() - m_3DInfo.m_uiMode(2)\r\n",
        "LoadAuvixInfo() - m_3DInfo.m_uiGain(300)\r\n",
        "LoadAuvixInfo() - Equalizer Preset(13)\r\n",
        "LoadAuvixInfo() - Equalizer Custom Band3(-4)\r\n",
        "LoadAuvixInfo() - m_i51ChPresetMode(6)\r\n", "LoadAuvixInfo() - m_iWooferGain(9)\r\n"}) {
    EXPECT_TRUE(Traced(line)) << line;
  }
  // Initialising again replaces the driver interface.
  Initialise();
}

// Sets 2 and 3 replace each other. Enable(2) begins with 709, the message that ends Enable(3), and
// Enable(3) begins with 702, the one that ends Enable(2). The saved "Default Power" and "Aurelle
// Power" swap in the same way.
TEST_F(AuvixTest, EnablingAndDisablingSendTheirSets) {
  Save(u"3D Sound Mode", 2);
  Save(u"3D Sound Gain", 120);
  Save(u"Equalizer Preset", 4);
  // The same gains that SetEQ(4) produces in EqualizerPresetsAndCustomBands, so the saved preset 4
  // and the saved bands agree.
  const int kBands[8] = {-6, 0, 0, 3, 4, 1, 1, 1};
  const char16_t* const kNames[8] = {u"Equalizer Band1", u"Equalizer Band2", u"Equalizer Band3",
                                     u"Equalizer Band4", u"Equalizer Band5", u"Equalizer Band6",
                                     u"Equalizer Band7", u"Equalizer Band8"};
  for (int band = 0; band < 8; ++band) Save(kNames[band], static_cast<DWORD>(kBands[band]));
  Save(u"Aurelle Preset", 7);
  Save(u"Aurelle Woofer Gain", 11);
  Initialise();

  EXPECT_EQ(Enable(2), 1);
  EXPECT_EQ(Sent(), (std::vector<UINT>{709, 705, 704, 702}));
  platform::devices::EffectEngineState state = platform::devices::EffectState();
  EXPECT_TRUE(state.power);
  EXPECT_TRUE(state.effect_3d_on);
  EXPECT_EQ(state.mode_3d, 2);
  EXPECT_EQ(state.level_3d, 120);
  EXPECT_TRUE(state.equalizer_on);
  EXPECT_EQ(state.bands, (std::array<int, 8>{-6, 0, 0, 3, 4, 1, 1, 1}));
  EXPECT_FALSE(state.theater_on);
  EXPECT_EQ(Saved(u"Default Power"), 1);
  EXPECT_EQ(Saved(u"Aurelle Power"), 0);

  EXPECT_EQ(Enable(3), 1);
  EXPECT_EQ(Sent(), (std::vector<UINT>{702, 712, 711, 709}));
  state = platform::devices::EffectState();
  EXPECT_FALSE(state.power);
  EXPECT_EQ(state.preset, 7);
  EXPECT_TRUE(state.woofer_on);
  EXPECT_EQ(state.woofer_gain, 11);
  EXPECT_TRUE(state.theater_on);
  EXPECT_EQ(state.theater, (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(Saved(u"Default Power"), 0);
  EXPECT_EQ(Saved(u"Aurelle Power"), 1);

  // Disabling sends the messages of the matching Enable without the first one, which belongs to
  // the other set: 712, 711, 709 here, and 705, 704, 702 for set 2 below.
  EXPECT_EQ(Disable(3), 1);
  EXPECT_EQ(Sent(), (std::vector<UINT>{712, 711, 709}));
  EXPECT_FALSE(platform::devices::EffectState().woofer_on);
  EXPECT_EQ(Saved(u"Aurelle Power"), 0);

  EXPECT_EQ(Enable(5), 1);  // another set sends nothing
  EXPECT_TRUE(Sent().empty());
  // Enable(3) has already turned the power of set 2 off, yet its messages are sent again:
  // disabling does not depend on the set being on.
  EXPECT_EQ(Disable(2), 1);
  EXPECT_EQ(Sent(), (std::vector<UINT>{705, 704, 702}));
  EXPECT_FALSE(platform::devices::EffectState().equalizer_on);
}

// The saved mode is 3 minus the type: type 0 gives 3, type 1 gives 2 and type 2 gives 1. Type 0
// takes no level but 0 and answers 0 for level 5. For type 1, 32768 and -1 fall just outside the
// range and answer 7.
TEST_F(AuvixTest, ThreeDModeTable) {
  Initialise();
  struct Case {
    int type;
    int level;
    int result;
    int saved_mode;  // -1: nothing saved
    int saved_level;
  };
  const Case kCases[] = {
      {0, 0, 1, 3, 0},  {1, 200, 1, 2, 200},  {2, 32767, 1, 1, 32767},
      {0, 5, 0, -1, 0}, {1, 32768, 7, -1, 0}, {1, -1, 7, -1, 0},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(::testing::Message() << row.type << "/" << row.level);
    // Removes what the row before saved. Otherwise a refused row would find an old mode and not
    // the 0xDEAD marker. The next line creates the key again.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kAuvixKey);
    // Without this value at 1 the call answers 0 before it changes anything.
    Save(u"3D Sound Enable", 1);
    EXPECT_EQ(Set3D(row.type, row.level), row.result);
    if (row.saved_mode < 0) {
      EXPECT_EQ(Saved(u"3D Sound Mode"), 0xDEAD);
      EXPECT_TRUE(Sent().empty());
    } else {
      // The different capitals are harmless, since registry value names ignore case.
      EXPECT_EQ(Saved(u"3D SOUND Mode"), row.saved_mode);
      EXPECT_EQ(Saved(u"3D Sound Gain"), row.saved_level);
      EXPECT_EQ(Saved(u"3D Sound Enable"), 1);
      EXPECT_EQ(Sent(), std::vector<UINT>{705});
      EXPECT_EQ(platform::devices::EffectState().mode_3d, row.saved_mode);
    }
  }
  EXPECT_TRUE(Traced("DexaSet3DMode - before changing the 3Dmode information \r\n"));
  EXPECT_TRUE(Traced("DexaSet3DMode - after changing the 3Dmode information \r\n"));
  EXPECT_TRUE(Traced("DEXA_3D_SURROUND can not change level!!  \r\n"));
  EXPECT_TRUE(Traced(" 3D mode level is 0 ~ 32767!! \r\n"));
}

TEST_F(AuvixTest, ThreeDModeFollowsTheSavedEnableNotTheDefaultPower) {
  Initialise();
  EXPECT_EQ(Enable(2), 1);  // saves "Default Power" 1
  Sent();
  // Written after initialising, and the call below obeys it, so the flag is read from the registry
  // at call time. Type 1 with level 10 is otherwise valid, which leaves the flag as the only
  // reason for the 0.
  Save(u"3D Sound Enable", 0);
  EXPECT_EQ(Set3D(1, 10), 0);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(Traced(" You cannot change the 3D mode because m_b3DEffect Power is OFF    \r\n"));
  // An unknown type changes and sends nothing but still saves.
  Save(u"3D Sound Enable", 1);
  // Also written after initialising. Finding 2 afterwards shows that the save neither stores the
  // unknown type 9 nor puts back an older mode.
  Save(u"3D Sound Mode", 2);
  EXPECT_EQ(Set3D(9, 10), 1);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Saved(u"3D Sound Mode"), 2);
}

TEST_F(AuvixTest, EqualizerPresetsAndCustomBands) {
  Initialise();
  Save(u"3D Sound Enable", 1);
  EXPECT_EQ(SetEQ(4), 1);
  EXPECT_EQ(Sent(), std::vector<UINT>{704});
  EXPECT_EQ(platform::devices::EffectState().bands, (std::array<int, 8>{-6, 0, 0, 3, 4, 1, 1, 1}));
  EXPECT_TRUE(platform::devices::EffectState().equalizer_on);
  EXPECT_EQ(Saved(u"Equalizer Preset"), 4);
  EXPECT_EQ(Saved(u"Equalizer Band1"), -6);
  EXPECT_EQ(Saved(u"Equalizer Band5"), 4);

  RegDeleteValueW(HKEY_LOCAL_MACHINE, nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAuvixKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
  // With the value gone, the 1 found after SetEQ(13) must have been written by that call.
  RegDeleteValueW(key, u"Equalizer Enable");
  RegCloseKey(key);
  EXPECT_EQ(SetEQ(13), 1);  // not a built-in preset: nothing sent, still saved
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Saved(u"Equalizer Enable"), 1);
  // Number 13 marks the custom bands and is stored only by the custom call below, so SetEQ(13)
  // leaves the saved preset at 4.
  EXPECT_EQ(Saved(u"Equalizer Preset"), 4);

  auto custom = Bind<EightBands>("DexaSetEQCustomMode");
  // Uses both limits, 12 and -12, which are still accepted. The gains go to the "Equalizer Custom
  // Band" values, apart from the bands of the built-in presets.
  EXPECT_EQ(custom(12, -12, 0, 1, 2, 3, 4, 5), 1);
  EXPECT_EQ(Sent(), std::vector<UINT>{704});
  EXPECT_EQ(platform::devices::EffectState().bands,
            (std::array<int, 8>{12, -12, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Saved(u"Equalizer Preset"), 13);
  EXPECT_EQ(Saved(u"Equalizer Custom Band2"), -12);
  // One step past each limit, once in the first band and once in the last, so a check that skips
  // either end of the list would be noticed.
  EXPECT_EQ(custom(13, 0, 0, 0, 0, 0, 0, 0), 7);
  EXPECT_EQ(custom(0, 0, 0, 0, 0, 0, 0, -13), 7);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(Traced("Band leve is -12 ~ 12!! \r\n"));
}

// The first argument selects the action: 10 sets the woofer gain, from 0 to 12, and 5 selects a
// preset.
TEST_F(AuvixTest, AurellePresetAndWoofer) {
  Initialise();
  EXPECT_EQ(SetAurelle(10, 12), 1);
  EXPECT_EQ(Sent(), std::vector<UINT>{711});
  EXPECT_EQ(platform::devices::EffectState().woofer_gain, 12);
  EXPECT_EQ(Saved(u"Aurelle Woofer Gain"), 12);
  EXPECT_EQ(Saved(u"Aurelle Woofer Enable"), 1);
  EXPECT_EQ(SetAurelle(10, 13), 7);
  EXPECT_TRUE(Traced("WOOFER level is only 0~12 \r\n"));
  // A preset ignores the level, so 99 is accepted and the saved gain stays 12. The single 712
  // below also shows that the refused gain 13 sent nothing.
  EXPECT_EQ(SetAurelle(5, 99), 1);
  EXPECT_EQ(Sent(), std::vector<UINT>{712});
  EXPECT_EQ(platform::devices::EffectState().preset, 5);
  EXPECT_EQ(Saved(u"Aurelle Preset"), 5);
  EXPECT_EQ(Saved(u"Aurelle Woofer Gain"), 12);
  // An unknown mode still answers 1, so the return value alone does not prove that anything
  // changed.
  EXPECT_EQ(SetAurelle(11, 0), 1);
  EXPECT_TRUE(Sent().empty());
}

// The return value is the headset state and the mode comes back through the pointer. No
// initialising is needed.
TEST_F(AuvixTest, StatusReportsTheModeAndTheHeadset) {
  auto status = Bind<int (*)(int*)>("DexaGetAuvixStatus");
  // 9 is none of the expected modes, so a call that left the variable alone would be noticed.
  int mode = 9;
  EXPECT_EQ(status(&mode), 1);
  EXPECT_EQ(mode, 1);  // no "Auvix Mode"
  const struct {
    DWORD saved;
    int mode;
  } kModes[] = {{1, 2}, {2, 3}, {0, 1}, {7, 1}};
  // Saved 1 and 2 are reported one higher, as 2 and 3. Saved 0, 7 or no value at all gives 1.
  for (const auto& row : kModes) {
    Save(u"Auvix Mode", row.saved);
    EXPECT_EQ(status(&mode), 1);
    EXPECT_EQ(mode, row.mode) << row.saved;
  }
  // The pointer is optional: the headset state is still returned.
  EXPECT_EQ(status(nullptr), 1);

  // "Earjack" 1 or 4 plugs in, 2 or 8 takes out, anything else keeps the last state.
  const struct {
    DWORD earjack;
    int plugged;
  } kEarjack[] = {{4, 1}, {5, 1}, {2, 0}, {5, 0}, {8, 0}, {1, 1}};
  // The order of the rows matters. 5 follows 4 and must stay plugged, then follows 2 and must stay
  // unplugged. 5 also contains the bits of 1 and 4, so it shows that whole values are compared and
  // not bits.
  for (const auto& row : kEarjack) {
    SetEarjack(row.earjack);
    EXPECT_EQ(status(&mode), row.plugged) << row.earjack;
  }
}

}  // namespace
}  // namespace gessaly_test

namespace gessaly_test {
namespace {

// With three wave-out devices every effect message goes to device 0, 1 and 2 in
// turn, message after message, in the order the function sends them.
TEST_F(AuvixTest, EffectsGoToEveryWaveOutDeviceInOrder) {
  // Must come before Initialise(), whose trace below reports the count of three.
  platform::devices::SetWaveOutDeviceCount(3);
  ASSERT_EQ(waveOutGetNumDevs(), 3u);
  Initialise();
  EXPECT_TRUE(Traced("auvixDriverInterface.Initialize() = 3  \r\n"));
  platform::audio::ClearDriverMessages();
  ASSERT_EQ(Enable(2), 1);
  // Keeps the device beside each message, which Sent() would lose.
  std::vector<std::pair<uintptr_t, UINT>> sent;
  for (const auto& message : platform::audio::DriverMessages()) {
    if (message.message >= 700 && message.message < 800) {
      sent.emplace_back(reinterpret_cast<uintptr_t>(message.device), message.message);
    }
  }
  std::vector<std::pair<uintptr_t, UINT>> expected;
  // Builds twelve pairs: 709 for devices 0, 1 and 2, then 705 for the same three, and so on.
  // Sending all four messages to one device before the next would fail the comparison.
  for (UINT message : {709u, 705u, 704u, 702u}) {
    for (uintptr_t device = 0; device < 3; ++device) expected.emplace_back(device, message);
  }
  EXPECT_EQ(sent, expected);
  // Every device took its messages: the engine shows the last state sent.
  EXPECT_TRUE(platform::devices::EffectState().power);
  // A device past the count is refused by the driver.
  EXPECT_EQ(waveOutMessage(reinterpret_cast<HWAVEOUT>(uintptr_t{3}), 702, 1, 0),
            MMSYSERR_BADDEVICEID);
}

// Setters from two threads at once: each runs whole, so what the engine was told
// last is what the registry holds.
TEST_F(AuvixTest, SettersFromTwoThreadsLeaveEngineAndRegistryAgreeing) {
  Initialise();
  ASSERT_EQ(Enable(2), 1);
  // Both exports are looked up before the threads start, so the threads do nothing but call them.
  auto set_eq = Bind<OneArgument>("DexaSetEQMode");
  auto set_custom = Bind<EightBands>("DexaSetEQCustomMode");
  std::thread presets([set_eq] {
    // Gives presets 0 to 12 and never 13, so a saved 13 can only come from the other thread.
    for (int i = 0; i < 15; ++i) set_eq(i % 13);
  });
  std::thread custom([set_custom] {
    // The first band stays between 0 and 11 and the others are fixed within the limits, so no call
    // is refused for its range.
    for (int i = 0; i < 15; ++i) set_custom(i % 12, -1, 2, -3, 4, -5, 6, -7);
  });
  presets.join();
  custom.join();
  // Tells which call finished last, and so which set of band values to read: 13 means the custom
  // ones, anything else the plain ones.
  const int preset = Saved(u"Equalizer Preset");
  const std::array<int, 8> engine = platform::devices::EffectState().bands;
  std::array<int, 8> saved{};
  for (int band = 0; band < 8; ++band) {
    const std::u16string name = (preset == 13 ? u"Equalizer Custom Band" : u"Equalizer Band") +
                                std::u16string(1, static_cast<char16_t>(u'1' + band));
    saved[static_cast<size_t>(band)] = Saved(name.c_str());
  }
  // If the two calls could interleave, one thread's gains might be in the engine while the other's
  // preset number or bands were in the registry.
  EXPECT_EQ(engine, saved) << "preset " << preset;
}

}  // namespace
}  // namespace gessaly_test
