// SDP session descriptions: parsing and writing.
#include "ketrel/message/sdp_body.h"

#include "ketrel/message/message_text.h"
#include "ketrel/support/util.h"

using ketrel_message::EqualsNoCase;

namespace {

// Turns SDP text into a session description and writes one back. Parsing is a single pass that
// remembers the section it is in, because the same letter belongs to the session before the first
// media line and to the latest media item after it. Session fields are kept as raw value text and
// cut into blank-separated fields only when a getter asks. The body owns its time and media
// entries through pointers, so copying a body clones them, and the media pointers it hands out
// last only as long as their entries.
CString Text(const WCHAR* text) { return CString(text == nullptr ? u"" : text); }

// The position of a letter plus one is its X_CONF_TYPE_VALUES number, so the order must not
// change.
constexpr const WCHAR* kXTypeLetters = u"ITADCJRBE";

// The section opened by the latest t= or m= line; it decides where the lines after it are stored.
enum class Level { kSession, kTime, kMedia };

}  // namespace

// Starts with one time entry, so the written text has a t= line. A body parsed from text gets time
// entries only from its own t= lines.
CSdpBody::CSdpBody(const CString& session_name, CString version_text)
    : version(version_text), sessionName(session_name) {
  times.push_back(std::make_unique<SdpTimeDesc>());
}

CSdpBody::CSdpBody(const CString& text) { Parse(text); }

CSdpBody::CSdpBody(const CSdpBody& other) : CSdpAttrContainer(other) { CopyFrom(other); }

CSdpBody& CSdpBody::operator=(const CSdpBody& other) {
  // CopyFrom clears the lists before it reads `other`, so assigning a body to itself would empty
  // it.
  if (this != &other) {
    copyAttrContainer(other);
    CopyFrom(other);
  }
  return *this;
}

CSdpBody::~CSdpBody() = default;

void CSdpBody::CopyFrom(const CSdpBody& other) {
  version = other.version;
  owner = other.owner;
  sessionName = other.sessionName;
  info = other.info;
  uri = other.uri;
  email = other.email;
  phone = other.phone;
  connection = other.connection;
  bandwidth = other.bandwidth;
  timezone = other.timezone;
  encryptionKey = other.encryptionKey;
  times.clear();
  for (const auto& time : other.times) times.push_back(std::make_unique<SdpTimeDesc>(*time));
  // Destroys the old items, so media pointers obtained from this body before an assignment are
  // dead after it.
  media.clear();
  for (const auto& item : other.media) media.push_back(std::make_unique<CSdpMedia>(*item));
}

