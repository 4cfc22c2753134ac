// Test doubles of the message core's neighbours: a connection that records
// what is sent (or fails on command), settings with plain fields and a log
// that keeps its lines, and a core that records its events instead of posting
// them to a window.
#pragma once

#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/sip_config_interface.h"
#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_event_types.h"
#include "ketrel/agent/sip_subscription_table.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/support/xml_doc.h"
#include "platform/base/cstring.h"

namespace core_test {

// Raw message text written with "\n" line ends, sent as the wire has it.
inline std::string Wire(const char* text) {
  std::string out;
  for (const char* p = text; *p != 0; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return out;
}

inline std::string Narrow(const CString& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i)
    out += static_cast<char>(text[i] < 128 ? text[i] : '?');
  return out;
}

// A connection whose sends are recorded; `fail` makes them fail.
class RecordingConnection : public CSipConnection {
 public:
  explicit RecordingConnection(SIP_TRANSPORT_TYPE type = SIP_TRANSPORT_TCP)
      : CSipConnection(type, nullptr, u"192.0.2.1", 5070) {}

  bool Send(const WCHAR* text, const char* body, int body_length) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (fail) return false;
    sent_.push_back(text != nullptr ? Narrow(CString(text))
                    : body != nullptr && body_length > 0
                        ? std::string(body, static_cast<size_t>(body_length))
                        : std::string());
    return true;
  }

  std::vector<std::string> Sent() {
    std::lock_guard<std::mutex> hold(lock_);
    return sent_;
  }
  // The first lines of what was sent, in order.
  std::vector<std::string> FirstLines() {
    std::vector<std::string> lines;
    for (const std::string& text : Sent()) lines.push_back(text.substr(0, text.find("\r\n")));
    return lines;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    sent_.clear();
  }

  bool fail = false;

 private:
  std::mutex lock_;
  std::vector<std::string> sent_;
};

// Settings with plain fields. Log lines are kept as "level|text".
class FakeConfig : public ISipConfig {
 public:
  FakeConfig() = default;
  ~FakeConfig() = default;

  const WCHAR* GetLocalAddr() override { return localAddr; }
  int GetRecvPort() override { return 5060; }
  bool IsServerMode() override { return serverMode; }
  CString GetAllow() override { return allow; }
  bool IsAllowEmpty() override { return allow.IsEmpty(); }
  CString GetContactUri() override { return u"<sip:192.0.2.4:5060>"; }
  bool IsSelfAddress(const WCHAR* address) override { return localAddr == address; }
  void SetMySID(const WCHAR* identity) override { mySID = identity; }
  void SetLoginStatus(bool logged_in) override { loggedIn = logged_in; }
  bool IsLoginEntity(const WCHAR* text) override { return loginEntity == text; }
  bool IsCallAccept() override { return callAccept; }
  SIP_TRANSPORT_TYPE GetTransportType() override { return SIP_TRANSPORT_UDP; }
  bool IsListenMode(int) override { return true; }
  void WriteLog(int level, const WCHAR* format, ...) override {
    va_list args;
    va_start(args, format);
    CString line;
    line.FormatV(format, args);
    va_end(args);
    if (!keepLogs) return;
    std::lock_guard<std::mutex> hold(lock_);
    logs_.push_back(std::to_string(level) + "|" + Narrow(line));
  }
  bool IsAutoAction(int bits) override { return (autoAction & bits) != 0; }
  SIP_EVENT_TYPE_ROW* FindSupportedEvent(const WCHAR* name) override {
    for (SIP_EVENT_TYPE_ROW& row : events) {
      if (name != nullptr && CString(row.name) == name) return &row;
    }
    return nullptr;
  }
  const WCHAR* GetAllowEvents() override {
    allowEvents.Empty();
    for (const SIP_EVENT_TYPE_ROW& row : events) {
      if (!allowEvents.IsEmpty()) allowEvents += u",";
      allowEvents += row.name;
    }
    return allowEvents;
  }
  int GetSupportedEventCount() override { return static_cast<int>(events.size()); }
  int GetOptionTagCount() override { return static_cast<int>(optionTags.size()); }
  CString GetSupported() override {
    CString text;
    for (const CString& tag : optionTags) {
      if (!text.IsEmpty()) text += u",";
      text += tag;
    }
    return text;
  }
  bool FindOptionTag(const WCHAR* name) override {
    for (const CString& tag : optionTags) {
      if (name != nullptr && tag == name) return true;
    }
    return false;
  }
  CSipSubscriptionTable* GetSubscriptionTable() override { return subscriptions; }
  bool GetAuthChallenge(CString&, SIP_METHOD_TYPE) override { return false; }
  int GetMinSE() override { return minSE; }
  bool CanWriteLog(int) override { return true; }

