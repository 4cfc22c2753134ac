// CSipResponseShaper: answers written from the parsed request.
#include "ketrel/agent/sip_response_shaper.h"

#include <algorithm>
#include <climits>
#include <string>
#include <unordered_map>

#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/support/token_list.h"
#include "ketrel/support/wire_text.h"

namespace {

// Place in the written order and written name of a header key, as the header
// set gives them to a header stored under that name.
struct Placement {
  // INT_MAX for a header outside the fixed order, which sorts it behind the others.
  int rank;
  CString name;
};

// Learns the placement by storing a dummy value under the key in an empty header set and reading
// back the entry's rank and written name, so the order is not repeated here. Each thread keeps its
// own cache and needs no lock. Nothing is erased from it and map nodes do not move, so the
// returned reference stays valid while the thread lives.
const Placement& PlacementOf(const CString& key) {
  thread_local std::unordered_map<std::u16string, Placement> known;
  auto found = known.find(key.str());
  if (found != known.end()) return found->second;
  CSipHeaderSet scratch{CString()};
  scratch.SetHeaderValue(key, u"x");
  // A header outside the fixed order goes after every header of the request.
  Placement placement{INT_MAX, key};
  if (scratch.map != nullptr) {
    for (const CSipHeaderMap::Entry* entry : scratch.map->Ordered()) {
      if (entry->Key().CompareNoCase(key) == 0 && entry->listedKey != nullptr) {
        placement = Placement{entry->rank, entry->WrittenName()};
      }
    }
  }
  return known.emplace(key.str(), placement).first->second;
}

void AppendLine(std::u16string& out, const CString& name, const CString& value) {
  out += name.str();
  out += u": ";
  out += value.str();
  out += u"\r\n";
}

CString Decimal(int value) {
  std::u16string text;
  for (const char digit : std::to_string(value)) text += static_cast<char16_t>(digit);
  return CString(std::u16string_view(text));
}

bool IsSdp(const CString& content_type) {
  // The prefix is exactly 15 characters long, so a type followed by parameters, such as
  // "application/sdp;x=1", counts as SDP too.
  return content_type.Left(15).CompareNoCase(u"application/sdp") == 0;
}

}  // namespace

CSipResponseShaper::CSipResponseShaper(CSipMessage& request, int code, const WCHAR* reason)
    : request_(request),
      code_(code),
      reason_(reason != nullptr ? reason : CSipResponseBuilder::GetReasonPhrase(code)) {
  // The reason is written on the status line: no line break may enter it.
  reason_.Replace(u'\r', u' ');
  reason_.Replace(u'\n', u' ');
  if (request_.headers != nullptr && request_.headers->to != nullptr) {
    request_to_tag_ = request_.headers->to->tag;
  }
  // Starts equal to the request's tag; Encode rewrites To only when the two differ.
  to_tag_ = request_to_tag_;
}

SIP_METHOD_TYPE CSipResponseShaper::GetMethod() const { return request_.method; }

void CSipResponseShaper::SetToTag(const CString& tag) {
  if (request_to_tag_.IsEmpty() && code_ != 100) to_tag_ = tag;
}

// Keeps at most one change per key, so the last call wins: Set after Remove brings the header
// back. A replaced change keeps its earlier place in the vector.
void CSipResponseShaper::Put(const WCHAR* name, bool remove, const CString& value) {
  const CString key = CSipHeaderSet::KeyOf(name);
  for (Change& change : changes_) {
    if (change.key == key) {
      change.remove = remove;
      change.value = value;
      return;
    }
  }
  changes_.push_back(Change{key, remove, value});
}

void CSipResponseShaper::Set(const WCHAR* name, const CString& value) { Put(name, false, value); }

void CSipResponseShaper::Remove(const WCHAR* name) { Put(name, true, CString()); }

void CSipResponseShaper::SetBody(const WCHAR* content_type, const CString& body) {
  content_type_ = content_type != nullptr ? content_type : u"";
  body_ = body;
  if (!body_.IsEmpty() && IsSdp(content_type_)) {
    const int length = body_.GetLength();
    // The length test guards the two index reads. A body "v=0" becomes "v=0" plus CRLF, while an
    // empty one never gets here and so still counts as no body.
    if (length < 2 || body_[length - 2] != u'\r' || body_[length - 1] != u'\n') body_ += u"\r\n";
  }
}

// Encode asks this only for headers that no change names. The key must be in the header map's key
// form, since the comparisons are exact.
bool CSipResponseShaper::CopiesFromRequest(const CString& key) const {
  if (key == u"via" || key == u"from" || key == u"to" || key == u"call-id" || key == u"cseq") {
    return true;
  }
  const SIP_METHOD_TYPE method = request_.method;
  const bool success = code_ >= 200 && code_ < 300;
  if (key == u"timestamp") return code_ == 100;
  if (key == u"record-route") {
    // Answers that make a dialog carry the route set back to the caller.
    if (method == SIP_METHOD_INVITE) return code_ > 100 && code_ < 300;
    return success && (method == SIP_METHOD_SUBSCRIBE || method == SIP_METHOD_REFER ||
                       method == SIP_METHOD_NOTIFY);
  }
  // A registration's answer reports the expiry it granted; an INVITE's keeps
  // the session interval it accepted unless the answer names another.
  if (key == u"expires") return method == SIP_METHOD_REGISTER && code_ < 300;
  if (key == u"session-expires") return method == SIP_METHOD_INVITE && code_ > 100 && code_ < 300;
  return false;
}

