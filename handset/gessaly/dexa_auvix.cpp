// The sound-effect engine: one process-wide state block, saved in the engine's
// registry key and reloaded from it around every change, and each change sent to
// the wave-out devices. Effects need a headset plugged in.
#include <mutex>
#include <new>

#include "handset/gessaly/auvix_driver_interface.h"
#include "handset/gessaly/dexa_lib.h"
#include "handset/gessaly/gessaly.h"
#include "platform/registry/registry.h"
#include "platform/registry/shell_registry.h"

namespace gessaly {
namespace {

// Keeps the sound-effect settings in one block and applies the changes the exports ask for. Each
// change passes Ready first, so DexaInitializeAuvix must have succeeded: it creates the driver
// interface and sets the flag Ready tests. The mode setters then reload the block from the
// registry, edit it, send the new values, save them and reload again. The 3D sound and equalizer
// form set 2 and the Aurelle effects set 3, and enabling or disabling acts on a whole set.
constexpr int kCustomPreset = 13;

// One row for each built-in preset 0 to 12, band 1 first; row 0 is flat. The gains stay within the
// -12 to 12 that custom bands accept. The custom preset's number is the first one past the table,
// so it must not be used as a row index.
constexpr int kPresetBands[13][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},    {6, 0, -5, 0, 1, 2, 4, 4},   {6, 4, -1, -1, -1, -1, -1, 0},
    {7, 2, -6, -2, -1, 1, 3, 6}, {-6, 0, 0, 3, 4, 1, 1, 1},   {4, 0, 0, 0, -1, -1, -2, 0},
    {0, -1, 4, 3, -1, 0, 0, 0},  {-5, -1, 0, 0, 1, 2, 5, 5},  {0, 0, 2, 2, 2, 2, 0, 0},
    {4, 0, 0, 0, 0, 0, 0, 4},    {6, 1, 1, 0, -2, -2, -1, 0}, {5, -1, -1, -1, 0, 1, 2, 4},
    {4, 1, 0, -1, -2, -3, 0, 5},
};

// The process-wide block: plain data, zero when the library is loaded.
struct ThreeDInfo {
  // Send3D gets the address of this field and treats it as a mode and level pair, so the gain must
  // stay directly behind it.
  unsigned m_uiMode;  // 1, 2 or 3
  unsigned m_uiGain;  // 0 to 32767
};
// Mixes saved settings with run-time state. LoadAuvixInfo overwrites only the fields it has a
// registry value for; driver, headset, aurelle, initialised and aurelle_power are not read back,
// so they keep what the exports last put there.
struct AuvixInfo {
  int m_iWooferGain;
  // Owned by the block: DexaInitializeAuvix replaces it and ReleaseDriverInterface deletes it.
  CAuvixDriverInterface* driver;
  int m_i51ChPresetMode;
  // 0 to 12 picks a row of kPresetBands; 13 means the gains are in custom_bands.
  int equalizer_preset;
  // The last known headset state, kept because some Earjack values do not change the answer.
  int headset;
  int m_iAuvixCombo;
  ThreeDInfo m_3DInfo;
  // The four parameters SendTheater passes on; the code here sets them to nothing but 0.
  int aurelle[4];
  int bands[8];
  int custom_bands[8];
  int initialised;
  int aurelle_power;
  // Power of set 2, held as 0 or 1. The equalizer setters send it as their on switch, and
  // DexaSet3DMode refuses to work without it.
  int m_b3DEffect;
};
AuvixInfo g_auvix;
// Guards g_auvix and its driver interface: every sound-effect export holds it for
// its whole run (the driver's messages are sent under it; the driver calls nothing
// back). Constant-initialised, so the library still has no static constructor.
constinit std::mutex g_auvix_lock;

// The driver interface goes with the library: no effect is sent at unload.
__attribute__((destructor)) void ReleaseDriverInterface() {
  delete g_auvix.driver;
  g_auvix.driver = nullptr;
}

// Earjack 1 or 4 means connected and 2 or 8 means not connected. Another number, such as 0, leaves
// the previous answer standing, while a failed read counts as no headset.
int IsHeadsetConnected() {
  DWORD earjack = 0;
  if (FAILED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kDexaStateKey, u"Earjack", &earjack))) {
    Trace("[DexaLib] Auvix :  IsHeadsetConnected() RegistryGetDWORD error.. \r\n");
    g_auvix.headset = 0;
    return 0;
  }
  if (earjack == 1 || earjack == 4) {
    g_auvix.headset = 1;
  } else if (earjack == 2 || earjack == 8) {
    g_auvix.headset = 0;
  }
  return g_auvix.headset;
}

