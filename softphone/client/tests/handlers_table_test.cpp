// The keyset window's handlers on frames built byte by byte: display codes, soft
// keys and lists, the version check, the link test, rings, and every message
// truncated at every length (run under AddressSanitizer, a read past what arrived
// fails the test).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/play_sound.h"
#include "platform/base/codepage.h"
#include "platform/base/time.h"
#include "platform/devices/power_led.h"
#include "platform/testing/temp_device_root.h"
#include "softphone/client/face_recorder.h"
#include "softphone/client/keyset_frame.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/option_records.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/client/tests/debug_log_host.h"
#include "softphone/client/tests/own_install_folder.h"

namespace {

// Builds keyset frames as raw bytes, runs them through a CSoftphoneDlg made with a null argument,
// and compares the dialog's members and the recorded face with literal expectations. Most tests go
// through Feed, which calls ParsePacket; the display codes and the version check also call their
// own parser directly. One dialog serves a whole test, so table rows run in order on the state
// left by the rows before them, and several tables rely on that. Tests that change the install
// folder or the handset model save the global first and put it back at the end.
std::vector<BYTE> Frame(BYTE message_class, BYTE id, const std::vector<BYTE>& payload) {
  std::vector<BYTE> frame(KEYSET_HEADER_SIZE + payload.size());
  InitPacketHeader(frame.data());
  SetPacketHeader(frame.data(), static_cast<int>(frame.size()), message_class, id);
  std::copy(payload.begin(), payload.end(), frame.begin() + KEYSET_HEADER_SIZE);
  return frame;
}

std::vector<BYTE> Text(const std::string& text) { return {text.begin(), text.end()}; }

// Members are built in declaration order and destroyed in reverse, so the device root and the face
// recorder exist before the dialog and outlast it. The dialog is built before SetUp runs, hence
// before the manual clock is installed.
class HandlersTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetClockForTesting(&clock_); }
  // The dialog is destroyed while the manual clock is still installed. Only then is the clock
  // withdrawn, before clock_ itself goes away with the fixture.
  void TearDown() override {
    dialog_.reset();
    platform::SetClockForTesting(nullptr);
  }
  void Feed(const std::vector<BYTE>& frame) {
    dialog_->ParsePacket(frame.data(), static_cast<int>(frame.size()));
  }
  std::string Line(int which) {
    return which == 1 ? dialog_->m_szLcdLine1 : dialog_->m_szLcdLine2;
  }

  // The handlers' waits move this clock instead of taking real time.
  platform::ManualClock clock_{platform::ManualClock::SleepMode::kAdvance};
  platform::testing::TempDeviceRoot root_;
  keyset::FaceRecorder face_;
  std::unique_ptr<CSoftphoneDlg> dialog_ = std::make_unique<CSoftphoneDlg>(nullptr);
};

// One display program and the state it must leave: the text of both lines and the cursor, which is
// an offset within the line last written to.
struct LcdCase {
  const char* name;
  std::vector<BYTE> codes;
  std::string line1;
  std::string line2;
  int cursor;
};

