// The simulated telephone system.
#include "tools/keyset_simulator/keyset_simulator.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace keyset_sim {
namespace {

// Plays the telephone system over two UDP sockets, one for signalling and one for media. Start
// binds them and starts a thread that decodes each datagram, updates the station data, records the
// frame and answers it. Answers go to the address that the latest phone start came from, and the
// download advances one item per acknowledgement. Other threads may send frames, change the
// station or wait for frames; mutex_ guards what they share and changed_ wakes the waiters. The
// send methods lock mutex_ themselves, so it must not be held when calling them.
int BindUdp(const std::string& address, uint16_t port, uint16_t* bound_port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The phone binds its ports on every address with reuse; the telephone system
  // shares the port numbers on its own address of this machine.
  int reuse = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
  // The kernel's receive time on each datagram tells the sender's delay from the
  // simulator thread's own wake-up.
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &reuse, sizeof(reuse));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    std::fprintf(stderr, "keyset-simulator: cannot bind %s:%u: %s\n", address.c_str(), port,
                 std::strerror(errno));
    close(fd);
    return -1;
  }
  socklen_t length = sizeof(local);
  // With port 0 the kernel picks a free port, so the number in use has to be read back from the
  // socket.
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  *bound_port = ntohs(local.sin_port);
  return fd;
}