// Reads a 4-byte number into *member; a value that cannot be read leaves it as it
// was.
void ReadNumber(HKEY key, LPCWSTR name, int* member) {
  int number = 0;
  DWORD size = sizeof(number);
  // A value longer than four bytes makes the query fail, and a shorter one passes the query but
  // not the size check. The local number keeps such partial data away from *member.
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&number), &size) ==
          ERROR_SUCCESS &&
      size == sizeof(number)) {
    *member = number;
  }
}

// Traces the member after the read, so a failed read shows the value that was kept. The trace text
// must hold exactly one integer conversion.
void ReadTraced(HKEY key, LPCWSTR name, int* member, const char* trace) {
  ReadNumber(key, name, member);
  Trace(trace, *member);
}

const char16_t* const kCustomBandNames[8] = {u"Equalizer Custom Band1", u"Equalizer Custom Band2",
                                             u"Equalizer Custom Band3", u"Equalizer Custom Band4",
                                             u"Equalizer Custom Band5", u"Equalizer Custom Band6",
                                             u"Equalizer Custom Band7", u"Equalizer Custom Band8"};
const char16_t* const kBandNames[8] = {u"Equalizer Band1", u"Equalizer Band2", u"Equalizer Band3",
                                       u"Equalizer Band4", u"Equalizer Band5", u"Equalizer Band6",
                                       u"Equalizer Band7", u"Equalizer Band8"};

// Refreshes the block from the engine's key. A key that cannot be opened leaves the whole block as
// it was, and a missing value leaves just its own field. The caller must hold g_auvix_lock.
void LoadAuvixInfo() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAuvixKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  ReadTraced(key, u"Auvix Mode", &g_auvix.m_iAuvixCombo, "LoadAuvixInfo() - m_iAuvixCombo(%d)\r\n");
  // ReadNumber works on an int, so the unsigned field goes through a copy. The copy starts with
  // the present value, so that a failed read writes the same value back.
  int mode = static_cast<int>(g_auvix.m_3DInfo.m_uiMode);
  ReadTraced(key, u"3D Sound Mode", &mode, "LoadAuvixInfo() - m_3DInfo.m_uiMode(%d)\r\n");
  g_auvix.m_3DInfo.m_uiMode = static_cast<unsigned>(mode);
  int enable = g_auvix.m_b3DEffect;
  ReadNumber(key, u"3D Sound Enable", &enable);
  // Reduced to 0 or 1 because DexaSet3DMode compares with exactly 1: a stored 5 becomes 1.
  g_auvix.m_b3DEffect = enable != 0 ? 1 : 0;
  int gain = static_cast<int>(g_auvix.m_3DInfo.m_uiGain);
  ReadTraced(key, u"3D Sound Gain", &gain, "LoadAuvixInfo() - m_3DInfo.m_uiGain(%d)\r\n");
  g_auvix.m_3DInfo.m_uiGain = static_cast<unsigned>(gain);
  ReadTraced(key, u"Equalizer Preset", &g_auvix.equalizer_preset,
             "LoadAuvixInfo() - Equalizer Preset(%d)\r\n");
  // The preset has to be read before the bands, as it decides which eight names are loaded. Only
  // the matching array is refreshed; the other keeps its values in memory.
  if (g_auvix.equalizer_preset == kCustomPreset) {
    for (int band = 0; band < 8; ++band) {
      ReadNumber(key, kCustomBandNames[band], &g_auvix.custom_bands[band]);
      Trace("LoadAuvixInfo() - Equalizer Custom Band%d(%d)\r\n", band + 1,
            g_auvix.custom_bands[band]);
    }
  } else {
    for (int band = 0; band < 8; ++band) {
      ReadNumber(key, kBandNames[band], &g_auvix.bands[band]);
      Trace("LoadAuvixInfo() - Equalizer Band%d(%d)\r\n", band + 1, g_auvix.bands[band]);
    }
  }
  ReadTraced(key, u"Aurelle Preset", &g_auvix.m_i51ChPresetMode,
             "LoadAuvixInfo() - m_i51ChPresetMode(%d)\r\n");
  ReadTraced(key, u"Aurelle Woofer Gain", &g_auvix.m_iWooferGain,
             "LoadAuvixInfo() - m_iWooferGain(%d)\r\n");
  RegCloseKey(key);
}

struct NamedNumber {
  const char16_t* name;
  int value;
};