// Code 8 takes a count and that many characters, and 29 takes a position in which the second line
// starts at 16: 21 is column 5 there, so "AB" follows five spaces and the cursor ends at 7. Code 6
// removes the character at its operand and moves the cursor back one, even when nothing stands
// there: "AB" with 6, 9 stays "AB" but the cursor goes from 2 to 1.
TEST_F(HandlersTest, DisplayCodes) {
  const std::vector<LcdCase> cases = {
      {"second line at a position", {3, 29, 21, 8, 2, 'A', 'B', 0}, "", "     AB", 7},
      {"both lines", {1, 8, 3, 'O', 'N', 'E', 3, 8, 3, 'T', 'W', 'O', 0}, "ONE", "TWO", 3},
      {"delete a character", {1, 8, 4, 'A', 'B', 'C', 'D', 6, 1, 0}, "ACD", "", 3},
      {"delete beyond the end", {1, 8, 2, 'A', 'B', 6, 9, 0}, "AB", "", 1},
      {"text beyond 32 bytes is cut",
       [] {
         std::vector<BYTE> c = {1, 8, 40};
         for (int i = 0; i < 40; ++i) c.push_back('x');
         c.push_back(0);
         return c;
       }(),
       std::string(32, 'x'), "", 32},
      {"count longer than what arrived", {1, 8, 200, 'H', 'I'}, "HI", "", 2},
      {"position code without its byte", {1, 8, 1, 'Z', 29}, "Z", "", 1},
      {"skipped codes", {1, 7, 99, 12, 98, 8, 1, 'K', 0}, "K", "", 1},
      {"cursor past the line is kept at 32", {1, 29, 255, 8, 1, 'Q', 0}, "", std::string(32, ' '), 32},
  };
  // The same dialog takes each row in turn, so a row that opens with code 1 also proves that this
  // code empties what the last row left. "TWO" from the second row must be gone in the third.
  for (const LcdCase& c : cases) {
    SCOPED_TRACE(c.name);
    dialog_->ParseDgpLcd(c.codes.data(), static_cast<int>(c.codes.size()));
    EXPECT_EQ(Line(1), c.line1);
    EXPECT_EQ(Line(2), c.line2);
    EXPECT_EQ(dialog_->m_nLcdCursor, c.cursor);
    // These bounds are checked apart from the exact value because the cursor indexes the line
    // buffer. Whatever the codes ask for, it has to stay between 0 and kLcdLineUsed.
    EXPECT_GE(dialog_->m_nLcdCursor, 0);
    EXPECT_LE(dialog_->m_nLcdCursor, kLcdLineUsed);
  }
}

TEST_F(HandlersTest, CursorCountsDoubleByteCharactersAsOne) {
  // Second line: two double-byte characters, then text.
  const std::vector<BYTE> write = {3, 8, 6, 0xB0, 0xA1, 0xB3, 0xAA, 'a', 'b', 0};
  dialog_->ParseDgpLcd(write.data(), static_cast<int>(write.size()));
  // Position 18 is character 2 of the second line. Two double-byte characters stand before it, so
  // the stored cursor is byte offset 4, while the position on the wire counts characters.
  const std::vector<BYTE> position = {29, 18, 0};
  dialog_->ParseDgpLcd(position.data(), static_cast<int>(position.size()));
  EXPECT_EQ(dialog_->m_nLcdLine, 1);
  EXPECT_EQ(dialog_->m_nLcdCursor, 4);
}

// Here the codes travel in a whole frame, where one leading byte comes before them: the payload's
// 0 is skipped and the program starts at 1, 8, 5. The check reads the face, so it also covers the
// step from the dialog's buffers to what is shown.
TEST_F(HandlersTest, DisplayFrameReachesTheShownLines) {
  std::vector<BYTE> payload = {0, 1, 8, 5};
  for (BYTE b : Text("HELLO")) payload.push_back(b);
  payload.push_back(0);
  Feed(Frame(KEYSET_CLASS_NORMAL, 19, payload));
  EXPECT_EQ(face_.Line(1), u"HELLO");
}

// After two leading bytes, each entry is 18 bytes: an id, a zero and a name padded with spaces to
// 16. The id picks the table row, and 255 marks an entry to pass over without losing step with the
// next one.
TEST_F(HandlersTest, SoftMenuNamesAreCutToTheirThirteenBytes) {
  std::vector<BYTE> payload = {255, 0};
  const std::vector<std::pair<BYTE, std::string>> keys = {
      {5, "SIXTEEN-LETTERS!"}, {255, "IGNORED"}, {7, "SHORT"}};
  for (const auto& [id, name] : keys) {
    payload.push_back(id);
    payload.push_back(0);
    std::string field = name;
    field.resize(16, ' ');
    for (char c : field) payload.push_back(static_cast<BYTE>(c));
  }
  Feed(Frame(KEYSET_CLASS_LARGE, 17, payload));
  // The name starts at byte 1 of its row and may fill all 13 bytes with no terminator inside the
  // row, so it is compared by length. The shorter name loses its padding and can be compared as a
  // string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dialog_->m_tagSoftKey[5] + 1), 13),
            "SIXTEEN-LETTE");
  EXPECT_STREQ(reinterpret_cast<const char*>(dialog_->m_tagSoftKey[7] + 1), "SHORT");
}