// The field ends at its first zero byte or at its full size, and the blanks that pad it are
// removed: "201" padded to 16 characters gives "201".
std::string TrimmedField(const Frame& frame, size_t offset, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = frame.At(offset + i);
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

KeysetSimulator::KeysetSimulator(SimulatorOptions options) : options_(std::move(options)) {}

// A std::thread destroyed while still joinable ends the process, so the receiver is joined first.
KeysetSimulator::~KeysetSimulator() { Stop(); }

// Returns false when already running or when a socket cannot be opened. The kept station data is
// loaded before the thread starts, so the first download already carries it.
bool KeysetSimulator::Start() {
  if (receiver_.joinable()) return false;
  if (!options_.station_folder.empty()) {
    KeptStation kept;
    station_file_state_ = StationStore(options_.station_folder, options_.station.station).Load(&kept);
    // Any other state leaves the configured station as it is. The state is remembered because
    // KeepStation must not write over a damaged file.
    if (station_file_state_ == StationFileState::kLoaded) {
      std::lock_guard<std::mutex> lock(mutex_);
      options_.station.phone_db = kept.phone_db;
      for (size_t i = 0; i < kept.absence_texts.size(); ++i) {
        // The kept texts are the second half of the table: entry 0 goes to index 10, which is text
        // 11.
        options_.station.program_messages[10 + i] = kept.absence_texts[i];
      }
    }
  }
  signal_socket_ = BindUdp(options_.address, options_.signal_port, &signal_port_);
  media_socket_ = BindUdp(options_.address, options_.media_port, &media_port_);
  wake_fd_ = eventfd(0, EFD_CLOEXEC);
  if (signal_socket_ < 0 || media_socket_ < 0 || wake_fd_ < 0) {
    // Closes whichever descriptors did open; the thread does not exist yet, so there is nothing to
    // join.
    Stop();
    return false;
  }
  receiver_ = std::thread([this] { ReceiveLoop(); });
  return true;
}

// May be called repeatedly, since closed descriptors become -1. It must not run on the receive
// thread, which would then wait for itself.
void KeysetSimulator::Stop() {
  if (receiver_.joinable()) {
    // An eventfd takes writes of exactly eight bytes, and a value above zero makes it readable,
    // which ends the poll.
    uint64_t one = 1;
    if (write(wake_fd_, &one, sizeof(one)) < 0) {
      // The thread also ends when the sockets report an error.
    }
    // The descriptors are closed only after the thread has ended; otherwise it could poll a number
    // that has been closed or given to another file.
    receiver_.join();
  }
  for (int* fd : {&signal_socket_, &media_socket_, &wake_fd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void KeysetSimulator::ReceiveLoop() {
  uint8_t buffer[kMaxDatagram];
  for (;;) {
    pollfd fds[3] = {{signal_socket_, POLLIN, 0}, {media_socket_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake-up is looked at before the sockets, so datagrams still queued at Stop are not
    // processed.
    if (fds[2].revents != 0) return;
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      sockaddr_in from{};
      iovec vector{buffer, sizeof(buffer)};
      alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(timespec))];
      msghdr message{};
      message.msg_name = &from;
      message.msg_namelen = sizeof(from);
      message.msg_iov = &vector;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof(control);
      ssize_t size = recvmsg(fds[i].fd, &message, 0);
      // Skips failed reads and empty datagrams alike; neither counts as malformed.
      if (size <= 0) continue;
      const auto taken = std::chrono::steady_clock::now();
      auto wire_at = taken;
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SO_TIMESTAMPNS ||
            c->cmsg_len < CMSG_LEN(sizeof(timespec))) {
          continue;
        }
        timespec stamp{};
        std::memcpy(&stamp, CMSG_DATA(c), sizeof(stamp));
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // The kernel stamps in wall-clock time but wire_at is on the steady clock, so only the
        // datagram's age is carried over. Stamped at 5 s + 999,999,000 ns and read at 6 s + 1,000
        // ns, it is 1 s - 999,998,000 ns = 2,000 ns old.
        const auto ago = std::chrono::seconds(now.tv_sec - stamp.tv_sec) +
                         std::chrono::nanoseconds(now.tv_nsec - stamp.tv_nsec);
        // A negative age means that the wall clock was set back in between; wire_at then stays at
        // the read time.
        if (ago.count() >= 0) wire_at = taken - ago;
      }
      std::optional<Frame> frame = DecodeFrame(buffer, static_cast<size_t>(size));
      std::unique_lock<std::mutex> lock(mutex_);
      if (!frame) {
        ++malformed_;
        changed_.notify_all();
        continue;
      }
      // Comes after decoding, so malformed datagrams do not use up the count. A dropped frame
      // leaves no trace: it is not recorded, not answered and does not set the phone's address.
      if (drop_next_ > 0) {
        --drop_next_;
        continue;
      }
      ReceivedFrame received;
      received.frame = std::move(*frame);
      received.media_path = i == 1;
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
      received.from_address = text;
      received.from_port = ntohs(from.sin_port);
      received.at = taken;
      received.wire_at = wire_at;
      if (received.frame.message_class == kClassWide && received.frame.id == kWidePhoneStart &&
          !received.media_path) {
        // Only a phone start on the signalling socket sets the address for answers; frames from
        // elsewhere do not redirect them.
        phone_ = from;
        phone_known_ = true;
      }
      // What the frame changes in the station is in place before anyone can see
      // the frame arrive: a caller that waited for it reads the new station.
      KeepStationData(received.frame);
      received_.push_back(received);
      lock.unlock();
      // Handle and the send methods lock mutex_ themselves, so it has to be released here or this
      // thread would block on itself.
      Handle(received);
      // Waiters see the frame once its answers are on their way.
      lock.lock();
      // Only this thread adds frames, so the count still ends at the frame just handled.
      // WaitForFrame looks no further than handled_, while Received may already show a frame whose
      // answers are still being sent.
      handled_ = received_.size();
      changed_.notify_all();
    }
  }
}

void KeysetSimulator::Handle(const ReceivedFrame& received) {
  const Frame& frame = received.frame;
  if (frame.message_class != kClassWide) return;
  StationConfig station;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The frame has been recorded by now, so a silent system still shows what the phone sent.
    if (silent_) return;
    // Works on a copy, so a SetStation during the answer cannot mix two stations in one frame.
    station = options_.station;
  }
  switch (frame.id) {
    case kWidePhoneStart: {
      // 30-45 station "%-16s", 46-53 password "%-8s".
      std::string station_text = TrimmedField(frame, 30, 16);
      std::string password = TrimmedField(frame, 46, 8);
      StationConfig answer = station;
      // The station is checked before the password, so a start with both wrong gets 9 and not 7.
      if (station_text != station.station) {
        answer.version_result = 9;  // invalid registration id
      } else if (password != station.password) {
        answer.version_result = 7;  // password error
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Leaves the switch without an answer, and the existing login stays.
        if (options_.ignore_start_while_logged_in && logged_in_) break;
        // A new start ends the old login; only sending the soft list sets it again.
        logged_in_ = false;
      }
      SendLarge(kLargeVersCheck, answer.VersionCheckPayload());
      break;
    }
    case kWideInitialReq:
      SendLarge(kLargeInitialEnd, {9});
      break;
    case kWidePhoneDb0:
    case kWideTextMsg:
      // The frame's data is in place (KeepStationData); the file keeps it across
      // restarts.
      KeepStation();
      break;
    case kWideRecvSuccess:
      SendDownloadItem(frame.At(13), station);
      break;
    case kWideLinkTest: {
      bool answer;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        answer = logged_in_;
      }
      // Without a login the test goes unanswered, which is how the phone notices a Restart.
      if (answer) SendLarge(kLargeLinkTest, {0});
      break;
    }
    default:
      break;
  }
}

// Copies the station under the lock and writes the file after releasing it, so slow storage does
// not hold up other threads.
void KeysetSimulator::KeepStation() {
  if (options_.station_folder.empty() || station_file_state_ == StationFileState::kDamaged) return;
  KeptStation kept;
  std::string station;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    station = options_.station.station;
    kept.phone_db = options_.station.PhoneDbPayload();
    for (size_t i = 0; i < kept.absence_texts.size(); ++i) {
      kept.absence_texts[i] = options_.station.program_messages[10 + i];
    }
  }
  // Only the receive thread writes the file, so saves never overlap.
  const StationStore store(options_.station_folder, station);
  std::string error;
  // A failed save is only reported; the data in memory stays in use and the next change tries
  // again.
  if (!store.Save(kept, &error)) {
    std::fprintf(stderr, "keyset-simulator: the station data is not kept: %s\n", error.c_str());
  }
}