// Writes the values into the engine's key; nothing when the key cannot be opened.
void Save(std::initializer_list<NamedNumber> values) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAuvixKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  // Values are written one by one; a write that fails is passed over and the later ones are still
  // tried.
  for (const NamedNumber& value : values) {
    DWORD number = static_cast<DWORD>(value.value);
    RegSetValueExW(key, value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof(number));
  }
  RegCloseKey(key);
}

// Taking both arrays by reference with their size makes the compiler reject a table that does not
// have exactly eight entries.
void SaveBands(const char16_t* const (&names)[8], const int (&bands)[8]) {
  Save({{names[0], bands[0]},
        {names[1], bands[1]},
        {names[2], bands[2]},
        {names[3], bands[3]},
        {names[4], bands[4]},
        {names[5], bands[5]},
        {names[6], bands[6]},
        {names[7], bands[7]}});
}

// The stages around a change: separator, the stage's line (when it has one), reload,
// separator.
void Stage(const char* separator, const char* line) {
  // The text goes through a fixed "%s", so a percent sign in it is not taken as a conversion.
  Trace("%s", separator);
  if (line != nullptr) Trace("%s", line);
  // The reload replaces edits not yet saved. A setter must therefore change the block after its
  // first Stage and call Save before its second, or the old registry values come back.
  LoadAuvixInfo();
  Trace("%s", separator);
}

// Says whether an effect change may go ahead, and writes *refusal only when it may not. The order
// matters when both conditions fail: with headset_first the answer is kAuvixNoHeadset, without it
// kAuvixNotInitialised. The caller must hold g_auvix_lock, since the headset check updates the
// block.
bool Ready(int* refusal, bool headset_first) {
  if (headset_first && IsHeadsetConnected() == 0) {
    Trace("Earjack is not Connected!! \r\n");
    *refusal = kAuvixNoHeadset;
    return false;
  }
  if (g_auvix.initialised != 1 || g_auvix.driver == nullptr) {
    Trace("Auvix driver initialize failed !! \r\n");
    *refusal = kAuvixNotInitialised;
    return false;
  }
  if (!headset_first && IsHeadsetConnected() == 0) {
    Trace("Earjack is not Connected!! \r\n");
    *refusal = kAuvixNoHeadset;
    return false;
  }
  return true;
}

// Stores the power flags of both sets, because enabling one set also clears the flag of the other.
void SavePowers() {
  Save({{u"Default Power", g_auvix.m_b3DEffect}, {u"Aurelle Power", g_auvix.aurelle_power}});
}

}  // namespace
}  // namespace gessaly

using namespace gessaly;