CString CSipResponseShaper::Encode() const {
  // The changes every answer makes, after the ones asked for.
  std::vector<Change> changes = changes_;
  // Works on the local copy, so Encode leaves the object as it was and can be called again. It
  // overwrites what the caller asked for, which is how the fixed rules win. Keys are compared as
  // given, without KeyOf, so they must be written in key form.
  auto put = [&changes](const WCHAR* key, bool remove, const CString& value) {
    for (Change& change : changes) {
      if (change.key == key) {
        change.remove = remove;
        change.value = value;
        return;
      }
    }
    changes.push_back(Change{key, remove, value});
  };
  const SIP_METHOD_TYPE method = request_.method;
  for (const WCHAR* key : {u"max-forwards", u"sip-if-match", u"authorization",
                           u"proxy-authorization"}) {
    put(key, true, CString());
  }
  const bool keeps_allow =
      code_ == 405 || (code_ >= 200 && code_ < 300 &&
                       (method == SIP_METHOD_INVITE || method == SIP_METHOD_OPTIONS));
  if (!keeps_allow) put(u"allow", true, CString());
  if (code_ >= 300) put(u"expires", true, CString());
  // With the rule above, a 302 loses Expires but may keep a Contact that was set, while a 404
  // loses both.
  if (code_ >= 400) put(u"contact", true, CString());
  const bool has_body = !body_.IsEmpty();
  if (has_body && !content_type_.IsEmpty()) {
    put(u"content-type", false, content_type_);
  } else {
    put(u"content-type", true, CString());
  }
  // Put in every answer, with or without a body, so the request's own Content-Length is never
  // copied. Clamping before the cast keeps a huge length from turning negative.
  put(u"content-length", false,
      Decimal(static_cast<int>(std::min<size_t>(ketrel::WireLength(body_), INT_MAX))));

  std::u16string out;
  out.reserve(512 + static_cast<size_t>(body_.GetLength()));
  out += u"SIP/2.0 ";
  out += Decimal(code_).str();
  out += u' ';
  out += reason_.str();
  out += u"\r\n";

  // Headers the request lacks go in their place of the written order.
  struct Added {
    int rank;
    const Change* change;
  };
  std::vector<Added> added;
  std::vector<const CSipHeaderMap::Entry*> entries;
  if (request_.headers != nullptr && request_.headers->map != nullptr) {
    entries = request_.headers->map->Ordered();
  }
  // Collects the changes whose header the request does not have; a removal of an absent header
  // needs no work. The stored pointers lead into the local vector, which must not grow from here
  // on.
  for (const Change& change : changes) {
    if (change.remove) continue;
    const bool present = std::any_of(entries.begin(), entries.end(), [&](const auto* entry) {
      return entry->Key() == change.key;
    });
    if (!present) added.push_back(Added{PlacementOf(change.key).rank, &change});
  }
  // Stable, so headers of equal rank, such as several unlisted ones at INT_MAX, keep the order in
  // which they were first asked for.
  std::stable_sort(added.begin(), added.end(),
                   [](const Added& a, const Added& b) { return a.rank < b.rank; });
  auto next_added = added.begin();
  // Writes the waiting headers that rank below the entry about to be handled. With added ranks 3
  // and 8 and entries 5 and 9, rank 3 goes out before 5 and rank 8 before 9. It also runs for
  // entries that are then dropped, which does not disturb the order.
  auto write_added_before = [&](int rank) {
    for (; next_added != added.end() && next_added->rank < rank; ++next_added) {
      AppendLine(out, PlacementOf(next_added->change->key).name, next_added->change->value);
    }
  };

  SipNameAddr* to = request_.headers != nullptr ? request_.headers->to : nullptr;
  for (const CSipHeaderMap::Entry* entry : entries) {
    write_added_before(entry->rank);
    const CString& key = entry->Key();
    const Change* change = nullptr;
    for (const Change& candidate : changes) {
      if (candidate.key == key) change = &candidate;
    }
    if (change != nullptr) {
      // One line replaces all the values the request had under this name.
      if (!change->remove) AppendLine(out, entry->WrittenName(), change->value);
      continue;
    }
    if (!CopiesFromRequest(key)) continue;
    // Only a tag added by SetToTag makes the two differ; otherwise To falls through and is copied
    // with its values unchanged.
    if (key == u"to" && to != nullptr && to_tag_ != request_to_tag_) {
      AppendLine(out, entry->WrittenName(), request_.headers->TaggedValue(u"to", to_tag_));
      continue;
    }
    const CTokenList* list = entry->list;
    // One line per value, in the request's order: three Via values give three Via lines. Via order
    // matters because the answer travels back along it.
    for (int i = 0; i < list->m_nCount; ++i) {
      AppendLine(out, entry->WrittenName(), list->m_pList->ElementAt(i));
    }
  }
  // Whatever ranks at or above the last entry is still waiting, including the headers at INT_MAX,
  // which the strict comparison above never lets through.
  for (; next_added != added.end(); ++next_added) {
    AppendLine(out, PlacementOf(next_added->change->key).name, next_added->change->value);
  }
  // The empty line ends the headers and is needed even when no body follows.
  out += u"\r\n";
  if (has_body) out += body_.str();
  return CString(std::u16string_view(out));
}