void CSdpBody::Parse(const CString& text) {
  Level level = Level::kSession;
  CSdpMedia* current_media = nullptr;
  // One pass: each line is cut where the last one ended.
  const std::u16string_view all(text.str());
  size_t start = 0;
  while (start < all.size()) {
    // A line ends at LF, with or without CR before it.
    const size_t end = all.find(u'\n', start);
    std::u16string_view piece =
        all.substr(start, end == std::u16string_view::npos ? end : end - start);
    start = end == std::u16string_view::npos ? all.size() : end + 1;
    if (!piece.empty() && piece.back() == u'\r') piece.remove_suffix(1);
    // The first empty line ends the description, and whatever follows it is not read.
    if (piece.empty()) break;
    // The value starts at index 2, after the letter and "=", so a shorter line has nothing to
    // give.
    if (piece.size() < 2) continue;
    const WCHAR letter = piece[0];
    // Attributes, most of a long description, are cut from the view itself.
    if (letter == u'a') {
      if (level == Level::kMedia && current_media != nullptr) {
        current_media->addAttributeLine(piece);
      } else {
        addAttributeLine(piece);
      }
      continue;
    }
    const CString line(piece);
    const CString value = line.Mid(2);
    const bool at_media = level == Level::kMedia && current_media != nullptr;
    switch (letter) {
      case u'v': version = value; break;
      case u'o': owner = value; break;
      case u's': sessionName = value; break;
      case u'e': email = value; break;
      case u'p': phone = value; break;
      case u'u': uri = value; break;
      case u'z': timezone = value; break;
      case u'i':
        if (at_media) current_media->setMediaTitle(value); else info = value;
        break;
      case u'b':
        if (at_media) current_media->setBandwith(value); else bandwidth = value;
        break;
      case u'k':
        if (at_media) current_media->setEncKey(value); else encryptionKey = value;
        break;
      case u'c':
        if (at_media) {
          // The whole line is cut here, not `value`: in "c=IN IP4 host" the field 0 is "c=IN", so
          // the address is field 2, the same index getConnAddr uses on the session's text. The
          // media item gets the address alone, while the session keeps the full value.
          current_media->setConnection(getSubField(line, 2));
        } else {
          connection = value;
        }
        break;
      case u't': {
        auto time = std::make_unique<SdpTimeDesc>();
        time->start = CUtil::StringToUInt(getSubField(value, 0));
        time->stop = CUtil::StringToUInt(getSubField(value, 1));
        times.push_back(std::move(time));
        // Attributes after a t= line still go to the session; only an m= line redirects them.
        level = Level::kTime;
        break;
      }
      case u'r':
        // A repeat belongs to the latest t= line, and one outside a time section is dropped.
        if (level == Level::kTime && !times.empty()) times.back()->repeats.push_back(value);
        break;
      case u'm': {
        // These defaults stand for whatever the line leaves out. "audio 5004/2 RTP/AVP 0 8" has
        // its blanks at 5, 12 and 20, which gives the port text "5004/2", hence port 5004 and
        // count 2, then the protocol "RTP/AVP" and the formats "0 8".
        CString media_type = u"audio";
        int port = 0;
        int port_count = 1;
        CString protocol = u"RTP/AVP";
        CString formats = u"-1";
        const int first = value.Find(u' ');
        if (first >= 0) {
          media_type = value.Left(first);
          const int second = value.Find(u' ', first + 1);
          const CString port_text =
              second < 0 ? value.Mid(first + 1) : value.Mid(first + 1, second - first - 1);
          const int slash = port_text.Find(u'/');
          // A bad port does not reject the line: text without leading digits gives 0, and a number
          // above 65535 gives 65535.
          port = static_cast<int>(ketrel_message::LeadingNumber(
              slash < 0 ? port_text : port_text.Left(slash), 65535));
          if (slash >= 0) {
            port_count = static_cast<int>(ketrel_message::LeadingNumber(port_text.Mid(slash + 1), 65535));
          }
          if (second >= 0) {
            const int third = value.Find(u' ', second + 1);
            // Protocol and formats are taken only together; a line that stops after the protocol
            // keeps both defaults.
            if (third >= 0) {
              protocol = value.Mid(second + 1, third - second - 1);
              formats = value.Mid(third + 1);
            }
          }
        } else {
          media_type = u"audio";
        }
        current_media = addMedia(CSdpMedia::SDP_MEDIA_NONE, port, protocol, media_type, formats);
        if (current_media != nullptr && port_count > 1) current_media->setPortCount(port_count);
        level = Level::kMedia;
        break;
      }
      default:
        break;
    }
  }
}

// SDP prescribes the order of its fields, so these steps cannot be swapped. Version, owner and
// name are written even when empty, the other session fields only when set. Every line brings its
// CRLF in front, which is why a single one closes the text at the end.
const CString CSdpBody::getSdpBodyRawMessage() const {
  CString out;
  out.Format(u"v=%s\r\no=%s\r\ns=%s", version.GetString(), owner.GetString(),
             sessionName.GetString());
  const struct {
    const WCHAR* prefix;
    const CString* value;
  } optional[] = {{u"\r\ni=", &info},  {u"\r\nu=", &uri},        {u"\r\ne=", &email},
                  {u"\r\np=", &phone}, {u"\r\nc=", &connection}, {u"\r\nb=", &bandwidth}};
  for (const auto& field : optional) {
    if (!field.value->IsEmpty()) out += field.prefix + *field.value;
  }
  for (const auto& time : times) {
    // The casts match %u, which reads an unsigned int, where unsigned long is wider.
    out.AppendFormat(u"\r\nt=%u %u", static_cast<unsigned int>(time->start),
                     static_cast<unsigned int>(time->stop));
    for (const CString& repeat : time->repeats) out += u"\r\nr=" + repeat;
  }
  if (!timezone.IsEmpty()) out += u"\r\nz=" + timezone;
  if (!encryptionKey.IsEmpty()) out += u"\r\nk=" + encryptionKey;
  // Without the count check, a body with no attributes would get an empty line here, and Parse
  // would stop there and lose the media after it.
  if (getAttrCountAll() > 0) out += u"\r\n" + getSdpAttributes();
  for (const auto& item : media) out += u"\r\n" + item->getSdpMedia();
  out += u"\r\n";
  return out;
}