extern "C" {

int DexaInitializeAuvix() {
  std::lock_guard<std::mutex> guard(g_auvix_lock);
  Trace("[DexaLib] DexaInitializeAuvix... \r\n");
  CAuvixDriverInterface* driver = new (std::nothrow) CAuvixDriverInterface();
  // Allocation comes before the old interface is deleted, so running out of memory leaves the
  // earlier interface and its initialised flag usable.
  if (driver == nullptr) return 0;
  delete g_auvix.driver;
  g_auvix.driver = driver;
  int count = driver->Initialize();
  // Without wave-out devices the new interface stays in the block but the flag is cleared, which
  // is why Ready tests both.
  if (count == 0) {
    g_auvix.initialised = 0;
    Trace("Auvix driver initialize failed!! \r\n");
    return 0;
  }
  Trace("auvixDriverInterface.Initialize() = %d  \r\n", count);
  LoadAuvixInfo();
  g_auvix.initialised = 1;
  return 1;
}

// Switches on one set and the other off, as the two are exclusive: set 2 turns the theater effect
// off before starting 3D and the equalizer, and set 3 sends power off before the Aurelle messages.
// Another number sends nothing, yet the powers are saved and the answer is kAuvixDone.
int DexaEnableAuvix(int set) {
  std::lock_guard<std::mutex> guard(g_auvix_lock);
  int refusal = 0;
  if (!Ready(&refusal, false)) return refusal;
  CAuvixDriverInterface& driver = *g_auvix.driver;
  if (set == 2) {
    g_auvix.m_b3DEffect = 1;
    g_auvix.aurelle_power = 0;
    driver.SendTheater(0, g_auvix.aurelle);
    driver.Send3D(1, &g_auvix.m_3DInfo.m_uiMode);
    driver.SendEqualizer(1, g_auvix.bands);
    driver.SendPower(1);
  } else if (set == 3) {
    g_auvix.m_b3DEffect = 0;
    g_auvix.aurelle_power = 1;
    driver.SendPower(0);
    driver.SendPreset(g_auvix.m_i51ChPresetMode);
    driver.SendWoofer(1, g_auvix.m_iWooferGain);
    driver.SendTheater(1, g_auvix.aurelle);
  }
  SavePowers();
  return kAuvixDone;
}

// Switches off only the named set and leaves the other set's flag alone. The messages still carry
// the current settings beside the 0 switch, and the block keeps them for the next enable.
int DexaDisableAuvix(int set) {
  std::lock_guard<std::mutex> guard(g_auvix_lock);
  int refusal = 0;
  if (!Ready(&refusal, true)) return refusal;
  CAuvixDriverInterface& driver = *g_auvix.driver;
  if (set == 3) {
    g_auvix.aurelle_power = 0;
    driver.SendPreset(g_auvix.m_i51ChPresetMode);
    driver.SendWoofer(0, g_auvix.m_iWooferGain);
    driver.SendTheater(0, g_auvix.aurelle);
  } else if (set == 2) {
    g_auvix.m_b3DEffect = 0;
    driver.Send3D(0, &g_auvix.m_3DInfo.m_uiMode);
    driver.SendEqualizer(0, g_auvix.bands);
    driver.SendPower(0);
  }
  SavePowers();
  return kAuvixDone;
}

// Changes the 3D mode and gain, which needs set 2 to be on. The level is checked before the
// reload, so an out-of-range call changes no setting.
int DexaSet3DMode(int type, int level) {
  std::lock_guard<std::mutex> guard(g_auvix_lock);
  int refusal = 0;
  if (!Ready(&refusal, true)) return refusal;
  if (level < 0 || level > 32767) {
    Trace(" 3D mode level is 0 ~ 32767!! \r\n");
    return kAuvixOutOfRange;
  }
  const char* separator = "DexaSet3DMode ------------------------------------\r\n";
  Stage(separator, "DexaSet3DMode - before changing the 3Dmode information \r\n");
  // Tested after the reload, so a readable "3D Sound Enable" value in the registry decides, not
  // the flag left in memory.
  if (g_auvix.m_b3DEffect != 1) {
    Trace(" You cannot change the 3D mode because m_b3DEffect Power is OFF    \r\n");
    return kAuvixRefused;
  }
  unsigned mode = 0;
  bool known = true;
  // The caller's types run opposite to the engine's modes: 0 becomes 3, 1 becomes 2 and 2 becomes
  // 1. Type 1 with level 20000 thus sends mode 2 and gain 20000.
  switch (type) {
    case 0:  // DEXA_3D_SURROUND: its level is fixed
      if (level != 0) {
        Trace("DEXA_3D_SURROUND can not change level!!  \r\n");
        return kAuvixRefused;
      }
      mode = 3;
      break;
    case 1:
      mode = 2;
      break;
    case 2:
      mode = 1;
      break;
    default:
      known = false;
      break;
  }
  // An unknown type sends nothing; the values just loaded are saved again and the call still
  // answers kAuvixDone.
  if (known) {
    g_auvix.m_3DInfo.m_uiMode = mode;
    g_auvix.m_3DInfo.m_uiGain = static_cast<unsigned>(level);
    g_auvix.driver->Send3D(1, &g_auvix.m_3DInfo.m_uiMode);
  }
  // Registry value names ignore case, so these are the same values LoadAuvixInfo reads as "3D
  // Sound Mode" and "3D Sound Gain".
  Save({{u"3D SOUND Mode", static_cast<int>(g_auvix.m_3DInfo.m_uiMode)},
        {u"3D Sound Enable", g_auvix.m_b3DEffect},
        {u"3D SOUND Gain", static_cast<int>(g_auvix.m_3DInfo.m_uiGain)}});
  Stage(separator, "DexaSet3DMode - after changing the 3Dmode information \r\n");
  return kAuvixDone;
}

int DexaSetEQMode(int preset) {
  std::lock_guard<std::mutex> guard(g_auvix_lock);
  int refusal = 0;
  if (!Ready(&refusal, true)) return refusal;
  const char* separator = "DexaSettEQMode ------------------------------------\r\n";
  Stage(separator, nullptr);
  // Preset 1, for example, copies 6, 0, -5, 0, 1, 2, 4, 4 into bands. A number outside 0 to 12,
  // the custom 13 included, keeps the loaded preset and sends nothing.
  if (preset >= 0 && preset <= 12) {
    for (int band = 0; band < 8; ++band) g_auvix.bands[band] = kPresetBands[preset][band];
    g_auvix.equalizer_preset = preset;
    // The power flag goes along as the switch, so a preset chosen while set 2 is off is stored
    // without being switched on.
    g_auvix.driver->SendEqualizer(g_auvix.m_b3DEffect, g_auvix.bands);
  }
  Save({{u"Equalizer Preset", g_auvix.equalizer_preset}, {u"Equalizer Enable", 1}});
  SaveBands(kBandNames, g_auvix.bands);
  Stage(separator, "DexaSettEQMode - after changing the EQMode information \r\n");
  return kAuvixDone;
}

int DexaSetEQCustomMode(int band1, int band2, int band3, int band4, int band5, int band6, int band7,
                        int band8) {
  std::lock_guard<std::mutex> guard(g_auvix_lock);
  int refusal = 0;
  if (!Ready(&refusal, true)) return refusal;
  const int bands[8] = {band1, band2, band3, band4, band5, band6, band7, band8};
  // All eight gains are checked before any is stored, so a single 13 refuses the call and leaves
  // the old bands whole.
  for (int band : bands) {
    if (band < -12 || band > 12) {
      Trace("Band leve is -12 ~ 12!! \r\n");
      return kAuvixOutOfRange;
    }
  }
  const char* separator = "DexaSettEQCustomMode  ------------------------------------\r\n";
  Stage(separator, "DexaSettEQCustomMode  - before changing the EQCustomMode information \r\n");
  for (int band = 0; band < 8; ++band) g_auvix.custom_bands[band] = bands[band];
  // Saved below together with the custom bands, this number makes the closing reload read the
  // custom names.
  g_auvix.equalizer_preset = kCustomPreset;
  g_auvix.driver->SendEqualizer(g_auvix.m_b3DEffect, g_auvix.custom_bands);
  Save({{u"Equalizer Preset", kCustomPreset}, {u"Equalizer Enable", 1}});
  SaveBands(kCustomBandNames, g_auvix.custom_bands);
  Stage(separator, "DexaSettEQCustomMode  - after changing the EQCustomMode information \r\n");
  return kAuvixDone;
}

// Answers the headset state and puts the mode in *output: 2 for a stored 1, 3 for a stored 2, and
// 1 for anything else or a failed read. It works before initialisation, and output may be null.
int DexaGetAuvixStatus(int* output) {
  std::lock_guard<std::mutex> guard(g_auvix_lock);
  if (output != nullptr) *output = 0;
  LoadAuvixInfo();
  DWORD mode = 0;
  bool read = SUCCEEDED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kAuvixKey, u"Auvix Mode", &mode));
  if (output != nullptr) *output = read && mode == 1 ? 2 : read && mode == 2 ? 3 : 1;
  return IsHeadsetConnected();
}

}  // extern "C"

