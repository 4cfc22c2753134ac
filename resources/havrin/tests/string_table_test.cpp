// The string table: every id, every text exactly as the program shows it (line
// feeds, double and trailing blanks, symbols and format directives), handed out
// as UTF-16.
#include <optional>
#include <set>
#include <string>

#include "platform/base/utf.h"
#include "resources/havrin/resource_ids.h"
#include "resources/havrin/tests/havrin_fixture.h"

namespace havrin {
namespace {

using testing::HavrinTest;

// Keeps a written-out copy of the interface's texts and compares the module's string table with it
// from two sides. One test walks the module's table and compares the set of ids; another goes
// through the list and fetches each text by id. Each covers what the other misses: fetching by id
// cannot notice an extra entry, and the id set says nothing about wording. A new or reworded
// string therefore needs its line in the list, and a new one also raises the expected total. The
// remaining tests deal with unusual characters, the stored UTF-8 and the copying done by
// LoadStringW.
struct ExpectedString {
  WORD id;
  // Points at a string literal, so nothing owns or frees it, and the text ends at its first zero
  // unit.
  const char16_t* text;
};

// Every string but 9 (a notice worded for this library; checked on its own).
const ExpectedString kExpected[] = {
    {5, u"회의목록"},
    {6, u"발신"},
    {7, u"삭제"},
    {8, u"끊기"},
    {101, u"Screen 정보(&A)..."},
    {103, u"Windows 소켓 초기화에 실패하였습니다."},
    {104, u"일반"},
    {105, u"전화기"},
    {106, u"시스템"},
    {107, u"부재 메시지 설정"},
    {108, u"Voice 설정"},
    {109, u"비밀번호는\n4자여야 합니다."},
    {110, u"새 비밀번호가\n일치하지 않습니다."},
    {111, u"기존 비밀번호가\n일치 하지 않습니다."},
    {112, u"서버 IP : %d.%d.%d.%d, ID : [%s] 재시도 : %d 회"},
    {114, u"QX Softphone"},
    {115, u"전체"},
    {116, u"번호를 눌러주세요."},
    {117, u"종료"},
    {125, u"설정"},
    {126, u"해제"},
    {128, u"잠금해제"},
    {129, u"비밀번호가\n틀렸습니다."},
    {131, u"DB에 연결할 수 없습니다."},
    {132, u"데이터 입력에 실패했습니다."},
    {133, u"데이터 삭제에 실패했습니다."},
    {134, u"데이터 수정에 실패했습니다."},
    {135, u"메시지"},
    {136, u"받은메시지"},
    {137, u"보낸메시지"},
    {138, u"문장보관함"},
    {139, u"통화내역"},
    {140, u"수신내역"},
    {141, u"송신내역"},
    {142, u"폴더"},
    {143, u"전체수"},
    {144, u"ID"},
    {145, u"받은날짜"},
    {146, u"보낸사람"},
    {147, u"친구"},
    {148, u"내용"},
    {149, u"보낸날짜"},
    {150, u"받은사람"},
    {151, u"연결시각"},
    {152, u"통화시간"},
    {153, u"전화번호"},
    {154, u"이름은 반드시 기입하셔야 합니다."},
    {155, u"등록일자"},
    {156, u"이름"},
    {157, u"그룹명"},
    {158, u"휴대폰"},
    {159, u"집전화"},
    {160, u"사무실"},
    {161, u"기타전화"},
    {162, u"이메일"},
    {163, u"팩스"},
    {164, u"메모"},
    {165, u"MOBILEID"},
    {166, u"OFFICEID"},
    {167, u"HOMEID"},
    {168, u"ETCID"},
    {169, u"데이터 요청에\n실패했습니다."},
    {170, u"개 항목"},
    {171, u"개 항목"},
    {172, u"정말 삭제하시겠습니까?"},
    {173, u"메시지 보내기"},
    {174, u"새 메시지 저장하기"},
    {175, u"메시지 삭제하기"},
    {176, u"메시지 설정"},
    {177, u"전화걸기"},
    {178, u"추가"},
    {179, u"삭제"},
    {180, u"수정"},
    {181, u"전체보기"},
    {182, u"도움말"},
    {183, u"환경 설정을 해주십시오."},
    {184, u"중역 / 비서 메시지"},
    {185, u"일,월,화,수,목,금,토"},
    {186, u"오전,오후"},
    {187, u"비밀번호변경"},
    {188, u"비밀번호입력"},
    {189, u"알람설정"},
    {190, u"오디오 설정"},
    {191, u"착신전환"},
    {192, u"Softphone 설정창"},
    {193, u"Softphone 확인창"},
    {194, u"Softphone 알림창"},
    {195, u"스킨 설정"},
    {196, u"상태 정보"},
    {197, u"사생활 보호 기능"},
    {198, u"전화기 초기화"},
    {199, u"모닝콜설정"},
    {200, u"AOM"},
    {201, u"Corvane News"},
    {202, u"전화번호 선택"},
    {203, u"통화 메모"},
    {205, u"사생활 보호 기능을 설정할까요?"},
    {206, u"사생활 보호 기능이\n설정 되었습니다."},
    {207, u"비밀번호가\n일치하지 않습니다."},
    {208, u"전화기를\n초기화 합니다."},
    {209, u"초기화 되었습니다."},
    {210, u"비밀번호가\n일치하지 않습니다."},
    {211, u"웨이브 파일(*.wav)|*.wav|모든 파일(*.*)|*.*|"},
    {236, u"▶"},
    {237, u"■"},
    {238, u"모닝콜!!!"},
    {239, u"알람!!!"},
    {240, u"안녕하세요? 좋은아침 입니다."},
    {241, u"지정된 알람 시간이 되었습니다."},
    {242, u"쪽지!!!"},
    {243, u"전화번호부"},
    {244, u"메시지 이력"},
    {245, u"최근통화이력"},
    {246, u"분"},
    {247, u"초"},
    {248, u"◀이전"},
    {249, u"닫기"},
    {250, u"뉴스"},
    {251, u"뉴스 보기"},
    {252, u"그룹추가/삭제"},
    {253, u"전화번호부 수정/추가"},
    {254, u"메시지 불러오기"},
    {255, u"메시지 저장하기"},
    {256, u"메시지 보내기"},
    {257, u"찾기"},
    {258, u"회신"},
    {259, u"모두 삭제"},
    {260, u"모두 삭제하시겠습니까?"},
    {261, u"부재메시지는 16번 ~ 20번만 수정 가능합니다."},
    {262, u"주소록에 있는 데이터를 모두 내보냈습니다."},
    {263, u"MS OUTLOOK에 있는 주소를 모두 가져왔습니다."},
    {264, u"주소록 가져오기"},
    {265, u"주소록 내보내기"},
    {266, u"사운드 디바이스 설정"},
    {267, u"사운드 디바이스를 설정합니다.\n\n녹음장치와 재생장치를 선택해 주십시오."},
    {268, u"마이크 볼륨 설정"},
    {269, u"마이크 볼륨을 설정합니다."},
    {270, u"스피커 볼륨 설정"},
    {271, u"스피커 볼륨을 설정합니다."},
    {272, u"오프훅 볼륨 설정"},
    {273, u"오프훅 볼륨을 설정합니다."},
    {274, u"벨소리 볼륨 설정"},
    {275, u"벨소리 볼륨을 설정합니다."},
    {276, u"방송 볼륨 설정"},
    {277, u"방송 볼륨을 설정합니다."},
    {279, u"최근 통화 기록"},
    {280, u"이름"},
    {281, u"전화번호"},
    {282, u"발신자 정보"},
    {283, u"회의목록"},
    {284, u"통화거부"},
    {285, u"잠금상태"},
    {286, u"발신잠금"},
    {287, u"모두잠금"},
    {288, u"착신전환"},
    {289, u"부재 메시지"},
    {290, u"사생활 보호기능 비밀번호입력"},
    {291, u"전화기 초기화 비밀번호입력"},
    {292, u"언어 설정"},
    {293, u"임시 타이틀"},
    {294, u"임시 타이틀"},
    {295, u"1.0.0.0(04.03.15)"},
    {299, u"알림"},
    {300, u"리스트에서 벨소리를\n선택해 주세요."},
    {301, u"발신"},
    {302, u"삭제"},
    {303, u"끊기"},
    {304, u"회의를 종료하시겠습니까?"},
    {305, u"통화시간"},
    {306, u"일시"},
    {307, u"항목을 선택해 주세요"},
    {308, u"새 메시지"},
    {309, u"개"},
    {310, u"오류!"},
    {311, u"데이터가 없습니다."},
    {312, u"전화번호 오류!"},
    {313, u"전화번호를 입력하세요"},
    {314, u"오류!"},
    {315, u"전화걸기규칙"},
    {316, u"Softphone  언어설정을  완료하려면 Softphone 을 다시 시작하여야 합니다."},
    {317, u"Softphone을 종료하시겠습니까?"},
    {318, u"재전송"},
    {319, u"문장작성"},
    {320,
     u"Softphone 로그인을 완료하려면 Softphone 을 다시 시작하여야 합니다.\nSoftphone 을 "
     u"종료합니다."},
    {321, u"수정되었습니다."},
    {322, u"수신"},
    {323, u"전송 완료하였습니다."},
    {324, u"시스템 연결중...."},
    {325,
     u"Corvane Softphone 설치 후 처음 실행입니다.\n\n'확인' 버튼을 클릭하시면 [로그인설정]창으로 "
     u"바로 이동합니다."},
    {326, u"시스템 오류 메시지"},
    {328, u"데이타 수신중..."},
    {329, u"QX Softphone 무선랜 경고"},
    {330, u"QX Softphone 전화 수신 알림"},
    {331, u"QX Softphone 배터리 경고"},
    {332, u"부재중 통화"},
    {333, u"통화"},
    {334,
     u"비밀번호 변경을 적용하기 위해서는 반드시 Softphone 설정 창의 [확인] 버튼을 클릭하시기 "
     u"바랍니다."},
    {335, u"저장되었습니다. "},
    {336, u"Softphone 열기"},
    {337, u"끝내기"},
    {338, u"지원하지 않는\n단말기입니다."},
    {339, u"진동 설정"},
    {340, u"진동 해제"},
    {341, u"전화 수신중"},
    {342, u"통화"},
    {343, u"종료"},
    {344, u"보류"},
    {345, u"음소거"},
    {346, u"취소"},
    {347, u"전환"},
};

TEST_F(HavrinTest, StringTableHasExactlyTheIdsOfTheInterface) {
  std::set<WORD> ids;
  for (const platform::StringEntry& entry : table_->strings) {
    // insert reports false in second when the id is already there. Without this check the set
    // would swallow a duplicate and the comparison below would still succeed.
    EXPECT_TRUE(ids.insert(entry.id).second) << "id twice: " << entry.id;
  }
  // Starts with 9 because kExpected leaves that string out.
  std::set<WORD> expected = {9};
  for (const ExpectedString& e : kExpected) expected.insert(e.id);
  // Guards the list itself: its 210 ids and the 9 make 211. An id typed twice in kExpected would
  // shrink the set and fail here, before the module is blamed for it.
  EXPECT_EQ(expected.size(), 211u);
  // Fails for an id missing from the module as well as for one it has in excess.
  EXPECT_EQ(ids, expected);
}

TEST_F(HavrinTest, EveryTextIsExactlyTheProgramsText) {
  for (const ExpectedString& e : kExpected) {
    std::optional<std::u16string> text = platform::LoadResourceString(module_, e.id);
    // Ends the whole test at the first missing id, since the next line dereferences the optional;
    // the entries after it are then not compared.
    ASSERT_TRUE(text.has_value()) << e.id;
    // Compares whole strings without trimming or normalising, so one blank dropped from the double
    // blanks in 316 is a failure.
    EXPECT_EQ(*text, std::u16string(e.text)) << e.id;
  }
}

TEST_F(HavrinTest, AwkwardTextsKeepTheirLineFeedsBlanksAndSymbols) {
  // A missing id turns into "?", which none of the checks below accepts, so it shows up as an
  // ordinary mismatch and no empty optional is dereferenced.
  auto text = [this](UINT id) { return platform::LoadResourceString(module_, id).value_or(u"?"); };
  // Real line feeds, single and double.
  EXPECT_EQ(text(IDS_PASSWORD_LENGTH), u"비밀번호는\n4자여야 합니다.");
  // Looks only at the characters around the break, so a failure here points to the line feeds and
  // not to some other part of a long text.
  EXPECT_NE(text(IDS_SOUND_DEVICE_HELP).find(u"설정합니다.\n\n녹음장치"), std::u16string::npos);
  EXPECT_NE(text(IDS_FIRST_RUN).find(u"\n\n'확인' 버튼"), std::u16string::npos);
  // Double blanks inside, a trailing blank at the end.
  EXPECT_NE(text(IDS_LANGUAGE_RESTART).find(u"Softphone  언어설정을  완료하려면"),
            std::u16string::npos);
  EXPECT_EQ(text(IDS_SAVED), u"저장되었습니다. ");
  // Format directives stay for the caller's formatter.
  EXPECT_EQ(text(IDS_LOGIN_STATUS), u"서버 IP : %d.%d.%d.%d, ID : [%s] 재시도 : %d 회");
  // Symbols outside the Korean block, and the lists split on "," and "|".
  EXPECT_EQ(text(IDS_PLAY_MARK), u"\u25B6");
  // kExpected holds these symbols as typed characters; the escapes here fix the code points
  // themselves, whatever encoding the source file is read in.
  EXPECT_EQ(text(IDS_STOP_MARK), u"\u25A0");
  EXPECT_EQ(text(IDS_PREVIOUS), u"\u25C0이전");
  // Splitting on "," gives seven names with Sunday first, so a reordered list would shift each day
  // taken by its index.
  EXPECT_EQ(text(IDS_WEEKDAYS), u"일,월,화,수,목,금,토");
  // Two pairs of label and pattern, four fields in all, each closed by "|". The last bar belongs
  // to the text and must not be trimmed as a leftover.
  EXPECT_EQ(text(IDS_WAVE_FILTER), u"웨이브 파일(*.wav)|*.wav|모든 파일(*.*)|*.*|");
  // The main window's title that other programs look for.
  EXPECT_EQ(text(IDS_APP_TITLE), u"QX Softphone");
}

TEST_F(HavrinTest, RestartNoticeIsTwoKoreanLinesNamingTheSystemParameters) {
  // This notice is checked by fragments, so its wording may change as long as AFD, a line feed and
  // the words for restarting stay in it. The number of lines is not counted: a single line feed is
  // enough.
  std::u16string text = platform::LoadResourceString(module_, IDS_AFD_RESTART).value_or(u"");
  EXPECT_NE(text.find(u"AFD"), std::u16string::npos);
  EXPECT_NE(text.find(u'\n'), std::u16string::npos);
  EXPECT_NE(text.find(u"다시 시작"), std::u16string::npos);
}

TEST_F(HavrinTest, EveryTextIsValidUtf8AndNotEmpty) {
  // Walks the raw table and not kExpected, so string 9 is covered here too.
  for (const platform::StringEntry& entry : table_->strings) {
    std::string_view utf8(entry.text);
    bool invalid = false;
    // With no output buffer and a capacity of 0, only the returned count and the flag are used.
    // The count has to be the length the text needs, not the number of units written, or the check
    // for more than 0 would fail for each entry.
    size_t units = platform::DecodeUtf8(utf8.data(), utf8.size(), nullptr, 0, &invalid);
    EXPECT_FALSE(invalid) << entry.id;
    EXPECT_GT(units, 0u) << entry.id;
  }
}

TEST_F(HavrinTest, LoadStringCopiesIntoTheCallersBuffer) {
  WCHAR buffer[64];
  // The result counts UTF-16 units without the terminator: 5 for "Voice", 1 for the blank and 2
  // for the syllables make 8.
  EXPECT_EQ(LoadStringW(module_, IDS_TAB_VOICE, buffer, 64), 8);
  // The buffer was never initialised, so reading it as a string also depends on LoadStringW having
  // written the terminator.
  EXPECT_EQ(std::u16string(buffer), u"Voice 설정");
  EXPECT_EQ(LoadStringW(module_, 4, buffer, 64), 0);  // ids not listed do not exist
  // 113 is a gap between two listed ids, 112 and 114, while 4 lies below the first one, 5; both
  // kinds of absence must give 0.
  EXPECT_EQ(LoadStringW(module_, 113, buffer, 64), 0);
}

}  // namespace
}  // namespace havrin
