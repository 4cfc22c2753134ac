// The picture transfer over real loopback TCP: a peer written here answers a
// fetch with a header and bytes, honestly, hostile or cut short.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "ketrel/agent/kavune_image.h"
#include "ketrel/agent/tests/transport_test_support.h"
#include "ketrel/support/util.h"
#include "platform/base/files.h"
#include "platform/net/winsock.h"
#include "platform/testing/temp_device_root.h"

namespace {

using kavune::FetchPeerImage;
using kavune::IsSafeFileName;
using kavune::IsSameFileTime;
using ketrel_test::OwnLoopback;
using ketrel_test::OwnLoopbackWide;

// One exchange of a picture peer: accepts one connection, reads the request
// until the fetcher shuts its sending side, answers `answer`, closes.
class PicturePeer {
 public:
  // The listener is opened before the thread starts, so port() is already set and a connection can
  // be made before Serve reaches its accept.
  explicit PicturePeer(std::string answer) : answer_(std::move(answer)) {
    listener_ = ketrel_test::TcpListener(port_);
    thread_ = std::thread([this] { Serve(); });
  }
  // The join comes first because Serve still uses listener_ while it waits in accept. It also
  // means that a test has to connect once to every peer it creates, or the destructor waits on.
  ~PicturePeer() {
    thread_.join();
    closesocket(listener_);
  }
  int port() const { return port_; }
  // The request that arrived; valid after the fetch returned.
  std::string request() {
    // Serve appends to request_ on its own thread without a lock. Joining that thread first is
    // what makes the read below see the whole text.
    thread_.join();
    // A joined std::thread cannot be joined again, so an empty thread takes its place and leaves
    // the destructor something to join.
    thread_ = std::thread([] {});
    return request_;
  }