  void AddEvent(int id, int min_expires, const char16_t* name) {
    SIP_EVENT_TYPE_ROW row{};
    row.id = id;
    row.minExpires = min_expires;
    row.maxExpires = 3600;
    for (int i = 0; name[i] != 0 && i < kSipEventNameLength - 1; ++i) row.name[i] = name[i];
    events.push_back(row);
  }

  // Whether some log line contains `text`.
  bool Logged(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::string& line : logs_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> Logs() {
    std::lock_guard<std::mutex> hold(lock_);
    return logs_;
  }

  CString localAddr = u"192.0.2.4";
  bool serverMode = false;
  CString allow =
      u"INVITE ACK BYE OPTIONS CANCEL REGISTER MESSAGE SUBSCRIBE NOTIFY INFO PUBLISH REFER";
  CString mySID = u"192.0.2.4";
  bool loggedIn = false;
  CString loginEntity;
  bool callAccept = true;
  int autoAction = 0x0FFFFFFF;
  std::vector<SIP_EVENT_TYPE_ROW> events;
  std::vector<CString> optionTags;
  CString allowEvents;
  int minSE = -1;
  CSipSubscriptionTable* subscriptions = nullptr;
  bool keepLogs = true;  // lines are formatted in any case

 private:
  std::mutex lock_;
  std::vector<std::string> logs_;
};

struct RecordedEvent {
  int type;
  int status;
  bool inDialog;
  std::string key;  // "" for none
  bool isRequest;
  int method;
  bool hadXml;  // an XML document was attached to the message
};

// The core with its events recorded. An attached XML document is freed here,
// as the event record would own it.
class RecordingOperator : public BasicOperator {
 public:
  void PostEvent(int event_type, int status, bool in_dialog, const WCHAR* dialog_key,
                 CSipMessage* message) override {
    bool had_xml = false;
    if (message != nullptr && message->bodyObject != nullptr) {
      delete static_cast<CXmlDoc*>(message->bodyObject);
      message->bodyObject = nullptr;
      had_xml = true;
    }
    RecordedEvent event{event_type,
                        status,
                        in_dialog,
                        dialog_key == nullptr ? std::string() : Narrow(CString(dialog_key)),
                        message != nullptr && message->isRequest,
                        message != nullptr ? static_cast<int>(message->method) : 0,
                        had_xml};
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(event);
    posted_.notify_all();
  }

  std::vector<RecordedEvent> Events() {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
  }
  void ClearEvents() {
    std::lock_guard<std::mutex> hold(lock_);
    events_.clear();
  }
  // Waits until `count` events were posted (by another thread); false when
  // they do not come within a generous bound.
  bool WaitForEvents(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return posted_.wait_for(hold, std::chrono::seconds(20),
                            [&] { return events_.size() >= count; });
  }

  bool DecodeText(const std::string& text) { return Decode(text.c_str()); }

 private:
  std::mutex lock_;
  std::condition_variable posted_;
  std::vector<RecordedEvent> events_;
};

}  // namespace core_test