// Writes six fields: user, two zeros, "IN", address type and address. getOwnerID and getOwnerAddr
// rely on the positions 0 and 5.
void CSdpBody::setOwner(const CString& user, CString address, const CString& addressType) {
  owner.Format(u"%s %u %u IN %s %s", user.GetString(), 0u, 0u, addressType.GetString(),
               address.GetString());
}

const CString CSdpBody::getOwnerID() const { return getSubField(owner, 0); }
const CString CSdpBody::getOwnerAddr() const { return getSubField(owner, 5); }

void CSdpBody::setConnection(const CString& address, CString addressType) {
  connection.Format(u"IN %s %s", addressType.GetString(), address.GetString());
}

const CString CSdpBody::getConnAddr() const { return getSubField(connection, 2); }

// Changes the first time entry only, adding one if a parsed text had none; further entries stay.
void CSdpBody::setSessionTime(unsigned long start, unsigned long stop) {
  if (times.empty()) times.push_back(std::make_unique<SdpTimeDesc>());
  times.front()->start = start;
  times.front()->stop = stop;
}

unsigned long CSdpBody::getSessionStartTime() const {
  return times.empty() ? 0 : times.front()->start;
}

unsigned long CSdpBody::getSessionEndTime() const { return times.empty() ? 0 : times.front()->stop; }

void CSdpBody::setOptInfo(const WCHAR* text) { info = Text(text); }
void CSdpBody::setOptUri(const WCHAR* text) { uri = Text(text); }
void CSdpBody::setOptEmail(const WCHAR* text) { email = Text(text); }
void CSdpBody::setOptPhone(const WCHAR* text) { phone = Text(text); }
void CSdpBody::setOptBandwidth(const WCHAR* text) { bandwidth = Text(text); }
void CSdpBody::setOptTimezone(const WCHAR* text) { timezone = Text(text); }
void CSdpBody::setOptEncKey(const WCHAR* text) { encryptionKey = Text(text); }

// Stores a copy, so later changes to `item` have no effect; change the returned object instead.
// The body owns it, and the pointer survives further additions because the list holds pointers,
// not the items themselves.
CSdpMedia* CSdpBody::addMedia(CSdpMedia& item) {
  media.push_back(std::make_unique<CSdpMedia>(item));
  return media.back().get();
}

// The number of `id` picks the media type, and for audio and video it also becomes the format
// text: 0 gives "audio" with "0", 26 gives "video" with "26". From 120 to 123 it indexes `names`,
// so 121 gives "wb". In these ranges `mediaType` and `format` are ignored; numbers outside them
// use both.
CSdpMedia* CSdpBody::addMedia(CSdpMedia::SdpMediaIDs id, int port, const WCHAR* protocol,
                              const WCHAR* mediaType, const WCHAR* format) {
  const int value = static_cast<int>(id);
  CString number;
  number.Format(u"%d", value);
  std::unique_ptr<CSdpMedia> item;
  if (value == -1) {
    item = std::make_unique<CSdpMedia>(mediaType, port, protocol, format);
  } else if (value == 0 || (value >= 3 && value <= 18)) {
    item = std::make_unique<CSdpMedia>(u"audio", port, protocol, number);
  } else if (value == 25 || value == 26 || value == 28 || (value >= 31 && value <= 34) ||
             value == 110) {
    item = std::make_unique<CSdpMedia>(u"video", port, protocol, number);
  } else if (value >= 120 && value <= 123) {
    const WCHAR* names[] = {u"x-chat", u"wb", u"x-phone", u"x-ft"};
    item = std::make_unique<CSdpMedia>(u"application", port, protocol, names[value - 120]);
  } else if (value == 124) {
    // Protocol and format are fixed for this kind, whatever the caller passed.
    item = std::make_unique<CSdpMedia>(u"message", port, u"TCP/MSRP", u"*");
  } else {
    item = std::make_unique<CSdpMedia>(mediaType == nullptr ? u"audio" : mediaType, port, protocol,
                                       format);
  }
  media.push_back(std::move(item));
  return media.back().get();
}

// Destroys the item, so pointers to it die, and every later item moves down one index.
bool CSdpBody::removeMedia(int index) {
  if (index < 0 || index >= getMediaCount()) return false;
  media.erase(media.begin() + index);
  return true;
}