std::string KeysetSimulator::station_file() const {
  if (options_.station_folder.empty()) return "";
  std::lock_guard<std::mutex> lock(mutex_);
  return StationStore(options_.station_folder, options_.station.station).path();
}

// The caller holds mutex_. A silent system takes over no data, just as it sends no answers.
void KeysetSimulator::KeepStationData(const Frame& frame) {
  if (frame.message_class != kClassWide || silent_) return;
  switch (frame.id) {
    case kWidePhoneDb0:
      // Kept only whole: a short frame leaves the stored data as it was.
      if (frame.payload.size() >= kStationDataBytes) {
        options_.station.phone_db.assign(frame.payload.begin(), frame.payload.begin() + kStationDataBytes);
      }
      break;
    case kWideTextMsg:
      // Absence texts 11 to 20, the second half that the download carries in one
      // piece; kept only whole, each without its trailing blanks and terminator.
      if (frame.payload.size() >= 160) {
        // Each text fills 16 bytes: i = 1 takes bytes 16 to 31 and becomes program_messages[11].
        for (size_t i = 0; i < 10; ++i) {
          std::string text(frame.payload.begin() + 16 * i, frame.payload.begin() + 16 * (i + 1));
          // Without a terminator find returns npos, and the minimum then keeps all 16 characters.
          text.resize(std::min(text.find('\0'), text.size()));
          // For a text of blanks only, find_last_not_of returns npos, and adding 1 wraps to 0, so
          // the whole text is erased.
          text.erase(text.find_last_not_of(' ') + 1);
          options_.station.program_messages[10 + i] = text;
        }
      }
      break;
    default:
      break;
  }
}

// Sends the item that the code names. For the withheld item it sends nothing, so the download
// stops there.
void KeysetSimulator::SendDownloadItem(uint8_t code, const StationConfig& station) {
  // Each acknowledgement names the item the phone expects next.
  if (static_cast<int>(code) == options_.withheld_item) return;
  switch (code) {
    case kLargePhoneDb0:
      SendLarge(kLargePhoneDb0, station.PhoneDbPayload());
      break;
    case kLargeSoftMenu:
      for (const auto& payload : station.SoftMenuPayloads()) SendLarge(kLargeSoftMenu, payload);
      break;
    case kLargeProgKey:
      SendLarge(kLargeProgKey, station.ProgKeyPayload());
      break;
    case kLargeProgramMsg:
      // The texts go out in two frames, starting at text 1 and at text 11.
      SendLarge(kLargeProgramMsg, station.ProgramMessagePayload(1));
      SendLarge(kLargeProgramMsg, station.ProgramMessagePayload(11));
      break;
    case kLargeConfGroup:
      SendLarge(kLargeConfGroup, station.ConfGroupPayload());
      break;
    case kLargeSoftList: {
      // The phone is logged in once the soft list is on its way: mark it first,
      // so that a restart ordered after the phone has seen the list holds.
      {
        // The inner block releases the lock before SendLarge, which takes it again.
        std::lock_guard<std::mutex> lock(mutex_);
        logged_in_ = true;
        ++login_count_;
        changed_.notify_all();
      }
      SendLarge(kLargeSoftList, station.SoftListPayload());
      break;
    }
    default:
      break;
  }
}

// Fails until a phone start has been received, because there is no address before that. The
// address is copied under the lock and the datagram sent without it.
bool KeysetSimulator::SendTo(const std::vector<uint8_t>& datagram) {
  sockaddr_in phone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!phone_known_ || signal_socket_ < 0) return false;
    phone = phone_;
  }
  ssize_t sent = sendto(signal_socket_, datagram.data(), datagram.size(), 0,
                        reinterpret_cast<sockaddr*>(&phone), sizeof(phone));
  return sent == static_cast<ssize_t>(datagram.size());
}

bool KeysetSimulator::SendNormal(uint8_t id, const std::vector<uint8_t>& payload) {
  return SendTo(EncodeFrame(kClassNormal, id, payload));
}

bool KeysetSimulator::SendLarge(uint8_t id, const std::vector<uint8_t>& payload) {
  return SendTo(EncodeFrame(kClassLarge, id, payload));
}

// Adds no header, so a test can send datagrams that are no valid frame.
bool KeysetSimulator::SendRaw(const std::vector<uint8_t>& datagram) { return SendTo(datagram); }