// The count byte is read differently by link state. Out of service it is signed, so 200 becomes
// -56 and gives an empty list, with a ceiling of 24. Logged in it is unsigned with a ceiling of
// 10. In both states the ids that arrived are a further limit: 255 with three ids gives 3.
TEST_F(HandlersTest, SoftListCountsAreClamped) {
  struct Case {
    BYTE count;
    int ids_sent;
    int link_state;
    int expected;
  };
  const std::vector<Case> cases = {
      {3, 3, LINK_OUT_OF_SERVICE, 3},  {100, 30, LINK_OUT_OF_SERVICE, 24},
      {200, 30, LINK_OUT_OF_SERVICE, 0},  // a negative count
      {50, 5, LINK_OUT_OF_SERVICE, 5},    // only what arrived
      {12, 12, LINK_LOGGED_IN, 10},
      {200, 12, LINK_LOGGED_IN, 10},  // unsigned: a long list, not an empty one
      {255, 3, LINK_LOGGED_IN, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    dialog_->m_nLinkState = c.link_state;
    std::vector<BYTE> payload = {0, c.count};
    for (int i = 0; i < c.ids_sent; ++i) payload.push_back(static_cast<BYTE>(i + 1));
    Feed(Frame(KEYSET_CLASS_LARGE, 18, payload));
    // Each link state keeps its count in a different member, so the one to read depends on the
    // row.
    EXPECT_EQ(c.link_state == LINK_LOGGED_IN ? dialog_->m_nSoftListCount
                                             : int(dialog_->m_nEnblocSoftCount),
              c.expected);
  }
}

// An answer must not promote a link that has not finished logging in. Once logged in, it clears
// the count of missed tests, here from 3 to 0.
TEST_F(HandlersTest, LinkTestAnswerConfirmsOnlyACompletedLogin) {
  for (int state : {LINK_OUT_OF_SERVICE, LINK_INITIALISING}) {
    dialog_->SetLinkState(state);
    dialog_->m_nLinkTestMiss = 3;
    Feed(Frame(KEYSET_CLASS_LARGE, 54, {0}));
    EXPECT_EQ(dialog_->m_nLinkState, state);
  }
  dialog_->SetLinkState(LINK_LOGGED_IN);
  dialog_->m_nLinkTestMiss = 3;
  Feed(Frame(KEYSET_CLASS_LARGE, 54, {0}));
  EXPECT_EQ(dialog_->m_nLinkState, LINK_LOGGED_IN);
  EXPECT_EQ(dialog_->m_nLinkTestMiss, 0);
}

// A null status marks an accepted row, whose shown texts are not compared. The last row has a
// country code that none of the others use and falls back to language 1.
TEST_F(HandlersTest, VersionCheckResultsAndCountryCodes) {
  struct Case {
    BYTE result;
    BYTE country_high;
    BYTE country_low;
    const char16_t* status;
    int country_lang;
  };
  const std::vector<Case> cases = {
      {3, 0, 0, u"Max. Large Phone Over!", -1},
      {14, 0, 0, u"", -1},
      {0, 0x1F, 0xFF, nullptr, 0},
      {0, 0x39, 0xFF, nullptr, 2},
      {0, 0x82, 0xFF, nullptr, 1},
      {0, 0x12, 0x34, nullptr, 1},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> payload(24, 0);
    payload[0] = c.result;
    // The station is packed decimal, two digits a byte, with F as filler: 10 01 FF FF reads as
    // "1001".
    payload[10] = 0x10;
    payload[11] = 0x01;
    payload[12] = 0xFF;
    payload[13] = 0xFF;
    payload[22] = c.country_high;
    payload[23] = c.country_low;
    // -1 is no language the handler sets, so a refused check can be seen to leave the member alone
    // and an accepted one to have written it for this row.
    dialog_->m_nCountryLang = -1;
    const std::vector<BYTE> frame = Frame(KEYSET_CLASS_LARGE, 1, payload);
    const BOOL accepted = dialog_->ParseLargeVerCheck(frame.data(), static_cast<int>(frame.size()));
    EXPECT_EQ(accepted, c.result == 0 ? TRUE : FALSE);
    if (c.status != nullptr) {
      // The address line, the station line and the refusal.
      EXPECT_EQ(std::u16string(dialog_->m_strShownName.GetString()), c.status);
      const std::u16string line1 = face_.Line(1);
      const std::u16string line2 = face_.Line(2);
      EXPECT_NE(line1.find(u"."), std::u16string::npos) << platform::WideToAnsi(line1);
      EXPECT_EQ(line1.find(u","), std::u16string::npos);
      EXPECT_NE(line2.find(u"["), std::u16string::npos) << platform::WideToAnsi(line2);
    }
    EXPECT_EQ(dialog_->m_nCountryLang, c.country_lang);
    if (accepted) {
      EXPECT_STREQ(dialog_->m_szSystemStation, "1001");
    }
  }
}

// A table row is one byte plus 13 of name, so a full name runs straight into the next row. With
// that row's first byte set to X, SoftKeyName must stop by length; reading on to a zero would
// return more than the 13 letters.
TEST_F(HandlersTest, ThirteenLetterSoftKeyNameEndsAtItsEntry) {
  std::vector<BYTE> payload = {255, 0, 9, 0};
  for (char c : std::string("THIRTEEN-CHRS   ")) payload.push_back(static_cast<BYTE>(c));
  payload.push_back(10);
  payload.push_back(0);
  for (char c : std::string("NEXT            ")) payload.push_back(static_cast<BYTE>(c));
  Feed(Frame(KEYSET_CLASS_LARGE, 17, payload));
  dialog_->m_tagSoftKey[10][0] = 'X';  // no terminator between the two entries
  EXPECT_EQ(dialog_->SoftKeyName(9), "THIRTEEN-CHRS");
  EXPECT_EQ(dialog_->SoftKeyName(10), "NEXT");
}

// The byte is in tens of milliseconds and 1 to 6 are accepted. The order of rows matters: 0 and 7
// must keep the 30 set by the first row, and 255 must keep the 10 set just before it.
TEST_F(HandlersTest, FrameLengthOutsideTenToSixtyKeepsTheLastGoodOne) {
  struct Case {
    BYTE tenths;
    int expected;
  };
  const std::vector<Case> cases = {{3, 30}, {0, 30}, {7, 30}, {1, 10}, {255, 10}, {6, 60}, {2, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.tenths));
    std::vector<BYTE> payload(19, 0);
    payload[16] = c.tenths;  // byte 28 of the frame
    Feed(Frame(KEYSET_CLASS_NORMAL, 71, payload));
    EXPECT_EQ(dialog_->GetFrameMs(), c.expected);
  }
}