CSdpMedia* CSdpBody::getSdpMedia(int index) const {
  if (index < 0 || index >= getMediaCount()) return nullptr;
  return media[static_cast<size_t>(index)].get();
}

int CSdpBody::findMediaType(const WCHAR* mediaType) const {
  for (int i = 0; i < getMediaCount(); ++i) {
    if (EqualsNoCase(media[static_cast<size_t>(i)]->getMediaType(), mediaType)) return i;
  }
  return -1;
}

// Looks at the first format of each item only; an item that lists the id further on is not found.
int CSdpBody::findMediaType(CSdpMedia::SdpMediaIDs id) const {
  for (int i = 0; i < getMediaCount(); ++i) {
    if (media[static_cast<size_t>(i)]->getMediaID(0) == id) return i;
  }
  return -1;
}

int CSdpBody::getSdpMediaID(int mediaIndex, int format) const {
  const CSdpMedia* item = getSdpMedia(mediaIndex);
  return item == nullptr ? -1 : item->getMediaID(format);
}

const CString CSdpBody::getMediaType(int index) const {
  const CSdpMedia* item = getSdpMedia(index);
  return item == nullptr ? CString() : item->getMediaType();
}

// Returns -1 for a missing item, which keeps it apart from a port of 0.
int CSdpBody::getMediaPort(int index) const {
  const CSdpMedia* item = getSdpMedia(index);
  return item == nullptr ? -1 : item->getPortNum();
}

const CString CSdpBody::getMediaProtocol(int index) const {
  const CSdpMedia* item = getSdpMedia(index);
  return item == nullptr ? CString() : item->getProtocol();
}

const CString CSdpBody::getMediaPayloadFormat(int index) const {
  const CSdpMedia* item = getSdpMedia(index);
  return item == nullptr ? CString() : item->getMediaFormatAll();
}

const CString CSdpBody::getMediaSubType(int mediaIndex, int format) const {
  const CSdpMedia* item = getSdpMedia(mediaIndex);
  return item == nullptr ? CString() : item->getMimeSubType(format);
}

// Value 3 takes the letter at index 2, "A"; values outside 1 to 9 add nothing. It appends and does
// not replace, and getAttrForXType reads the first x-type, so a second call does not change what
// is read back.
void CSdpBody::addAttrForXType(X_CONF_TYPE_VALUES type) {
  const int value = static_cast<int>(type);
  if (value < 1 || value > 9) return;
  addAttrNameValue(u"x-type", CString(kXTypeLetters[value - 1]));
}

// Reverses addAttrForXType: "A" is found at index 2 and gives 3. The letter must match in case,
// and a value of any other length gives X_CONF_TYPE_NONE.
CSdpBody::X_CONF_TYPE_VALUES CSdpBody::getAttrForXType() const {
  const CString letter = getAttrValue(u"x-type", 0);
  if (letter.GetLength() != 1) return X_CONF_TYPE_NONE;
  for (int i = 0; i < 9; ++i) {
    if (letter[0] == kXTypeLetters[i]) return static_cast<X_CONF_TYPE_VALUES>(i + 1);
  }
  return X_CONF_TYPE_NONE;
}

// Fields count from 0, so index 1 of "IN IP4 host" is "IP4". The walk ends when `position` turns
// negative or a field comes back empty, so an index past the last field gives "".
const CString CSdpBody::getSubField(const CString& text, int index) {
  if (index < 0) return CString();
  int position = 0;
  for (int i = 0; position >= 0; ++i) {
    const CString field = CUtil::getSubField(text, u" ", position);
    if (field.IsEmpty()) return CString();
    if (i == index) return field;
  }
  return CString();
}

void CSdpBody::getSubField(CString& result, const CString& text, int index) {
  result = getSubField(text, index);
}

unsigned long CSdpBody::convertTimeToNtpTimestamp(unsigned long seconds) {
  // NTP counts seconds from 1900 and Unix time from 1970, 2208988800 seconds later. The mask keeps
  // the 32 bits of the NTP seconds field where unsigned long is wider, so 2085978496 wraps to 0.
  return (seconds + 2208988800UL) & 0xFFFFFFFFUL;
}

unsigned long CSdpBody::getCurrentNtpTimestamp() {
  return convertTimeToNtpTimestamp(CUtil::getSysTime());
}
