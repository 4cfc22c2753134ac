// ReadXml: one pass over the text with an explicit stack of open elements.
#include "ketrel/support/xml_reader.h"

#include <tinyxml.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "ketrel/support/convert.h"

namespace ketrel {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Bytes past 0x7E count as name characters, as multi-byte names need.
bool IsNameStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u > 0x7E || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '_';
}

bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

class Reader {
 public:
  Reader(const char* text, size_t size, TiXmlDocument& document)
      : p_(text), end_(text + size), document_(document) {}

  bool Run() {
    SkipBlanks();
    while (p_ < end_ && *p_ == '<') {
      if (!ReadMarkup()) return false;
      if (!open_.empty()) {
        if (!ReadContent()) return false;
      }
      SkipBlanks();
    }
    return document_.RootElement() != nullptr;
  }

 private:
  bool StartsWith(const char* token) const {
    size_t n = strlen(token);
    return static_cast<size_t>(end_ - p_) >= n && memcmp(p_, token, n) == 0;
  }

  bool StartsWithNoCase(const char* token) const {
    size_t n = strlen(token);
    if (static_cast<size_t>(end_ - p_) < n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (tolower(static_cast<unsigned char>(p_[i])) != token[i]) return false;
    }
    return true;
  }

  void SkipBlanks() {
    while (p_ < end_ && IsBlank(*p_)) ++p_;
  }

  // The position of `token` from p_, or null.
  const char* Find(const char* token) const {
    size_t n = strlen(token);
    for (const char* q = p_; static_cast<size_t>(end_ - q) >= n; ++q) {
      if (memcmp(q, token, n) == 0) return q;
    }
    return nullptr;
  }

  // Takes one node of the tree's allowance; false once it is spent.
  bool Allow() { return ++nodes_ <= kMaxXmlNodes; }

  void Link(TiXmlNode* node) {
    if (open_.empty()) {
      document_.LinkEndChild(node);
    } else {
      open_.back()->LinkEndChild(node);
    }
  }

  bool ReadName(std::string& name) {
    if (p_ >= end_ || !IsNameStart(*p_)) return false;
    const char* start = p_;
    while (p_ < end_ && IsNameChar(*p_)) ++p_;
    name.assign(start, p_);
    return true;
  }

  // Appends the decoding of the reference at p_ ('&') and steps past it; an
  // unknown name keeps the '&' as it stands. False for a malformed number.
  bool ReadEntity(std::string& out) {
    static const struct {
      const char* text;
      char value;
    } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    if (end_ - p_ > 2 && p_[1] == '#') {
      const char* q = p_ + 2;
      bool hex = *q == 'x';
      if (hex) ++q;
      unsigned long code = 0;
      const char* digits = q;
      for (; q < end_ && *q != ';'; ++q) {
        int digit;
        if (*q >= '0' && *q <= '9') {
          digit = *q - '0';
        } else if (hex && *q >= 'a' && *q <= 'f') {
          digit = *q - 'a' + 10;
        } else if (hex && *q >= 'A' && *q <= 'F') {
          digit = *q - 'A' + 10;
        } else {
          return false;
        }
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
        if (code > 0xFFFF) return false;
      }
      if (q >= end_ || q == digits || code == 0 || (code >= 0xD800 && code <= 0xDFFF)) {
        return false;
      }
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else {
        const WCHAR wide[2] = {static_cast<WCHAR>(code), 0};
        // A character the code page lacks reads as '?', as the page's own
        // conversion writes it.
        CW2A narrow(wide);
        out += narrow != nullptr ? static_cast<char*>(narrow) : "?";
      }
      p_ = q + 1;
      return true;
    }
    for (const auto& named : kNamed) {
      if (StartsWith(named.text)) {
        out += named.value;
        p_ += strlen(named.text);
        return true;
      }
    }
    out += *p_++;
    return true;
  }

  // Reads decoded text up to `stop` (not consumed); false when the text ends
  // first or holds a malformed reference.
  bool ReadText(char stop, std::string& out) {
    while (p_ < end_ && *p_ != stop) {
      if (*p_ == '&') {
        if (!ReadEntity(out)) return false;
      } else {
        out += *p_++;
      }
    }
    return p_ < end_;
  }

  // name = 'value' | "value" | value (up to a blank, '/' or '>').
  bool ReadAttribute(std::string& name, std::string& value) {
    if (!ReadName(name)) return false;
    SkipBlanks();
    if (p_ >= end_ || *p_ != '=') return false;
    ++p_;
    SkipBlanks();
    if (p_ >= end_) return false;
    if (*p_ == '\'' || *p_ == '"') {
      char quote = *p_++;
      if (!ReadText(quote, value)) return false;
      ++p_;
      return true;
    }
    while (p_ < end_ && !IsBlank(*p_) && *p_ != '/' && *p_ != '>') {
      if (*p_ == '\'' || *p_ == '"') return false;
      value += *p_++;
    }
    return true;
  }

