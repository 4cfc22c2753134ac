// CSipUserAgent: construction, status names, login, logout, presence and the
// critical-event NOTIFY.
#include "ketrel/agent/sip_user_agent.h"

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/kavune_request.h"
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_dialog.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/support/util.h"
#include "ketrel/support/xml_doc.h"

namespace {

// REGISTER expiry of a login: the session lasts until logout.
constexpr int kLoginExpires = 0x6FFFFFFF;
// Extension workers are waited for at most this long when the agent goes.
constexpr DWORD kWorkerWaitMs = 60000;

bool Equal(const WCHAR* a, const WCHAR* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

}  // namespace

const WCHAR* const CSipUserAgent::IM_STATUS[kImStatusCount] = {
    u"unknown", u"offline", u"online", u"away", u"conf", u"lunch", u"busy", u"aoffline", u"dnd"};
const WCHAR* const CSipUserAgent::TEL_STATE[kTelStatusCount] = {
    u"idle", u"offering", u"dialtone", u"ringback", u"busy", u"conf",
    u"hold", u"disconn",  u"unknown",  u"dnd",      u"out"};

CSipUserAgent::CSipUserAgent(HWND window, KavuneRequestCallback callback) : CSipClient(window) {
  GetServerSocket()->SetKavuneCallback(callback);
  GetServerSocket()->GetManager()->SetKavuneMessageHandler(&kavune::KavuneMessageHandlerEntry);
}

CSipUserAgent::~CSipUserAgent() { kavune::WaitForWorkers(kWorkerWaitMs); }

void CSipUserAgent::setAdminEvtHandler(AdminEvtHandler handler) {
  GetServerSocket()->SetAdminEvtHandler(handler);
}

CFileLogger* CSipUserAgent::getFileLogger() { return GetSipConfig()->GetLogger(); }

void CSipUserAgent::setServerMode(int mode) { GetSipConfig()->SetServerMode(mode == 1); }

int CSipUserAgent::isServerMode() const { return GetSipConfig()->IsServerMode() ? 1 : 0; }

void CSipUserAgent::deleteDialog(const WCHAR* dialog_key) {
  if (!GetSipConfig()->IsServerMode() || dialog_key == nullptr) return;
  CSipDialogTable& dialogs = GetCore()->GetDialogTable();
  CSipDialogTable::ScopedLock hold(dialogs);
  dialogs.Remove(dialog_key);
}

const WCHAR* CSipUserAgent::getIMStatusStr(unsigned char status) {
  return status < kImStatusCount ? IM_STATUS[status] : IM_STATUS[IM_UNKNOWN];
}

const WCHAR* CSipUserAgent::getTelStatusStr(unsigned char status) {
  return status < kTelStatusCount ? TEL_STATE[status] : TEL_STATE[TEL_UNKNOWN];
}

CSipUserAgent::KAVUNE_IM_STATUS CSipUserAgent::getIMStatus(const WCHAR* name) {
  if (name == nullptr) return IM_UNKNOWN;
  for (int i = 1; i < kImStatusCount; ++i) {
    if (Equal(name, IM_STATUS[i])) return static_cast<KAVUNE_IM_STATUS>(i);
  }
  return IM_UNKNOWN;
}

CSipUserAgent::KAVUNE_TEL_STATUS CSipUserAgent::getTelStatus(const WCHAR* name) {
  if (name == nullptr) return TEL_UNKNOWN;
  for (int i = 0; i < kTelStatusCount; ++i) {
    if (Equal(name, TEL_STATE[i])) return static_cast<KAVUNE_TEL_STATUS>(i);
  }
  return TEL_UNKNOWN;
}

CString CSipUserAgent::MakeLoginBody(const WCHAR* entity, const WCHAR* password,
                                     const WCHAR* client, const WCHAR* device) {
  CString body;
  body.Format(u"<?xml version=\"1.0\"?><login entity=\"%s\"", entity);
  body.AppendFormat(u" password=\"%s\" ", CUtil::EncryptPasswd(password).GetString());
  body.AppendFormat(u" client=\"%s\" device=\"%s\" />", client, device);
  return body;
}

CString CSipUserAgent::MakePresenceBody(const WCHAR* entity, unsigned char status, bool im) {
  CString body;
  body.Format(u"<?xml version=\"1.0\"?><presence entity=\"pres:%s\"><tuple id=\"0\">", entity);
  if (im) {
    body.AppendFormat(u"<status><im>%s</im></status></tuple></presence>", getIMStatusStr(status));
  } else {
    body.AppendFormat(u"<status><tel>%s</tel></status></tuple></presence>",
                      getTelStatusStr(status));
  }
  return body;
}

int CSipUserAgent::SIPLogin(const WCHAR* entity, const WCHAR* password, const WCHAR* client,
                            const WCHAR* device, const WCHAR* registrar, CString* call_id) {
  CSipConfig* config = GetSipConfig();
  if (!IsRunning() || config->IsLoggedIn() ||
      config->CheckLoginPending(&GetCore()->GetTransactionTable()) == 1 || entity == nullptr ||
      password == nullptr || client == nullptr || device == nullptr || registrar == nullptr) {
    return 0;
  }
  {
    CXmlDoc check;
    if (!check.isValidDoc()) {
      config->Log(1, u"SIPLogin() MSXMLParser Load Failed");
      return 0;
    }
  }
  OutgoingRequest request;
  request.name = u"SIPLogin";
  request.parseErrorFormat = u"SIPLogin Message Parse Error\r\nat \"%s\"\r\n%s";
  request.method = SIP_METHOD_REGISTER;
  request.callId = config->NewCallId();
  if (call_id != nullptr) *call_id = request.callId;
  const CString address = config->MakeNameAddr(entity, nullptr);
  const CString body = MakeLoginBody(entity, password, client, device);
  CString& text = request.text;
  text.Format(u"REGISTER %s SIP/2.0\r\n", config->MakeRequestUri(registrar).GetString());
  text += config->GetViaLine();
  text.AppendFormat(u"From: %s;tag=%s\r\n", address.GetString(), GetCore()->NewTag().GetString());
  text.AppendFormat(u"To: %s\r\n", address.GetString());
  text.AppendFormat(u"Call-ID: %s\r\n", request.callId.GetString());
  text += u"CSeq: 1 REGISTER\r\n";
  text.AppendFormat(u"Expires: %d\r\n", kLoginExpires);
  text.AppendFormat(u"Contact: %s\r\n", config->GetContactUri().GetString());
  text += u"Content-Type: text/xml\r\n";
  text.AppendFormat(u"Content-Length: %d\r\n\r\n", CUtil::StrLenB(body));
  text += body;
  if (SendRequestTo(request, registrar, config->GetPeerRecvPort()) != 1) return 0;
  config->SetLoginEntity(CSipTransaction::MakeKey(true, request.callId, 1), entity);
  return 1;
}

int CSipUserAgent::SIPClearLoginStatus(const WCHAR* dialog_key) {
  CSipConfig* config = GetSipConfig();
  if (config->IsLoggedIn() && dialog_key != nullptr) {
    CSipDialogTable& dialogs = GetCore()->GetDialogTable();
    CSipDialogTable::ScopedLock hold(dialogs);
    dialogs.Remove(dialog_key);
  }
  config->SetLoginStatus(false);
  config->SetLoginEntity(u"", u"");
  return 1;
}

int CSipUserAgent::SendDialogRegister(const WCHAR* name, const WCHAR* dialog_key,
                                      const CString& tail) {
  CSipConfig* config = GetSipConfig();
  if (!IsRunning() || (!config->IsServerMode() && !config->IsLoggedIn()) ||
      dialog_key == nullptr || !GetCore()->IsDialog(dialog_key)) {
    return 0;
  }
  DialogSnapshot dialog;
  if (!ReadDialog(dialog_key, dialog)) return 0;
  OutgoingRequest request;
  request.name = name;
  request.method = SIP_METHOD_REGISTER;
  request.callId = dialog.callId;
  request.cseq = NextDialogCSeq(dialog.localCSeq);
  CString& text = request.text;
  text.Format(u"REGISTER %s SIP/2.0\r\n", dialog.remoteTarget.GetString());
  text += config->GetViaLine();
  text.AppendFormat(u"From: %s\r\n", dialog.localParty.GetString());
  text.AppendFormat(u"To: %s\r\n", dialog.remoteParty.GetString());
  text.AppendFormat(u"Call-ID: %s\r\n", dialog.callId.GetString());
  text.AppendFormat(u"CSeq: %d REGISTER\r\n", request.cseq);
  text += tail;
  return SendRequestInDialog(request, dialog_key);
}

int CSipUserAgent::SIPLogout(const WCHAR* dialog_key) {
  return SendDialogRegister(u"SIPLogout", dialog_key, CString(u"Contact: *;expires=0\r\n\r\n"));
}

int CSipUserAgent::SIPUpdatePresence(const WCHAR* dialog_key, unsigned char status, bool im,
                                     const WCHAR* entity) {
  const CString body =
      MakePresenceBody(entity != nullptr ? entity : GetSipConfig()->GetMySID(), status, im);
  CString tail(u"Content-Type: text/xml\r\n");
  tail.AppendFormat(u"Content-Length: %d\r\n\r\n", CUtil::StrLenB(body));
  tail += body;
  return SendDialogRegister(u"SIPUpdatePresence", dialog_key, tail);
}

int CSipUserAgent::SIPNotifyCriticalEvent(const WCHAR* dialog_key, const WCHAR* xml) {
  if (!IsRunning() || dialog_key == nullptr || xml == nullptr ||
      !GetCore()->IsDialog(dialog_key)) {
    return 0;
  }
  DialogSnapshot dialog;
  if (!ReadDialog(dialog_key, dialog)) return 0;
  OutgoingRequest request;
  request.name = u"SIPNotifyCriticalEvent";
  request.method = SIP_METHOD_NOTIFY;
  request.callId = dialog.callId;
  request.cseq = NextDialogCSeq(dialog.localCSeq);
  {
    CString raised;
    raised.Format(u"%d", request.cseq - 1);
    CSipDialogTable& dialogs = GetCore()->GetDialogTable();
    CSipDialogTable::ScopedLock hold(dialogs);
    dialogs.RaiseLocalCSeq(dialog_key, raised);
  }
  CSipConfig* config = GetSipConfig();
  CString& text = request.text;
  text.Format(u"NOTIFY %s SIP/2.0\r\n", dialog.remoteTarget.GetString());
  text += config->GetViaLine();
  text.AppendFormat(u"From: %s;tag=%s\r\n", config->GetOwnNameAddr().GetString(),
                    dialog.localTag.GetString());
  text.AppendFormat(u"To: %s\r\n", dialog.remoteParty.GetString());
  text.AppendFormat(u"Call-ID: %s\r\n", dialog.callId.GetString());
  text.AppendFormat(u"CSeq: %d NOTIFY\r\n", request.cseq);
  text.AppendFormat(u"Content-Type: text/xml\r\nContent-Length: %d\r\n\r\n", CUtil::StrLenB(xml));
  text += xml;
  return SendRequestInDialog(request, dialog_key);
}
