// Cost per byte of parsing the shapes a hostile peer can grow, from 8 KiB to
// 64 KiB (bodies to 1 MiB): Ketrel's message model (ParseBytes, then
// EncodeBytes; SDP bodies also through CSdpBody) beside sofia-sip (msg_make,
// then msg_as_string; SDP through sdp_parse) on the same bytes. A parser that
// runs in time linear in its input keeps its cost per byte as the input grows.
//
//   ketrel_parse_scaling_bench [Google Benchmark options]
//
// run_parse_scaling.sh prints the rows as one table with the growth of each
// row's cost per byte over its 8 KiB row. A program, never a test.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "ketrel/message/sdp_body.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/support/wire_text.h"

#if KETREL_BENCH_HAS_SOFIA
#include <sofia-sip/msg.h>
#include <sofia-sip/sdp.h>
#include <sofia-sip/sip_header.h>
#include <sofia-sip/su_alloc.h>
#endif

namespace {

// ---- Shapes: each makes a whole message of about `size` bytes.

// An INVITE around the grown part.
std::string Request(const std::string& request_uri, const std::string& extra_headers,
                    const std::string& body, const char* content_type) {
  // The size asked of a shape applies to its grown part or body; these fixed lines come on top of
  // it.
  std::string out = "INVITE " + request_uri + " SIP/2.0\r\n";
  out += "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK776asdhds\r\n";
  out += "Max-Forwards: 70\r\n";
  out += "To: <sip:bob@example.com>\r\n";
  out += "From: <sip:alice@example.com>;tag=1928301774\r\n";
  out += "Call-ID: a84b4c76e66710@192.0.2.1\r\n";
  out += "CSeq: 314159 INVITE\r\n";
  out += "Contact: <sip:alice@192.0.2.1>\r\n";
  // Goes in as it is, so it must be empty or end each of its lines with CR LF; otherwise the next
  // header would run into it.
  out += extra_headers;
  // A null type leaves the header out, which the shapes without a body use.
  if (content_type != nullptr) out += std::string("Content-Type: ") + content_type + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

// Pieces made by `piece(i)` joined by `separator` until `size` bytes.
template <typename Piece>
std::string Grown(size_t size, const char* separator, Piece piece) {
  // The size is tested before each piece, so the result is never shorter than asked and overshoots
  // by less than one separator and piece. Size 8 with ";" gives "p0=v" (4 bytes), then "p0=v;p1=v"
  // (9 bytes), and stops. Size 0 gives an empty string.
  std::string out;
  for (int i = 0; out.size() < size; ++i) {
    if (i > 0) out += separator;
    out += piece(i);
  }
  return out;
}

// prefix, i, suffix.
std::string Numbered(const char* prefix, int i, const char* suffix) {
  std::string out(prefix);
  out += std::to_string(i);
  out += suffix;
  return out;
}

// Ends with a media line, so attribute lines added after it belong to that audio stream and not to
// the session.
std::string SdpHead() {
  return "v=0\r\no=alice 2890844526 2890844526 IN IP4 192.0.2.1\r\ns=-\r\n"
         "c=IN IP4 192.0.2.1\r\nt=0 0\r\nm=audio 49170 RTP/AVP 0 8\r\n";
}

std::string SdpAttributeLines(size_t size) {
  std::string body = SdpHead();
  // The body's current length serves as the number, and as it grows with each line no attribute
  // name repeats. The head is 112 bytes, so the first line is x-attr112; that line is 19 bytes
  // long and the next is x-attr131.
  while (body.size() < size)
    body += Numbered("a=x-attr", static_cast<int>(body.size()), ":value\r\n");
  return Request("sip:bob@example.com", "", body, "application/sdp");
}

std::string SdpMediaLines(size_t size) {
  std::string body = SdpHead();
  while (body.size() < size) {
    // The remainder keeps the port between 1024 and 61023, inside the 16-bit range however long
    // the body grows. A body of 112 bytes gives port 1136; one of 60100 bytes gives 1124.
    body += Numbered("m=audio ", static_cast<int>(body.size() % 60000 + 1024), " RTP/AVP 0\r\n");
  }
  return Request("sip:bob@example.com", "", body, "application/sdp");
}

// Only the body grows, and it is one run of the same letter without a line break, so the header
// work is the same at every size.
std::string TextBody(size_t size) {
  return Request("sip:bob@example.com", "", std::string(size, 'x'), "text/plain");
}

// Every parameter name is different (p0, p1, ...), so a parser that compares each new name with
// the earlier ones shows it as a rising cost per byte.
std::string RequestUriParams(size_t size) {
  return Request(
      "sip:bob@example.com;" + Grown(size, ";", [](int i) { return Numbered("p", i, "=v"); }), "",
      "", nullptr);
}

std::string RequestUriHeaders(size_t size) {
  return Request(
      "sip:bob@example.com?" + Grown(size, "&", [](int i) { return Numbered("h", i, "=v"); }), "",
      "", nullptr);
}

std::string ToUriParams(size_t size) {
  // The message's own To is replaced by the grown one.
  std::string message = Request("sip:bob@example.com", "", "", nullptr);
  // Must match the line Request writes byte for byte. If it did not, find would return npos and
  // replace would throw std::out_of_range.
  const std::string to = "To: <sip:bob@example.com>\r\n";
  message.replace(message.find(to), to.size(),
                  "To: <sip:bob@example.com;" +
                      Grown(size, ";", [](int i) { return Numbered("p", i, "=v"); }) + ">\r\n");
  return message;
}

// Each piece ends its own line, hence the empty separator. The result is many short headers with
// distinct names instead of one long header.
std::string HeaderNames(size_t size) {
  return Request("sip:bob@example.com",
                 Grown(size, "", [](int i) { return Numbered("X-Header-", i, ": v\r\n"); }), "",
                 nullptr);
}

std::string HeaderParams(size_t size) {
  return Request("sip:bob@example.com",
                 "Subscription-State: active;" +
                     Grown(size, ";", [](int i) { return Numbered("p", i, "=v"); }) + "\r\n",
                 "", nullptr);
}

std::string ViaLines(size_t size) {
  return Request("sip:bob@example.com",
                 Grown(size, "",
                       [](int i) {
                         return Numbered("Via: SIP/2.0/UDP 192.0.2.", i % 250 + 1,
                                         ";branch=z9hG4bK") +
                                Numbered("", i, "\r\n");
                       }),
                 "", nullptr);
}

// One header line holds all the entries, parted by commas, and stands beside the single Contact
// from Request. The expires parameter is outside the angle brackets, so it belongs to the entry
// and not to its URI.
std::string ContactEntries(size_t size) {
  return Request(
      "sip:bob@example.com",
      "Contact: " +
          Grown(size, ", ", [](int i) { return Numbered("<sip:a", i, "@192.0.2.1>;expires=60"); }) +
          "\r\n",
      "", nullptr);
}

// Here lr is inside the angle brackets and so is a parameter of the URI, unlike expires in the
// Contact entries.
std::string RouteEntries(size_t size) {
  return Request(
      "sip:bob@example.com",
      "Record-Route: " +
          Grown(size, ", ", [](int i) { return Numbered("<sip:p", i, ".example.com;lr>"); }) +
          "\r\n",
      "", nullptr);
}

// A line break followed by a space continues the header, so this is one Subject over many lines:
// "Subject: w0", then " w1", then " w2".
std::string FoldedLines(size_t size) {
  return Request(
      "sip:bob@example.com",
      "Subject: " + Grown(size, "\r\n ", [](int i) { return Numbered("w", i, ""); }) + "\r\n", "",
      nullptr);
}

// Commas part the parameters of a single credential here, where in Contact and Record-Route they
// part whole entries. Every value is a quoted string.
std::string DigestParams(size_t size) {
  return Request("sip:bob@example.com",
                 "Authorization: Digest username=\"alice\", realm=\"example.com\", " +
                     Grown(size, ", ", [](int i) { return Numbered("x", i, "=\"v\""); }) + "\r\n",
                 "", nullptr);
}

// ---- Parsers.

size_t KetrelMessage(const std::string& bytes, bool sdp) {
  CSipMessage message;
  // A refused message returns 0, which Run shows as taken = 0; its time is then that of the
  // refusal, not of a full parse.
  if (!message.ParseBytes(bytes.data(), bytes.size())) return 0;
  if (sdp) {
    CSdpBody body(message.body);
    // Uses the count so that the SDP parse is not optimized away. It does not affect the return
    // value, which is the length of the encoded message.
    benchmark::DoNotOptimize(body.getMediaCount());
  }
  return message.EncodeBytes().size();
}

#if KETREL_BENCH_HAS_SOFIA
size_t SofiaMessage(const std::string& bytes, bool sdp) {
  msg_t* message =
      msg_make(sip_default_mclass(), 0, bytes.data(), static_cast<ssize_t>(bytes.size()));
  if (message == nullptr) return 0;
  size_t length = 0;
  sip_t* sip = sip_object(message);
  // A message without a payload has nothing for sdp_parse to read, so both pointers are checked
  // first.
  if (sdp && sip != nullptr && sip->sip_payload != nullptr) {
    sdp_parser_t* parser = sdp_parse(msg_home(message), sip->sip_payload->pl_data,
                                     static_cast<issize_t>(sip->sip_payload->pl_len), 0);
    if (sdp_session(parser) == nullptr) length = 0;
    sdp_parser_free(parser);
  }
  char* out = msg_as_string(msg_home(message), message, nullptr, 0, &length);
  if (out == nullptr) length = 0;
  msg_destroy(message);
  return length;
}
#endif

using Shape = std::string (*)(size_t);
using Parse = size_t (*)(const std::string&, bool);

void Run(benchmark::State& state, Shape shape, Parse parse, bool sdp) {
  // Built once before the timed loop, so the cost of making the shape is not measured and every
  // iteration parses the same bytes.
  const std::string bytes = shape(static_cast<size_t>(state.range(0)));
  size_t written = 0;
  for (auto _ : state) {
    written = parse(bytes, sdp);
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  // Seconds per byte (shown with an SI prefix: "1.2n" is 1.2 ns).
  state.counters["per_byte"] = benchmark::Counter(
      static_cast<double>(bytes.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["taken"] = written > 0 ? 1 : 0;  // 0: the parser refused the message
}

struct Row {
  const char* name;
  Shape shape;
  bool sdp;
  bool body;  // grown to 1 MiB
};

// The flags are sdp, then body. TextBody has false and true: its body grows to 1 MiB, but there is
// no SDP in it to parse.
const Row kRows[] = {
    {"SdpAttributeLines", &SdpAttributeLines, true, true},
    {"SdpMediaLines", &SdpMediaLines, true, true},
    {"TextBody", &TextBody, false, true},
    {"RequestUriParams", &RequestUriParams, false, false},
    {"RequestUriHeaders", &RequestUriHeaders, false, false},
    {"ToUriParams", &ToUriParams, false, false},
    {"HeaderNames", &HeaderNames, false, false},
    {"HeaderParams", &HeaderParams, false, false},
    {"ViaLines", &ViaLines, false, false},
    {"ContactEntries", &ContactEntries, false, false},
    {"RouteEntries", &RouteEntries, false, false},
    {"FoldedLines", &FoldedLines, false, false},
    {"DigestParams", &DigestParams, false, false},
};

void Register(const char* parser, const Row& row, Parse parse) {
  const std::string name = std::string(parser) + "/" + row.name;
  // The row and the function are captured by value, since the benchmark runs only after this call
  // has returned.
  auto* bench = benchmark::RegisterBenchmark(name.c_str(), [row, parse](benchmark::State& state) {
    Run(state, row.shape, parse, row.sdp);
  });
  // 8192 and 65536 bytes, a factor of 8: a linear parser takes about 8 times as long and keeps
  // per_byte level, while a quadratic one nears 64 times as long and 8 times the cost per byte.
  bench->Arg(8 << 10)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);
  // 1048576 bytes, 128 times the smallest size, for the shapes that grow in the body and not in
  // the headers.
  if (row.body) bench->Arg(1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Row& row : kRows) {
    Register("ketrel", row, &KetrelMessage);
#if KETREL_BENCH_HAS_SOFIA
    Register("sofia-sip", row, &SofiaMessage);
#endif
  }
  // Takes the options it knows out of argv, so whatever is left is unknown and ends the program
  // with 1 before any row runs.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