// The null audio setting lets the player open without sound hardware. The tones that have a file
// are 1, 3 and 16 to 29, so the loop to 31 also tries the silent ones on either side of that
// range.
TEST_F(HandlersTest, EveryToneAndTheRingPlayAFileOfTheInstallFolder) {
  setenv("SOFTPHONE_AUDIO", "null", 1);
  char saved[255];
  std::strcpy(saved, g_szInstallDir);
  ASSERT_TRUE(keyset_test::UseOwnInstallFolder(root_.path()));  // the build's sounds
  for (int country : {0, 2}) {
    dialog_->m_nCountryLang = country;
    for (int tone = 1; tone <= 31; ++tone) {
      SCOPED_TRACE(testing::Message() << "country " << country << " tone " << tone);
      const bool has_file = tone == 1 || tone == 3 || (tone >= 16 && tone <= 29);
      Feed(Frame(KEYSET_CLASS_NORMAL, 20, {0, static_cast<BYTE>(tone)}));
      EXPECT_EQ(dialog_->m_wavePlayer.IsOpen(), has_file);
      // The same tone again goes on playing where it is.
      const HWAVEOUT device = dialog_->m_wavePlayer.Device();
      Feed(Frame(KEYSET_CLASS_NORMAL, 20, {0, static_cast<BYTE>(tone)}));
      EXPECT_EQ(dialog_->m_wavePlayer.Device(), device);
      Feed(Frame(KEYSET_CLASS_NORMAL, 20, {0, 0}));
      EXPECT_FALSE(dialog_->m_wavePlayer.IsOpen());
    }
  }
  // The ring file comes from the local option record, not from the frame, and is stored there as a
  // full path with backslashes. The silent option is cleared next, so that it cannot keep the
  // player shut.
  const std::string ring = std::string(g_szInstallDir) + "\\ring\\ring_Normal.wav";
  SetRecordText(dialog_->m_tagLocalOption.bytes, local_option::kRingFile, local_option::kRingFileSize,
                CString(platform::AnsiToWide(ring).c_str()));
  dialog_->m_tagLocalOption.bytes[local_option::kSilent] = 0;
  Feed(Frame(KEYSET_CLASS_NORMAL, 24, {0, 1}));
  EXPECT_TRUE(dialog_->m_wavePlayer.IsOpen());
  Feed(Frame(KEYSET_CLASS_NORMAL, 24, {0, 10}));  // ring id 0 stops it
  EXPECT_FALSE(dialog_->m_wavePlayer.IsOpen());
  std::strcpy(g_szInstallDir, saved);
}

