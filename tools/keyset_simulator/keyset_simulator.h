// A telephone system for one keyset phone, over real UDP: it answers the phone
// start with the version check, downloads the station item by item as the phone
// acknowledges each one, keeps the station data and absence texts the phone sends
// (with a station folder, in its file across restarts), answers link tests, and
// sends display, lamp, tone, ring and call frames on command. Faults on command:
// drop frames, stop answering, restart (forget the phone), malformed frames,
// frames from a foreign address.
//
// Threads: one receive thread, owned by the simulator (Start/Stop), which also
// writes the station file. Every public function may be called from any thread.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/keyset_simulator/sim_frame.h"
#include "tools/keyset_simulator/station_config.h"
#include "tools/keyset_simulator/station_store.h"

namespace keyset_sim {

struct SimulatorOptions {
  std::string address = "127.0.0.2";  // the telephone system's own address
  uint16_t signal_port = 6000;        // 0 picks a free port
  uint16_t media_port = 9000;         // link tests on the media path arrive here; 0 picks one
  StationConfig station = StationConfig::Default();
  // A system that ignores a phone start from a station it holds logged in (the
  // start is recorded, not answered, and the station stays logged in).
  bool ignore_start_while_logged_in = false;
  // A download item (its LARGE id) that the system never sends on its own: the
  // acknowledgement asking for it is recorded and the test sends the item when it
  // chooses (SendLarge). -1 withholds nothing.
  int withheld_item = -1;
  // The system's folder, where it keeps the station data and absence texts the
  // phone sends (StationStore) and reads them back at Start. Empty: nothing is
  // kept beyond the simulator's life.
  std::string station_folder;
};

// One datagram the simulator received from the phone.
struct ReceivedFrame {
  Frame frame;
  bool media_path = false;  // arrived on the media port
  std::string from_address;
  uint16_t from_port = 0;
  std::chrono::steady_clock::time_point at;       // when the simulator's thread took it
  std::chrono::steady_clock::time_point wire_at;  // when the kernel received it (its stamp)
};

class KeysetSimulator {
 public:
  explicit KeysetSimulator(SimulatorOptions options);
  ~KeysetSimulator();
  KeysetSimulator(const KeysetSimulator&) = delete;
  KeysetSimulator& operator=(const KeysetSimulator&) = delete;

  // Reads the station file of the station folder, binds both ports and starts the
  // receive thread. False (with a message on stderr) when a socket cannot be
  // bound. A damaged station file is left as it is and never written: the station
  // starts from its configuration and nothing it sends is kept (see
  // station_file_state).
  bool Start();
  // Wakes and joins the receive thread, then closes the sockets. Idempotent.
  void Stop();

  uint16_t signal_port() const { return signal_port_; }
  uint16_t media_port() const { return media_port_; }
  // What Start found in the station folder, and the station file's path (empty
  // without a folder).
  StationFileState station_file_state() const { return station_file_state_; }
  std::string station_file() const;

  // What arrived, in order. Malformed datagrams are counted, not listed.
  std::vector<ReceivedFrame> Received() const;
  // What arrived from index `from` on (empty when nothing new).
  std::vector<ReceivedFrame> ReceivedFrom(size_t from) const;
  size_t ReceivedCount() const;
  size_t MalformedCount() const;
  // Waits until a frame at index `from` or later matches and the simulator has
  // done what it does with it (kept its data, sent its answers); copies it to
  // *found.
  bool WaitForFrame(size_t from, const std::function<bool(const ReceivedFrame&)>& match,
                    std::chrono::milliseconds timeout, ReceivedFrame* found = nullptr) const;

  // Logged in: the soft list of a download went out and no restart since.
  bool logged_in() const;
  // The phone's signalling address as dotted text, learnt from its phone start;
  // empty before.
  std::string PhoneAddress() const;
  int login_count() const;
  bool WaitForLogin(int count, std::chrono::milliseconds timeout) const;

  // Commands. Each sends one frame to the phone's signalling address (learnt from
  // its phone start); false when no phone is known or the send fails.
  bool SendNormal(uint8_t id, const std::vector<uint8_t>& payload);
  bool SendLarge(uint8_t id, const std::vector<uint8_t>& payload);
  bool SendRaw(const std::vector<uint8_t>& datagram);
  // Writes both display lines (NORMAL_DGP_LCD: clear, line 1, line 2, end).
  bool SendDisplay(const std::string& line1, const std::string& line2);
  // Sets lamp `index` (0-99) to state 0 off, 1 on or 7 blinking (LARGE_LED_DATA);
  // the other lamps keep what the simulator last sent.
  bool SendLamp(int index, uint8_t state);
  bool SendTone(uint8_t tone);
  bool SendRing(uint8_t ring);
  // Sends a datagram to the phone from another local address (e.g. 127.0.0.3).
  bool SendFromAddress(const std::string& address, const std::vector<uint8_t>& datagram);

  // Faults.
  void DropNext(int count);    // ignore the next `count` datagrams from the phone
  void SetSilent(bool silent);  // answer nothing (frames are still recorded)
  void Restart();               // forget the phone: no answers until it logs in again
  void SetStation(const StationConfig& station);
  // The station as it stands, with the station data and absence texts the phone
  // last sent back; a frame's data is kept before the frame shows in Received.
  StationConfig Station() const;

 private:
  void ReceiveLoop();
  void Handle(const ReceivedFrame& received);
  // Keeps the station data and absence texts a frame from the phone carries.
  // REQUIRES: mutex_ held.
  void KeepStationData(const Frame& frame);
  bool SendTo(const std::vector<uint8_t>& datagram);
  void SendDownloadItem(uint8_t code, const StationConfig& station);
  // Writes what the station holds to its file, unless there is no folder or the
  // file was found damaged; a failure is reported on stderr.
  void KeepStation();

  SimulatorOptions options_;
  int signal_socket_ = -1;
  int media_socket_ = -1;
  int wake_fd_ = -1;
  uint16_t signal_port_ = 0;
  uint16_t media_port_ = 0;
  std::thread receiver_;
  StationFileState station_file_state_ = StationFileState::kNone;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ReceivedFrame> received_;
  size_t handled_ = 0;  // the frames of received_ whose answers went out
  size_t malformed_ = 0;
  bool phone_known_ = false;
  sockaddr_in phone_{};
  bool logged_in_ = false;
  int login_count_ = 0;
  int drop_next_ = 0;
  bool silent_ = false;
  std::vector<uint8_t> lamps_ = std::vector<uint8_t>(100, 0);
};

}  // namespace keyset_sim
