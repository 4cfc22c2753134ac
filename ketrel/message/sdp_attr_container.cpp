// SDP attribute lists.
#include "ketrel/message/sdp_attr_container.h"

#include "ketrel/message/message_text.h"

using ketrel_message::EqualsNoCase;

namespace {

// Keeps SDP attributes as name and value pairs in the order they were added, duplicates included.
// Lines are cut at their first colon on the way in and put together again on the way out. Lookups
// walk the list from the front and compare names without case, so the first match wins. One
// cursor, an index into the list, serves the iteration; it has to be started before reading, and
// deletion adjusts it.
CString Text(const WCHAR* text) { return CString(text == nullptr ? u"" : text); }

}  // namespace

CSdpAttrContainer::CSdpAttrContainer() = default;
CSdpAttrContainer::~CSdpAttrContainer() = default;

void CSdpAttrContainer::addAttribute(const WCHAR* text) {
  addAttributeLine(text == nullptr ? std::u16string_view() : std::u16string_view(text));
}

// "a=rtpmap:0 PCMU/8000" gives the name "rtpmap" and the value "0 PCMU/8000"; later colons stay in
// the value. "a=sendrecv" has no colon and gives a name with an empty value.
void CSdpAttrContainer::addAttributeLine(std::u16string_view line) {
  if (line.size() >= 2 && line[0] == u'a' && line[1] == u'=') line.remove_prefix(2);
  const size_t colon = line.find(u':');
  if (colon == std::u16string_view::npos) {
    attributes.push_back(SdpAttribute{CString(line), CString()});
    return;
  }
  size_t start = colon + 1;
  while (start < line.size() && ketrel::IsBlankUnit(line[start])) ++start;
  attributes.push_back(SdpAttribute{CString(line.substr(0, colon)), CString(line.substr(start))});
}

void CSdpAttrContainer::addAttrName(const WCHAR* name) {
  attributes.push_back(SdpAttribute{Text(name), CString()});
}

void CSdpAttrContainer::addAttrNameValue(const WCHAR* name, const WCHAR* value) {
  attributes.push_back(SdpAttribute{Text(name), Text(value)});
}

// Later attributes of the same name keep their values.
void CSdpAttrContainer::setAttribute(const WCHAR* name, const WCHAR* value) {
  for (SdpAttribute& attribute : attributes) {
    if (EqualsNoCase(attribute.name, name)) {
      attribute.value = Text(value);
      return;
    }
  }
  addAttrNameValue(name, value);
}

void CSdpAttrContainer::delAttribute(const WCHAR* name) {
  for (size_t i = 0; i < attributes.size(); ++i) {
    if (EqualsNoCase(attributes[i].name, name)) {
      attributes.erase(attributes.begin() + static_cast<std::ptrdiff_t>(i));
      // Entries behind the erased one move down, so the cursor follows its attribute: at 2, with
      // entry 0 erased, it becomes 1. If the erased entry was the current one, the cursor now
      // stands on its successor.
      if (current != kNoCurrent && current > i) --current;
      // The current entry was the last one, so the iteration is over.
      if (current != kNoCurrent && current >= attributes.size()) current = kNoCurrent;
      return;
    }
  }
}

// Each round removes one match, so the loop ends when the count reaches 0.
void CSdpAttrContainer::delAttrAll(const WCHAR* name) {
  while (existsAttribute(name)) delAttribute(name);
}

bool CSdpAttrContainer::existsAttribute(const WCHAR* name) const { return getAttrCount(name) > 0; }

bool CSdpAttrContainer::existsAttribute(const WCHAR* name, const WCHAR* key,
                                        const WCHAR* separator) const {
  const CString sep = Text(separator);
  if (sep.IsEmpty()) return false;
  for (const SdpAttribute& attribute : attributes) {
    if (!EqualsNoCase(attribute.name, name)) continue;
    const int at = attribute.value.Find(sep);
    // The key is compared exactly here, while getAttrSubValue ignores its case.
    if (at >= 0 && attribute.value.Left(at) == Text(key)) return true;
  }
  return false;
}

int CSdpAttrContainer::getAttrCountAll() const { return static_cast<int>(attributes.size()); }

int CSdpAttrContainer::getAttrCount(const WCHAR* name) const {
  int count = 0;
  for (const SdpAttribute& attribute : attributes) {
    if (EqualsNoCase(attribute.name, name)) ++count;
  }
  return count;
}

// With the separator " " and the key "0", the value "0 PCMU/8000" gives "PCMU/8000". A value
// without the separator can match as a whole; it then gives "" and ends the search, so "" does not
// tell a bare key from a missing one.
const CString CSdpAttrContainer::getAttrSubValue(const WCHAR* name, const WCHAR* key,
                                                 const WCHAR* separator) const {
  const CString sep = Text(separator);
  for (const SdpAttribute& attribute : attributes) {
    if (!EqualsNoCase(attribute.name, name)) continue;
    const int at = sep.IsEmpty() ? -1 : attribute.value.Find(sep);
    if (at > 0) {
      if (EqualsNoCase(attribute.value.Left(at), key)) return attribute.value.Mid(at + sep.GetLength());
    } else if (EqualsNoCase(attribute.value, key)) {
      return CString();
    }
  }
  return CString();
}

const CString CSdpAttrContainer::getAttrAt(int index) const {
  if (index < 0 || index >= getAttrCountAll()) return CString();
  const SdpAttribute& attribute = attributes[static_cast<size_t>(index)];
  if (attribute.value.IsEmpty()) return attribute.name;
  return attribute.name + u":" + attribute.value;
}

// `index` counts only attributes of this name, and a negative one matches none.
const CString CSdpAttrContainer::getAttrValue(const WCHAR* name, int index) const {
  int seen = 0;
  for (const SdpAttribute& attribute : attributes) {
    if (!EqualsNoCase(attribute.name, name)) continue;
    if (seen++ == index) return attribute.value;
  }
  return CString();
}

void CSdpAttrContainer::beginAttrIteration() { current = attributes.empty() ? kNoCurrent : 0; }

bool CSdpAttrContainer::getAttrCurrent(CString& name, CString& value) const {
  if (current == kNoCurrent || current >= attributes.size()) return false;
  name = attributes[current].name;
  value = attributes[current].value;
  return true;
}

// Reads before it steps, so the first call after beginAttrIteration gives the first attribute.
// After the last one the cursor is cleared, and the next call returns false with `name` and
// `value` unchanged.
bool CSdpAttrContainer::getAttrNext(CString& name, CString& value) {
  if (!getAttrCurrent(name, value)) return false;
  ++current;
  if (current >= attributes.size()) current = kNoCurrent;
  return true;
}

const CString CSdpAttrContainer::getSdpAttributes() const {
  CString out;
  for (size_t i = 0; i < attributes.size(); ++i) {
    if (i > 0) out += u"\r\n";
    out += u"a=";
    out += attributes[i].name;
    if (!attributes[i].value.IsEmpty()) out += u":" + attributes[i].value;
  }
  return out;
}

// The cursor belongs to the old list, so an iteration must be started again after the copy.
void CSdpAttrContainer::copyAttrContainer(const CSdpAttrContainer& other) {
  attributes = other.attributes;
  current = kNoCurrent;
}