// Ids 22 and 23 carry their count in the second payload byte. The recording folder has to be set
// before the one-shot device opens, because a device already open would not pick it up.
TEST_F(HandlersTest, BellAndBeepCountsPlayThatManyTimes) {
  setenv("SOFTPHONE_AUDIO", "null", 1);
  const std::string recorded = std::string(root_.path()) + "/recorded";
  ASSERT_EQ(mkdir(recorded.c_str(), 0755), 0);
  setenv("SOFTPHONE_AUDIO_RECORD_DIR", recorded.c_str(), 1);
  char saved[255];
  std::strcpy(saved, g_szInstallDir);
  ASSERT_TRUE(keyset_test::UseOwnInstallFolder(root_.path()));
  // Sounds handed to the one-shot device, which stays open from sound to sound: an
  // earlier test's device is closed, so that the next one records.
  sndPlaySound(nullptr, 0);
  // The counter runs on across sounds, so each check compares it with the value taken at the start
  // of the round. It is read straight after Feed, which means the sounds are started before
  // ParsePacket returns.
  const auto played = [] { return platform::audio::OneShotSoundsStarted(); };
  for (BYTE id : {22, 23}) {
    SCOPED_TRACE(int(id));
    const uint64_t before = played();
    Feed(Frame(KEYSET_CLASS_NORMAL, id, {0, 0}));  // a count of 0 plays nothing
    EXPECT_EQ(played(), before);
    Feed(Frame(KEYSET_CLASS_NORMAL, id, {0, 1}));  // one plays once, with no repeats
    EXPECT_EQ(played(), before + 1);
  }
  EXPECT_FALSE(std::filesystem::is_empty(recorded)) << "the device recorded nothing";
  // Closes the device that records into this test's folder, so that later tests do not go on using
  // it.
  sndPlaySound(nullptr, 0);
  unsetenv("SOFTPHONE_AUDIO_RECORD_DIR");
  std::strcpy(g_szInstallDir, saved);
}

// The flag goes from 1 to 0 on the same dialog, so the second round proves that a name already on
// the screen is taken away. The field is 11 bytes, and the padding space is not shown.
TEST_F(HandlersTest, StationNameOnTheIdleScreenFollowsPhoneDataBaseByteFive) {
  dialog_->m_nLinkState = LINK_LOGGED_IN;
  for (BYTE show : {1, 0}) {
    std::vector<BYTE> db(kPhoneDbSize, 0);
    db[phone_db::kShowName] = show;
    std::memcpy(db.data() + phone_db::kName, "FRONT DESK ", 11);
    Feed(Frame(KEYSET_CLASS_LARGE, 9, db));
    EXPECT_EQ(face_.Line(2), show ? u"FRONT DESK" : u"");
  }
}