  bool ReadStartTag() {
    ++p_;  // '<'
    std::string name;
    if (!ReadName(name) || !Allow()) return false;
    auto* element = new TiXmlElement(name.c_str());
    int attributes = 0;
    Link(element);
    for (;;) {
      SkipBlanks();
      if (p_ >= end_) return false;
      if (*p_ == '/') {
        ++p_;
        if (p_ >= end_ || *p_ != '>') return false;
        ++p_;
        return true;
      }
      if (*p_ == '>') {
        ++p_;
        if (open_.size() >= static_cast<size_t>(kMaxXmlDepth)) return false;
        open_.push_back(element);
        return true;
      }
      std::string attribute;
      std::string value;
      if (!ReadAttribute(attribute, value) || ++attributes > kMaxXmlAttributes) return false;
      if (element->Attribute(attribute.c_str()) != nullptr) return false;
      element->SetAttribute(attribute.c_str(), value.c_str());
    }
  }

  // "</name" blanks ">" for the innermost open element.
  bool ReadEndTag() {
    const std::string& name = open_.back()->ValueStr();
    p_ += 2;
    if (static_cast<size_t>(end_ - p_) < name.size() ||
        memcmp(p_, name.data(), name.size()) != 0) {
      return false;
    }
    p_ += name.size();
    SkipBlanks();
    if (p_ >= end_ || *p_ != '>') return false;
    ++p_;
    open_.pop_back();
    return true;
  }

  // Value between `open` (at p_) and `close`.
  bool ReadDelimited(const char* open, const char* close, std::string& value) {
    p_ += strlen(open);
    const char* stop = Find(close);
    if (stop == nullptr) return false;
    value.assign(p_, stop);
    p_ = stop + strlen(close);
    return true;
  }

  // "<?xml" up to the first ">" outside the values of version, encoding and
  // standalone, which are kept; other words are passed over.
  bool ReadDeclaration() {
    p_ += 5;
    std::string version;
    std::string encoding;
    std::string standalone;
    for (;;) {
      SkipBlanks();
      if (p_ >= end_) return false;
      if (*p_ == '>') {
        ++p_;
        break;
      }
      if (!StartsWithNoCase("version") && !StartsWithNoCase("encoding") &&
          !StartsWithNoCase("standalone")) {
        while (p_ < end_ && *p_ != '>' && !IsBlank(*p_)) ++p_;
        continue;
      }
      std::string name;
      std::string value;
      if (!ReadAttribute(name, value)) return false;
      for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      if (name == "version") version = value;
      if (name == "encoding") encoding = value;
      if (name == "standalone") standalone = value;
    }
    if (!Allow()) return false;
    Link(new TiXmlDeclaration(version.c_str(), encoding.c_str(), standalone.c_str()));
    return true;
  }

  // One markup item at p_ ('<'), other than an end tag.
  bool ReadMarkup() {
    std::string value;
    if (StartsWithNoCase("<?xml")) return ReadDeclaration();
    if (StartsWith("<!--")) {
      if (!ReadDelimited("<!--", "-->", value) || !Allow()) return false;
      auto* comment = new TiXmlComment();
      comment->SetValue(value);
      Link(comment);
      return true;
    }
    if (StartsWith("<![CDATA[")) {
      if (!ReadDelimited("<![CDATA[", "]]>", value) || !Allow()) return false;
      auto* text = new TiXmlText(value);
      text->SetCDATA(true);
      Link(text);
      return true;
    }
    if (end_ - p_ > 1 && IsNameStart(p_[1])) return ReadStartTag();
    // Anything else up to the next '>' is kept as it stands.
    if (!ReadDelimited("<", ">", value) || !Allow()) return false;
    auto* unknown = new TiXmlUnknown();
    unknown->SetValue(value);
    Link(unknown);
    return true;
  }

  // The content of open elements until none is open.
  bool ReadContent() {
    while (!open_.empty()) {
      if (p_ >= end_) return false;
      if (*p_ != '<') {
        std::string text;
        if (!ReadText('<', text)) return false;
        bool blank = true;
        for (char c : text) blank = blank && IsBlank(c);
        if (blank) continue;
        if (!Allow()) return false;
        open_.back()->LinkEndChild(new TiXmlText(text));
        continue;
      }
      if (StartsWith("</")) {
        if (!ReadEndTag()) return false;
        continue;
      }
      if (!ReadMarkup()) return false;
    }
    return true;
  }

  const char* p_;
  const char* end_;
  TiXmlDocument& document_;
  std::vector<TiXmlElement*> open_;  // borrowed from the tree
  int nodes_ = 0;                    // nodes made so far
};

}  // namespace

bool ReadXml(const char* text, size_t size, TiXmlDocument& document) {
  if (text == nullptr || memchr(text, 0, size) != nullptr ||
      !Reader(text, size, document).Run()) {
    document.Clear();
    return false;
  }
  return true;
}

}  // namespace ketrel
