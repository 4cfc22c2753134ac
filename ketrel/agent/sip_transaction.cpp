// One SIP transaction's record.
#include "ketrel/agent/sip_transaction.h"

#include "ketrel/agent/sip_connection.h"

// Builds a transaction's key and holds one use of its connection, which the destructor gives back.
CSipTransaction::CSipTransaction() = default;

CSipTransaction::~CSipTransaction() { SetConnection(nullptr); }

CString CSipTransaction::MakeKey(bool client, const WCHAR* call_id, int cseq) {
  CString key;
  // Call-ID "ab", client, CSeq 7 gives "abc7".
  key.Format(u"%s%c%d", call_id != nullptr ? call_id : u"", client ? u'c' : u's', cseq);
  return key;
}

void CSipTransaction::SetConnection(CSipConnection* connection) {
  // Setting the same connection again leaves its use count unchanged.
  if (connection == m_pConnection) return;
  if (m_pConnection != nullptr) m_pConnection->Release();
  m_pConnection = connection;
  if (m_pConnection != nullptr) m_pConnection->AddUse();
}