// The function returns true when the texts differ. "1001" against "10012" covers a text that is
// only the beginning of the other, which a comparison over the shorter length would call equal.
TEST_F(HandlersTest, TextsCompareUnitByUnitAndDisplayLinesPassThrough) {
  EXPECT_FALSE(CStringNotEqual(CString(u"1001"), CString(u"1001")));
  EXPECT_TRUE(CStringNotEqual(CString(u"1001"), CString(u"10012")));
  EXPECT_TRUE(CStringNotEqual(CString(u""), CString(u"a")));
  EXPECT_TRUE(CStringNotEqual(CString(u"abc"), CString(u"abd")));
  dialog_->SetLcdLines(CString(u"ONE"), CString(u"TWO"), CString(u"NAME"), 1);
  EXPECT_EQ(face_.Line(1), u"ONE");
  EXPECT_EQ(std::u16string(dialog_->m_strShownName.GetString()), u"NAME");
}

TEST_F(HandlersTest, ConferenceEndReturnsToIdleWithTheRingVolumeOnTheSlider) {
  dialog_->m_tagLocalOption.bytes[local_option::kRingVolume] = 77;
  dialog_->m_nCallState = CALL_STATE_CONNECT;
  dialog_->m_bConference = 1;
  Feed(Frame(KEYSET_CLASS_LARGE, 23, {}));
  EXPECT_EQ(dialog_->m_nCallState, CALL_STATE_IDLE);
  EXPECT_EQ(dialog_->m_bConference, 0);
  EXPECT_EQ(dialog_->Slider(kSpeakerSliderId).GetPos(), 77);
}

// 13 gives 3 and 20 gives 0. The nonzero id comes first, so the 0 has to come from the second
// frame.
TEST_F(HandlersTest, RingIdIsTakenModuloTen) {
  Feed(Frame(KEYSET_CLASS_NORMAL, 24, {0, 13}));
  EXPECT_EQ(dialog_->m_nRingId, 3);
  Feed(Frame(KEYSET_CLASS_NORMAL, 24, {0, 20}));
  EXPECT_EQ(dialog_->m_nRingId, 0);
}

// The same frame is sent twice, and only the phone data base flag differs. Starting from 7 makes
// the write of 0 visible.
TEST_F(HandlersTest, DurationIsHonouredOnlyWhenThePhoneDataBaseAsks) {
  dialog_->m_nCallDuration = 7;
  Feed(Frame(KEYSET_CLASS_NORMAL, 16, {0, 0}));
  EXPECT_EQ(dialog_->m_nCallDuration, 7);
  dialog_->m_tagPhoneDB[phone_db::kDurationDisplay] = 1;
  Feed(Frame(KEYSET_CLASS_NORMAL, 16, {0, 0}));
  EXPECT_EQ(dialog_->m_nCallDuration, 0);
}

// The record is filled at its named offsets: the station as packed decimal in four bytes, the name
// padded to 11. Icon 12 is expected to stay off, so the mode values choose among the icons and do
// not simply light them all.
TEST_F(HandlersTest, PhoneDataBaseSetsIndicatorsStationAndName) {
  std::vector<BYTE> db(kPhoneDbSize, 0);
  db[phone_db::kForwardMode] = 1;
  db[phone_db::kLock] = 2;
  db[phone_db::kAnswerMode] = 1;
  db[phone_db::kShowName] = 1;
  StringToBcd("2002", db.data() + phone_db::kStation, 4);
  const std::string name = "DESK 2002  ";
  std::memcpy(db.data() + phone_db::kName, name.data(), 11);
  dialog_->m_nLinkState = LINK_LOGGED_IN;
  Feed(Frame(KEYSET_CLASS_LARGE, 9, db));
  EXPECT_TRUE(face_.Icon(10));
  EXPECT_TRUE(face_.Icon(11));
  EXPECT_FALSE(face_.Icon(12));
  EXPECT_TRUE(face_.Icon(14));
  EXPECT_STREQ(dialog_->m_szSystemStation, "2002");
  EXPECT_EQ(std::u16string(dialog_->m_strName.GetString()), u"DESK 2002");
}