// Builds one frame for both lines. For "AB" and "C" the payload is 0, 1, 8, 2, 'A', 'B', 3, 8, 1,
// 'C', 0.
bool KeysetSimulator::SendDisplay(const std::string& line1, const std::string& line2) {
  // Payload from offset 12: one unused byte, then the control codes from 13.
  std::vector<uint8_t> payload = {0, 1};
  auto write_text = [&payload](const std::string& text) {
    // Cut to 32 bytes, counted in bytes and not in characters.
    size_t n = text.size() > 32 ? 32 : text.size();
    payload.push_back(8);
    payload.push_back(static_cast<uint8_t>(n));
    payload.insert(payload.end(), text.begin(), text.begin() + static_cast<long>(n));
  };
  write_text(line1);
  payload.push_back(3);
  write_text(line2);
  payload.push_back(0);
  return SendNormal(kNormalDgpLcd, payload);
}

// Each frame carries the states of all 100 lamps, so lamps set earlier are sent again with the
// changed one. An index outside 0 to 99 sends nothing.
bool KeysetSimulator::SendLamp(int index, uint8_t state) {
  if (index < 0 || index >= 100) return false;
  std::vector<uint8_t> payload(139 - kHeaderSize, 0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lamps_[static_cast<size_t>(index)] = state;
    for (size_t i = 0; i < 100; ++i) payload[i] = lamps_[i];
  }
  return SendLarge(kLargeLedData, payload);
}

bool KeysetSimulator::SendTone(uint8_t tone) { return SendNormal(kNormalDgpTone, {0, tone}); }

bool KeysetSimulator::SendRing(uint8_t ring) { return SendNormal(kNormalDgpRing, {0, ring}); }

// Sends to the phone from another local address and a port that the kernel picks, as a stranger to
// the phone would.
bool KeysetSimulator::SendFromAddress(const std::string& address,
                                      const std::vector<uint8_t>& datagram) {
  sockaddr_in phone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!phone_known_) return false;
    phone = phone_;
  }
  uint16_t ignored = 0;
  int fd = BindUdp(address, 0, &ignored);
  if (fd < 0) return false;
  ssize_t sent = sendto(fd, datagram.data(), datagram.size(), 0,
                        reinterpret_cast<sockaddr*>(&phone), sizeof(phone));
  close(fd);
  return sent == static_cast<ssize_t>(datagram.size());
}

std::vector<ReceivedFrame> KeysetSimulator::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

// With ReceivedCount taken before an action as the start, this gives the frames recorded since. A
// start at or past the end gives an empty list.
std::vector<ReceivedFrame> KeysetSimulator::ReceivedFrom(size_t from) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (from >= received_.size()) return {};
  return std::vector<ReceivedFrame>(received_.begin() + static_cast<long>(from), received_.end());
}

size_t KeysetSimulator::ReceivedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_.size();
}

size_t KeysetSimulator::MalformedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return malformed_;
}

// Looks at frames from index `from` on, those already handled included. The match function runs
// with mutex_ held, so it must not call back into the simulator. On timeout found is left
// untouched.
bool KeysetSimulator::WaitForFrame(size_t from,
                                   const std::function<bool(const ReceivedFrame&)>& match,
                                   std::chrono::milliseconds timeout, ReceivedFrame* found) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Kept across wake-ups, so each frame is matched only once.
  size_t next = from;
  return changed_.wait_for(lock, timeout, [&] {
    for (; next < handled_; ++next) {
      if (match(received_[next])) {
        if (found != nullptr) *found = received_[next];
        return true;
      }
    }
    return false;
  });
}

bool KeysetSimulator::logged_in() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logged_in_;
}

std::string KeysetSimulator::PhoneAddress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!phone_known_) return "";
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &phone_.sin_addr, text, sizeof(text));
  return text;
}

int KeysetSimulator::login_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return login_count_;
}

// The count covers all logins since construction and Restart does not reset it, so the phone must
// also be logged in at this moment.
bool KeysetSimulator::WaitForLogin(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return login_count_ >= count && logged_in_; });
}

// Replaces a count still running instead of adding to it; 0 ends the dropping.
void KeysetSimulator::DropNext(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  drop_next_ = count;
}

void KeysetSimulator::SetSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

// Forgets only the login. The phone's address, the station data and the login count stay, so
// frames can still be sent to the phone.
void KeysetSimulator::Restart() {
  std::lock_guard<std::mutex> lock(mutex_);
  logged_in_ = false;
  changed_.notify_all();
}

// Changes the station in memory only. The file follows when the phone next sends station data, and
// an answer already being built keeps its earlier copy.
void KeysetSimulator::SetStation(const StationConfig& station) {
  std::lock_guard<std::mutex> lock(mutex_);
  options_.station = station;
}

StationConfig KeysetSimulator::Station() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_.station;
}

}  // namespace keyset_sim
