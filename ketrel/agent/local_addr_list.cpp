// CLocalAddrList: the device's addresses and the local address toward a
// destination.
#include "ketrel/agent/local_addr_list.h"

#include "ketrel/support/ip_util.h"
#include "platform/net/winsock.h"

// Keeps a list of address texts in loading order and picks the one that suits a destination.
// Contains, Remove and Replace compare whole texts, while BestMatch counts equal leading
// characters, not network bits. GetLocalAddrFor takes the BestMatch result first and keeps it as
// the fallback whenever the system's routing gives no usable address.
CLocalAddrList::CLocalAddrList() : addresses_(std::make_unique<CStringArray>()) {}

CLocalAddrList::~CLocalAddrList() = default;

int CLocalAddrList::Load(const WCHAR* text) {
  if (text != nullptr) {
    CString all(text);
    int start = 0;
    // "a;b;;c" adds "a" and "b" and stops at the empty field, so "c" is not read. A trailing ';'
    // leaves the start equal to the length, which yields an empty field and ends the loop as well.
    while (start <= all.GetLength()) {
      int end = all.Find(u';', start);
      if (end < 0) end = all.GetLength();
      CString field = all.Mid(start, end - start);
      if (field.IsEmpty()) break;
      addresses_->Add(field);
      start = end + 1;
    }
  }
  return GetCount();
}

const WCHAR* CLocalAddrList::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return addresses_->ElementAt(index).GetString();
}

int CLocalAddrList::GetCount() const { return static_cast<int>(addresses_->GetSize()); }

bool CLocalAddrList::Contains(const WCHAR* address) const {
  if (address == nullptr) return false;
  for (const CString& entry : *addresses_) {
    if (entry == address) return true;
  }
  return false;
}

int CLocalAddrList::Remove(const WCHAR* address) {
  if (address == nullptr) return -1;
  for (int i = 0; i < GetCount(); ++i) {
    if (addresses_->ElementAt(i) == address) {
      addresses_->RemoveAt(i);
      return i;
    }
  }
  return -1;
}

int CLocalAddrList::Replace(const WCHAR* old_address, const WCHAR* new_address) {
  if (old_address == nullptr) return -1;
  for (int i = 0; i < GetCount(); ++i) {
    if (addresses_->ElementAt(i) == old_address) {
      addresses_->SetAt(i, CString(new_address));
      return i;
    }
  }
  return -1;
}

CString CLocalAddrList::BestMatch(const WCHAR* destination) const {
  CString wanted(destination);
  CString best;
  // Starting below zero lets an entry with no common character win, so a filled list always gives
  // an answer. For "abx" with the entries "abc" and "abd", "abd" is seen first with 2 and "abc",
  // also 2, does not displace it.
  int best_length = -1;
  for (int i = GetCount() - 1; i >= 0; --i) {
    const CString& entry = addresses_->ElementAt(i);
    int common = 0;
    while (common < entry.GetLength() && common < wanted.GetLength() &&
           entry[common] == wanted[common]) {
      ++common;
    }
    // Walking backwards, a strictly longer prefix is needed to displace the
    // entry found later in the list.
    if (common > best_length) {
      best_length = common;
      best = entry;
    }
  }
  return best;
}

CString CLocalAddrList::GetLocalAddrFor(const WCHAR* destination) const {
  CString best = BestMatch(destination);
  if (destination == nullptr || best == destination) return best;
  SOCKET s = CIPv6Util::createSocket(0, false, destination, 5060, 0);
  if (s == INVALID_SOCKET) return best;
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  // A failed query or a zero address says nothing about the route, so the best match stays.
  if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
      local.sin_addr.s_addr != 0) {
    // In host order the first part of the address is the top byte: 0x01020304 is split into 1, 2,
    // 3 and 4.
    unsigned int address = ntohl(local.sin_addr.s_addr);
    best.Format(u"%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                address & 0xFF);
  }
  closesocket(s);
  return best;
}
