// ReadXml: the parser behind CXmlDoc. It builds a TinyXML tree without
// recursion and counts element depth as it goes, so no input can exhaust the
// stack.
#pragma once

#include <cstddef>

class TiXmlDocument;

namespace ketrel {

// The deepest element nesting ReadXml accepts (the root is depth 1).
constexpr int kMaxXmlDepth = 256;
// The most nodes (elements, texts, comments, declarations and other markup)
// one document may have, and the most attributes one element may have: a text
// within the read bound cannot make a tree out of proportion to what the
// library reads (the attribute bound also caps the duplicate check's work).
constexpr int kMaxXmlNodes = 65536;
constexpr int kMaxXmlAttributes = 256;

// Parses `size` bytes in the legacy single-byte encoding into `document`,
// which must be empty. Texts keep their blanks; texts of blanks only are
// dropped; the five named entities and numeric references are decoded (a
// reference past 0x7F through the ANSI code page, '?' where it has none).
// Reading stops quietly at text outside any element, as after the root.
// False, with `document` cleared, on malformed markup or a NUL byte, on
// nesting deeper than kMaxXmlDepth, on more than kMaxXmlNodes nodes or an
// element with more than kMaxXmlAttributes attributes, or when no root element
// is read.
bool ReadXml(const char* text, size_t size, TiXmlDocument& document);

}  // namespace ketrel