// Modes 0 to 9 choose a preset and ignore level; mode 10 sets the woofer gain from level, so mode
// 10 with level 7 stores a gain of 7 and level 13 is refused. Other modes send nothing but still
// save and answer kAuvixDone.
int DexaSetAurelleMode(int mode, int level) {
  std::lock_guard<std::mutex> guard(g_auvix_lock);
  int refusal = 0;
  if (!Ready(&refusal, true)) return refusal;
  if (mode == 10 && (level < 0 || level > 12)) {
    Trace("WOOFER level is only 0~12 \r\n");
    return kAuvixOutOfRange;
  }
  const char* separator = "DexaSetAurelleMode  ------------------------------------\r\n";
  Stage(separator, "DexaSetAurelleMode  - before changing the AurelleMode information \r\n");
  for (int& parameter : g_auvix.aurelle) parameter = 0;
  if (mode >= 0 && mode <= 9) {
    g_auvix.driver->SendPreset(mode);
    g_auvix.m_i51ChPresetMode = mode;
  } else if (mode == 10) {
    // The set's power serves as the switch, so the gain can be changed and stored while set 3 is
    // off.
    g_auvix.driver->SendWoofer(g_auvix.aurelle_power, level);
    g_auvix.m_iWooferGain = level;
  }
  Save({{u"Aurelle Preset", g_auvix.m_i51ChPresetMode},
        {u"Aurelle Woofer Gain", g_auvix.m_iWooferGain},
        {u"Aurelle Woofer Enable", 1}});
  Stage(separator, "DexaSetAurelleMode  - after changing the AurelleMode information \r\n");
  return kAuvixDone;
}