// Bytes 0 to 125 are key lamps and byte 126 is the message lamp. Lamp 2 is preset to 1, so that
// the unknown state 9 can be seen to leave it unchanged.
TEST_F(HandlersTest, LampsAndMessageLamp) {
  std::vector<BYTE> payload(127, 0);
  payload[0] = 1;
  payload[1] = 7;
  payload[2] = 9;  // unknown state: the lamp keeps its state
  payload[126] = 5;
  dialog_->m_byLamps[2] = 1;
  // The handset's notification LED (the P2080 has one): blinking, then off.
  const int saved_model = g_nHandsetModel;
  g_nHandsetModel = kHandsetModelP2080;
  Feed(Frame(KEYSET_CLASS_LARGE, 30, payload));
  EXPECT_EQ(dialog_->m_byLamps[0], 1);
  EXPECT_EQ(dialog_->m_byLamps[1], 7);
  EXPECT_EQ(dialog_->m_byLamps[2], 1);
  EXPECT_EQ(platform::devices::LedSettings(1).OffOnBlink, 2);
  payload[126] = 15;
  Feed(Frame(KEYSET_CLASS_LARGE, 30, payload));
  EXPECT_EQ(platform::devices::LedSettings(1).OffOnBlink, 0);
  g_nHandsetModel = saved_model;
}

// The two length bytes claim far more than the four letters that follow, so the copy has to stop
// at the end of the frame. The ticker adds one space after the text.
TEST_F(HandlersTest, SpotNewsLengthIsBoundedByWhatArrived) {
  std::vector<BYTE> payload = {0x7F, 0xFF};
  for (BYTE b : Text("NEWS")) payload.push_back(b);
  Feed(Frame(KEYSET_CLASS_LARGE, 31, payload));
  EXPECT_EQ(face_.Ticker(), u"NEWS ");
}

// These frames have no payload at all, yet none may be logged as short: an unknown id or class has
// to be turned away before any length is checked.
TEST_F(HandlersTest, IdsAboveTheTablesAreIgnored) {
  keyset_test::DebugLogHost log;
  ASSERT_TRUE(log.ok());
  Feed(Frame(KEYSET_CLASS_NORMAL, 72, {}));
  Feed(Frame(KEYSET_CLASS_LARGE, 64, {}));
  Feed(Frame(KEYSET_CLASS_WIDE, 1, {}));
  EXPECT_EQ(log.Count("Short frame dropped"), 0);
}

// Every message truncated at every length below its layout: dropped or read only
// as far as it arrived (AddressSanitizer checks the reads of exact-size buffers).
TEST_F(HandlersTest, TruncatedFramesAreNeverReadPastTheirEnd) {
  keyset_test::DebugLogHost log;
  ASSERT_TRUE(log.ok());
  for (BYTE message_class : {KEYSET_CLASS_NORMAL, KEYSET_CLASS_LARGE}) {
    for (int id = 0; id <= 72; ++id) {
      // Lengths go up by one from the bare header to 40, where fixed fields end close together,
      // then in steps of 37 up to 299, which keeps the run short.
      for (int length = KEYSET_HEADER_SIZE; length <= 320; length += (length < 40 ? 1 : 37)) {
        std::vector<BYTE> payload(static_cast<size_t>(length - KEYSET_HEADER_SIZE), 0x31);
        if (!payload.empty()) payload[0] = 1;
        const std::vector<BYTE> frame = Frame(message_class, static_cast<BYTE>(id), payload);
        std::unique_ptr<BYTE[]> exact(new BYTE[frame.size()]);
        std::memcpy(exact.get(), frame.data(), frame.size());
        dialog_->ParsePacket(exact.get(), static_cast<int>(frame.size()));
        ASSERT_LE(dialog_->m_nLcdCursor, kLcdLineUsed);
      }
    }
  }
  // Guards against an empty pass: some of these frames must have reached a length check and been
  // dropped there.
  EXPECT_GT(log.Count("Short frame dropped"), 0);
}

}  // namespace
