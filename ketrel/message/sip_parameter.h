// Parameter lists (";name=value" and flag parameters) and the header made of a
// value followed by parameters. Plain objects without locks.
#pragma once

#include <vector>

#include "ketrel/message/sip_header.h"

class CSipParameter {
 public:
  explicit CSipParameter(WCHAR separator);
  ~CSipParameter();
  CSipParameter(const CSipParameter& other) = default;
  CSipParameter& operator=(const CSipParameter& other) = default;

  int GetCountParam() const;
  // Sets a parameter (added, or its value replaced). An empty value makes a flag
  // parameter, written without "=".
  void AddParam(const WCHAR* name, const WCHAR* value);
  // Parses "a=1;b;c = 2" into the list in one pass: the text is trimmed in
  // place, names and values are trimmed, a piece without "=" is a flag, a
  // repeated name is kept where it stands (written back as it came). Parameters
  // already held stay.
  void SetParams(CString& text);
  // "name=value" and flag names joined by the separator, in the order they were
  // added; "" without parameters.
  const CString GetHeaderParamStr() const;
  // Exact-name lookup, the last of the name counting; a value in double quotes
  // comes without them. Writes value and returns true only when the name is
  // present.
  bool GetHeaderParam(const WCHAR* name, CString& value) const;

 protected:
  friend class CSipParamHeader;
  friend class SipVia;
  void initParams();
  void copyParams(const CSipParameter* other);

  struct Entry {
    CString name;
    CString value;
    bool has_value;  // written with "=" (a flag parameter has none)
  };
  WCHAR separator[2];
  std::vector<Entry> params;

 private:
  void Store(const CString& name, const CString& value, bool has_value);
};

class CSipParamHeader : public CSipBasicHeader {
 public:
  CSipParamHeader(SIP_HEADER_NAME id, const CString& text, WCHAR separator, const WCHAR* name);
  virtual ~CSipParamHeader();

  void Initialize() override;
  // Value before the first separator (trimmed), parameters after it. A text
  // without separator, or starting with it, is all value. Always true.
  bool Decode(const CString& text) override;
  const CString Encode() override;
  const WCHAR* GetValue() const { return value; }

  CSipParameter parameters;

 protected:
  CSipParamHeader();
};