 private:
  void Serve() {
    SOCKET s = accept(listener_, nullptr, nullptr);
    if (s == INVALID_SOCKET) return;
    char buffer[512];
    for (;;) {
      // recv gives 0 once the fetcher has shut its sending side, so the answer starts after the
      // complete request has been read.
      int n = recv(s, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      request_.append(buffer, static_cast<size_t>(n));
    }
    size_t sent = 0;
    // send may take fewer bytes than offered, so the loop goes on from the count already sent. An
    // empty answer skips the loop, and the fetcher then sees a close without any data.
    while (sent < answer_.size()) {
      int n = send(s, answer_.data() + sent, static_cast<int>(answer_.size() - sent), 0);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    closesocket(s);
  }

  std::string answer_;
  std::string request_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread thread_;
};

std::string ReadHostFile(const WCHAR* path) {
  std::ifstream in(platform::HostPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening truncates an existing file, and the stream closes on return, so the bytes are on disk
// before the next fetch starts.
void WriteHostFile(const WCHAR* path, const std::string& bytes) {
  std::ofstream out(platform::HostPath(path), std::ios::binary);
  out << bytes;
}

// Two lines go ahead of the picture: the name, then size, low and high time word.
// Header("face.png", 100, 1, 1) gives "face.png", a newline, "100 1 1" and a newline.
std::string Header(const std::string& name, long size, DWORD low, DWORD high) {
  return name + "\n" + std::to_string(size) + " " + std::to_string(low) + " " +
         std::to_string(high) + "\n";
}

const CString kRequest(u"KAVUNE sip:peer@" + OwnLoopbackWide() +
                       u"?cmd=GIMG SIP/2.0\r\nContent-Length: 0\r\n\r\n");

TEST(KavuneImageTest, SameFileTimeAllowsTenSecondsWithinOneHighWord) {
  struct Row {
    DWORD low_a, high_a, low_b, high_b;
    bool same;
  };
  // FILETIME counts units of 100 ns, so 10000000 of them make one second. 500000000 is 50 s and
  // 390000000 is 39 s, which is one second too far apart in either direction. Words of 9999999 and
  // 0 both fall into second 0.
  const Row rows[] = {
      {500000000, 7, 500000000, 7, true},
      {500000000, 7, 400000000, 7, true},    // 10 s older
      {500000000, 7, 390000000, 7, false},   // 11 s older
      {390000000, 7, 500000000, 7, false},   // 11 s newer
      {500000000, 7, 500000000, 8, false},   // other high word
      {9999999, 7, 0, 7, true},              // within one whole second
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.low_b);
    EXPECT_EQ(IsSameFileTime(FILETIME{row.low_a, row.high_a}, FILETIME{row.low_b, row.high_b}),
              row.same);
  }
}

TEST(KavuneImageTest, OnlyBareFileNamesAreSafe) {
  struct Row {
    const WCHAR* name;
    bool safe;
  };
  // Device names are refused in any letter case and with an extension behind them, as in
  // "nul.png", "Com1.jpg" or "con.txt.bak", and even with a blank before the dot. A name that
  // merely begins like one passes: "console.txt" and "COM10". Separators, a drive colon, control
  // characters, dot names, empty and null are refused too.
  const Row rows[] = {
      {u"avatar.png", true},      {u"my photo.jpg", true},  {u"console.txt", true}, {u"con.txt.bak", false},
      {u"COM10", true},           {u"", false},             {u".", false},
      {u"..", false},             {u"..\\evil.dll", false}, {u"../evil", false},
      {u"\\Windows\\x.wav", false}, {u"/etc/passwd", false},  {u"C:x.png", false},
      {u"a\tb", false},           {u"CON", false},          {u"nul.png", false},
      {u"Com1.jpg", false},       {u"lpt9", false},         {u"aux .txt", false},
      {nullptr, false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(IsSafeFileName(rows[i].name), rows[i].safe);
  }
  // Every character here is allowed, so the refusal can come from the length alone.
  std::u16string long_name(300, u'a');
  EXPECT_FALSE(IsSafeFileName(long_name.c_str()));
}

class KavuneFetchTest : public ::testing::Test {
 protected:
  platform::testing::TempDeviceRoot root_;
};

TEST_F(KavuneFetchTest, FetchWritesThePictureWithItsTimeThenSkipsACurrentCopy) {
  const std::string bytes(10000, 'p');  // more than two receive chunks
  // The low word lies above 2147483647, so it survives the text header only if it is read as an
  // unsigned 32-bit number.
  const DWORD low = 3000000000u, high = 30000000u;
  {
    PicturePeer peer(Header("face.png", 10000, low, high) + bytes);
    int size = 0;
    EXPECT_EQ(FetchPeerImage(OwnLoopbackWide(), peer.port(), kRequest, u"\\face.png", size),
              kavune::kFetchDone);
    EXPECT_EQ(size, 10000);
    EXPECT_EQ(peer.request(), "KAVUNE sip:peer@" + OwnLoopback() +
                                  "?cmd=GIMG SIP/2.0\r\nContent-Length: 0\r\n\r\n");
  }
  EXPECT_EQ(ReadHostFile(u"\\face.png"), bytes);
  FILETIME written = CUtil::FileMTime(u"\\face.png");
  EXPECT_TRUE(IsSameFileTime(written, FILETIME{low, high}));

  // Same size, announced 10 s later: current, nothing read or written.
  {
    // 100000000 units are 10 s, the largest difference that still counts as the same time. The
    // base is the time read back from the file. With a low word near 3000000000 the sum stays
    // below 4294967296, so the high word needs no carry.
    PicturePeer peer(Header("face.png", 10000, written.dwLowDateTime + 100000000u,
                            written.dwHighDateTime) +
                     std::string(10000, 'x'));
    int size = 0;
    EXPECT_EQ(FetchPeerImage(OwnLoopbackWide(), peer.port(), kRequest, u"\\face.png", size),
              kavune::kFetchSkipped);
  }
  // The second peer offered 'x' bytes of the same length, so an overwritten file would show here
  // although its size had not changed.
  EXPECT_EQ(ReadHostFile(u"\\face.png"), bytes);
}

TEST_F(KavuneFetchTest, HostileOrDamagedTransfersLeaveTheLocalFileAlone) {
  struct Row {
    const char* what;
    std::string answer;
    int result;
  };
  // The last two rows end as kFetchDone although no picture arrives: an empty answer and a size of
  // 0 are valid replies meaning that there is nothing to store. "cut short" announces 100 bytes
  // and delivers 40, so a partial picture must not replace the old one.
  const Row rows[] = {
      {"name climbing out", Header("..\\..\\Windows\\notify.wav", 4, 1, 1) + "evil",
       kavune::kFetchRefused},
      {"absolute name", Header("/tmp/x", 4, 1, 1) + "evil", kavune::kFetchRefused},
      {"device name", Header("CON", 4, 1, 1) + "evil", kavune::kFetchRefused},
      {"size above the bound", Header("big.png", kavune::kMaxImageBytes + 1, 1, 1) + "evil",
       kavune::kFetchRefused},
      {"cut short", Header("face.png", 100, 1, 1) + std::string(40, 'c'),
       kavune::kFetchRefused},
      {"name line without end", std::string(400, 'n'), kavune::kFetchRefused},
      {"no file", "", kavune::kFetchDone},
      {"size 0", Header("face.png", 0, 1, 1), kavune::kFetchDone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The file is written anew for each row so that no row depends on the one before. Its three
    // bytes equal none of the announced sizes, which keeps a row from passing as a current copy.
    WriteHostFile(u"\\face.png", "old");
    PicturePeer peer(row.answer);
    int size = -7;
    EXPECT_EQ(FetchPeerImage(OwnLoopbackWide(), peer.port(), kRequest, u"\\face.png", size),
              row.result);
    EXPECT_EQ(ReadHostFile(u"\\face.png"), "old");
  }
  EXPECT_EQ(ReadHostFile(u"\\Windows\\notify.wav"), "");
}

TEST_F(KavuneFetchTest, NoPeerIsNoConnection) {
  int port = 0;
  SOCKET listener = ketrel_test::TcpListener(port);
  // Closing the listener keeps the number in `port` but leaves nothing to accept there, so the
  // connect itself fails.
  closesocket(listener);  // nobody listens there now
  int size = 0;
  EXPECT_EQ(FetchPeerImage(OwnLoopbackWide(), port, kRequest, u"\\face.png", size),
            kavune::kFetchNoConnection);
}

}  // namespace
