// CLocalAddrList: the device's own addresses as texts, and the choice of the
// local address from which a destination is reached.
#pragma once

#include <memory>

#include "platform/base/collections.h"
#include "platform/base/cstring.h"
#include "platform/base/types.h"

// Owned by the settings. One thread at a time (the application's, while the
// client is stopped; readers only while it runs).
class CLocalAddrList {
 public:
  CLocalAddrList();
  ~CLocalAddrList();
  CLocalAddrList(const CLocalAddrList&) = delete;
  CLocalAddrList& operator=(const CLocalAddrList&) = delete;

  // Appends the ';'-separated fields of `text` in order; the first empty field
  // ends the loading. Returns the number of entries now held. Null adds nothing.
  int Load(const WCHAR* text);
  // The entry at `index`, or null outside the list. Valid until the list changes.
  const WCHAR* GetAt(int index) const;
  int GetCount() const;
  // Exact comparison, case counts. False for null.
  bool Contains(const WCHAR* address) const;
  // Removes the first entry equal to `address`; its index, or -1.
  int Remove(const WCHAR* address);
  // Replaces the first entry equal to `old_address`; its index, or -1.
  int Replace(const WCHAR* old_address, const WCHAR* new_address);
  // The entry sharing the longest common prefix with `destination`, searched
  // from the last entry to the first (a later entry wins a tie); "" when empty.
  CString BestMatch(const WCHAR* destination) const;
  // The local address from which `destination` is reached: the destination
  // itself when it is one of the entries; else the address the system's routing
  // picks for a datagram socket connected to destination:5060 (nothing is
  // sent); BestMatch when no such socket can be had.
  CString GetLocalAddrFor(const WCHAR* destination) const;

 private:
  std::unique_ptr<CStringArray> addresses_;
};
