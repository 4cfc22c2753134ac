// CSipTransaction: the state of one SIP transaction this side takes part in,
// kept by CSipTransactionTable under its key "%s%c%d" (Call-ID, 'c' for a
// client or 's' for a server transaction, CSeq number).
#pragma once

#include "ketrel/message/sip_message.h"
#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CSipConnection;

// A state of 0 or of 4 and above counts as ended. 1 is never set.
enum TRANSACTION_STATE {
  TRANSACTION_STATE_NONE = 0,  // no such transaction
  TRANSACTION_STATE_TRYING = 2,
  TRANSACTION_STATE_PROCEEDING = 3,
  TRANSACTION_STATE_COMPLETED = 4,
  TRANSACTION_STATE_TERMINATED = 5,
  TRANSACTION_STATE_CONFIRMED = 6,
};

// One transaction. Plain record: guarded by the transaction-table lock, like the
// table that owns it. The fields are public because the message core and the
// request builders read and set them under that lock.
class CSipTransaction {
 public:
  CSipTransaction();
  // Releases the connection's use.
  virtual ~CSipTransaction();
  CSipTransaction(const CSipTransaction&) = delete;
  CSipTransaction& operator=(const CSipTransaction&) = delete;

  // "%s%c%d" of Call-ID, 'c' or 's' and CSeq number.
  static CString MakeKey(bool client, const WCHAR* call_id, int cseq);

  // When connection differs from the current one: releases the current one,
  // stores the new one (may be null) and adds a use of it.
  void SetConnection(CSipConnection* connection);
  CSipConnection* GetConnection() const { return m_pConnection; }

  // The last text when not empty, else the first text.
  const CString& GetText() const { return m_strLastText.IsEmpty() ? m_strFirstText : m_strLastText; }
  // The opening message's text.
  const CString& GetRequestText() const { return m_strFirstText; }

  CString m_strKey;
  bool m_bClient = false;
  CString m_strCallId;
  int m_nCSeq = 0;
  SIP_METHOD_TYPE m_method = SIP_METHOD_UNKNOWN;
  CString m_strLastText;   // last message stored by an update
  CString m_strFirstText;  // the opening message (a non-INVITE server
                           // transaction drops it at its final answer)
  CString m_strRemoteAddr;
  int m_nRemotePort = 0;
  CString m_strRequestUri;
  TRANSACTION_STATE m_state = TRANSACTION_STATE_NONE;
  SIP_METHOD_TYPE m_lastMethod = SIP_METHOD_UNKNOWN;
  // Server transactions: the To tag of this side's answers, taken from the
  // first answer sent that carries one; every later answer carries it too.
  CString m_strLocalTag;
  // Server transactions: the top Via's branch and sent-by ("host:port") of the
  // request that opened it, which later requests are matched on (RFC 3261
  // 17.2.3) when the branch begins with the magic cookie.
  CString m_strBranch;
  CString m_strSentBy;
  int m_nStatusCode = 0;
  // 0 when nothing is retransmitted; 1 after the send that started it, one more
  // per retransmission.
  int m_nSendCount = 0;
  // GetTickCount at creation and at each change that restarts or stops
  // retransmission.
  DWORD m_dwTick = 0;

 private:
  CSipConnection* m_pConnection = nullptr;  // one use held
};
