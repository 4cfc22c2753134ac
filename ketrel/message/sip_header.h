// Base of every SIP header object, and the basic header kept as its value text
// and read as ','-separated tokens. Plain objects without locks: one thread at a time.
#pragma once

#include "ketrel/message/sip_header_name.h"
#include "platform/base/cstring.h"

class CSipHeader {
 public:
  CSipHeader();
  explicit CSipHeader(SIP_HEADER_NAME id);
  CSipHeader(const CSipHeader& other);
  CSipHeader& operator=(const CSipHeader& other);
  // Frees the custom name (a header with id 0) and nothing else.
  virtual ~CSipHeader();

  // Resets the header to its empty, unparsed state.
  virtual void Initialize() = 0;
  // Parses a header value (the text after the name and its colon); sets the
  // parsed flag to the result.
  virtual bool Decode(const CString& text) = 0;
  // The value text as written after the name, the colon and a blank.
  virtual const CString Encode() = 0;
  virtual void Dump() {}

  SIP_HEADER_NAME GetHName() const { return id; }
  bool isParsed() const { return parsed; }

  // A name with id 0 makes a custom header owning a copy of the name; any other
  // call forgets a custom name and takes its name from the table.
  void SetName(SIP_HEADER_NAME id, const WCHAR* name);
  // The custom name, else the table's canonical name of the id ("" when the id is
  // not in the table). Never null; valid while the header lives.
  const WCHAR* GetName();

 protected:
  // 0 for a null or empty text, else 1 plus the occurrences of the separator.
  static int GetTokenCount(const WCHAR* text, const WCHAR* separator);
  // The index-th piece (from 0) cut at the separator, untrimmed; an index beyond
  // the last piece, or a negative one, gives the last piece.
  static const CString GetToken(const WCHAR* text, const WCHAR* separator, int index);

  SIP_HEADER_NAME id;
  const WCHAR* name;  // custom copy (owned) when custom_ is set, else table text
  bool parsed;

 private:
  bool custom_ = false;
};

class CSipBasicHeader : public CSipHeader {
 public:
  CSipBasicHeader();
  CSipBasicHeader(SIP_HEADER_NAME id, const WCHAR* name);
  CSipBasicHeader(SIP_HEADER_NAME id, const CString& text, const WCHAR* name);
  CSipBasicHeader(const CSipBasicHeader& other);
  CSipBasicHeader& operator=(const CSipBasicHeader& other);

  void Initialize() override;
  // Keeps the text unchanged; always true.
  bool Decode(const CString& text) override;
  const CString Encode() override;

  int GetTokenCount();
  // Token i cut at ",", trimmed; past the end gives the last token.
  CString GetToken(int i);
  // Appends "," and the token (no blank), or sets the token on an empty value.
  void AppendToken(const WCHAR* token);
  // Removes the first whole token equal to `token` (compared exactly, as SIP
  // tokens are case-sensitive; white space around tokens ignored) with its
  // comma; false when absent.
  bool DeleteToken(const WCHAR* token);

  CString value;
};
