// Parse plus re-encode of typical SIP messages (INVITE with SDP, 200 OK with
// SDP, REGISTER with credentials, NOTIFY, MESSAGE) by Ketrel's message model
// and, for comparison, by osip2's and sofia-sip's parsers, on the same bytes.
// Prints messages per second and heap allocations per message for each; run
// under callgrind (run_message_bench.sh) for instructions per message.
//
//   ketrel_message_bench [--parser ketrel|osip2|sofia|all] [--rounds N]
//
// A program, never a test.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ketrel/message/sip_message.h"

#if KETREL_BENCH_HAS_OSIP2
#include <osipparser2/osip_message.h>
#include <osipparser2/osip_parser.h>
#endif
#if KETREL_BENCH_HAS_SOFIA
#include <sofia-sip/msg.h>
#include <sofia-sip/sip_header.h>
#include <sofia-sip/su_alloc.h>
#endif
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

// ---- Heap allocations, counted by wrapping the C allocator (operator new
// comes here too). Not with a sanitizer, which brings its own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KETREL_BENCH_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KETREL_BENCH_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef KETREL_BENCH_COUNTS_ALLOCATIONS
#define KETREL_BENCH_COUNTS_ALLOCATIONS 1
#endif

namespace {
// Sends five fixed SIP messages through each parser built in: once untimed to report failures,
// then `rounds` times against a steady clock. Corpus supplies the bytes and Parsers the functions,
// which share one signature, so every parser gets the same input through the same kind of call.
// The allocator wrappers add to this one counter, and main takes its difference across the timed
// loop, so earlier allocations do not count. It is a plain integer because the code here starts no
// threads.
unsigned long long g_allocations = 0;
}  // namespace

#if KETREL_BENCH_COUNTS_ALLOCATIONS
extern "C" {
// glibc's own entry points. The wrappers have to forward to these names, as a call to malloc from
// inside malloc would recurse without end.
void* __libc_malloc(size_t size) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void* __libc_realloc(void* block, size_t size) noexcept;
void __libc_free(void* block) noexcept;
void* malloc(size_t size) noexcept {
  ++g_allocations;
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
  ++g_allocations;
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) noexcept {
  // Counts one per call, whether the block grows in place or moves, so a string that grows in
  // three steps through realloc adds three.
  ++g_allocations;
  return __libc_realloc(block, size);
}
// Adds nothing to the count, but is defined with the others so that blocks from __libc_malloc go
// back to the same allocator.
void free(void* block) noexcept { __libc_free(block); }
}
#endif

namespace {

// Corpus relies on two things in each of these texts: a blank line before the body, and a
// Content-Length header spelled exactly this way with one space after the colon. The number
// written here does not matter, as it is replaced.
const char* const kInvite =
    "INVITE sip:bob@biloxi.com SIP/2.0\r\n"
    "Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bKnashds8;rport\r\n"
    "Max-Forwards: 70\r\n"
    "To: Bob <sip:bob@biloxi.com>\r\n"
    "From: Alice <sip:alice@atlanta.com>;tag=1928301774\r\n"
    "Call-ID: a84b4c76e66710@pc33.atlanta.com\r\n"
    "CSeq: 314159 INVITE\r\n"
    "Contact: <sip:alice@pc33.atlanta.com>\r\n"
    "Allow: INVITE, ACK, BYE, OPTIONS, CANCEL, REGISTER, MESSAGE, SUBSCRIBE, NOTIFY, INFO\r\n"
    "Supported: timer\r\n"
    "Content-Type: application/sdp\r\n"
    "Content-Length: 231\r\n"
    "\r\n"
    "v=0\r\n"
    "o=alice 2890844526 2890844526 IN IP4 pc33.atlanta.com\r\n"
    "s=-\r\n"
    "c=IN IP4 192.0.2.101\r\n"
    "t=0 0\r\n"
    "m=audio 49172 RTP/AVP 0 8 18 101\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:18 G729/8000\r\n"
    "a=fmtp:18 annexb=no\r\n"
    "a=rtpmap:101 telephone-event/8000\r\n"
    "a=fmtp:101 0-15\r\n"
    "a=sendrecv\r\n";

// The one response in the set: it starts with a status line instead of a request line, and it
// repeats the Via header three times, so order among equal names has to be kept.
const char* const kOk =
    "SIP/2.0 200 OK\r\n"
    "Via: SIP/2.0/UDP server10.biloxi.com;branch=z9hG4bK4b43c2ff8.1;received=192.0.2.3\r\n"
    "Via: SIP/2.0/UDP bigbox3.site3.atlanta.com;branch=z9hG4bK77ef4c2312983.1\r\n"
    "Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bKnashds8;received=192.0.2.1\r\n"
    "To: Bob <sip:bob@biloxi.com>;tag=a6c85cf\r\n"
    "From: Alice <sip:alice@atlanta.com>;tag=1928301774\r\n"
    "Call-ID: a84b4c76e66710\r\n"
    "CSeq: 314159 INVITE\r\n"
    "Contact: <sip:bob@192.0.2.4>\r\n"
    "Content-Type: application/sdp\r\n"
    "Content-Length: 131\r\n"
    "\r\n"
    "v=0\r\n"
    "o=bob 2890844527 2890844527 IN IP4 192.0.2.4\r\n"
    "s=-\r\n"
    "c=IN IP4 192.0.2.4\r\n"
    "t=0 0\r\n"
    "m=audio 3456 RTP/AVP 0\r\n"
    "a=rtpmap:0 PCMU/8000\r\n";

// The Authorization literals join into one long header line; its only line break follows the
// opaque parameter. Nothing comes after the blank line, so the body is empty and the length stays
// 0.
const char* const kRegister =
    "REGISTER sip:biloxi.com SIP/2.0\r\n"
    "Via: SIP/2.0/UDP bobspc.biloxi.com:5060;branch=z9hG4bKnashds7\r\n"
    "Max-Forwards: 70\r\n"
    "To: Bob <sip:bob@biloxi.com>\r\n"
    "From: Bob <sip:bob@biloxi.com>;tag=456248\r\n"
    "Call-ID: 843817637684230@998sdasdh09\r\n"
    "CSeq: 1827 REGISTER\r\n"
    "Contact: <sip:bob@192.0.2.4>;expires=7200\r\n"
    "Authorization: Digest username=\"bob\", realm=\"biloxi.com\", "
    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"sip:biloxi.com\", qop=auth, "
    "nc=00000001, cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\", "
    "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"\r\n"
    "Content-Length: 0\r\n"
    "\r\n";

const char* const kNotify =
    "NOTIFY sip:alice@192.0.2.101:5060 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 192.0.2.4:5060;branch=z9hG4bK5e1a9c\r\n"
    "Max-Forwards: 70\r\n"
    "To: <sip:alice@atlanta.com>;tag=31415\r\n"
    "From: <sip:bob@biloxi.com>;tag=ffd2\r\n"
    "Call-ID: 4a7c3f29e1@192.0.2.101\r\n"
    "CSeq: 20 NOTIFY\r\n"
    "Contact: <sip:bob@192.0.2.4>\r\n"
    "Event: presence\r\n"
    "Subscription-State: active;expires=599\r\n"
    "Content-Type: application/pidf+xml\r\n"
    "Content-Length: 184\r\n"
    "\r\n"
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<presence xmlns=\"urn:ietf:params:xml:ns:pidf\" entity=\"sip:bob@biloxi.com\">\r\n"
    "<tuple id=\"t1\"><status><basic>open</basic></status></tuple>\r\n"
    "</presence>";

// The body has no line break at its end, so the length alone says where it stops: "Watson, come
// here." is 18 bytes.
const char* const kMessage =
    "MESSAGE sip:bob@biloxi.com SIP/2.0\r\n"
    "Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bK776sgdkse\r\n"
    "Max-Forwards: 70\r\n"
    "From: Alice <sip:alice@atlanta.com>;tag=49583\r\n"
    "To: Bob <sip:bob@biloxi.com>\r\n"
    "Call-ID: asd88asd77a@1.2.3.4\r\n"
    "CSeq: 1 MESSAGE\r\n"
    "Content-Type: text/plain\r\n"
    "Content-Length: 18\r\n"
    "\r\n"
    "Watson, come here.";

struct Corpus {
  std::vector<std::string> messages;
  // Each Content-Length is set to the byte count of its body.
  Corpus() {
    for (const char* text : {kInvite, kOk, kRegister, kNotify, kMessage}) {
      std::string message(text);
      // The first blank line ends the headers; the 4 skips its two CR LF pairs, so `body` is the
      // offset of the first body byte.
      const size_t body = message.find("\r\n\r\n") + 4;
      // "Content-Length: " is 16 characters long, so `at` is the first digit and `end` the CR
      // after the last one.
      const size_t at = message.find("Content-Length: ") + 16;
      const size_t end = message.find("\r\n", at);
      // The new number is worked out before replace changes the string, so `body` still fits even
      // if the digit count differs and the body then moves. For the MESSAGE text, size minus body
      // is 18 and "18" is written over "18".
      message.replace(at, end - at, std::to_string(message.size() - body));
      messages.push_back(message);
    }
  }
};

// One parse plus re-encode; returns the encoded length (0 on failure).
using RoundTrip = size_t (*)(const std::string& bytes);

// A new message object is made for each call, so its construction and destruction are part of the
// measured cost, as they are for the other parsers.
size_t KetrelRoundTrip(const std::string& bytes) {
  CSipMessage message;
  if (!message.ParseBytes(bytes.data(), bytes.size())) return 0;
  return message.EncodeBytes().size();
}

#if KETREL_BENCH_HAS_OSIP2
// The length stays 0 unless both the parse and the encoding succeed. The message is freed on
// either path once init has worked.
size_t Osip2RoundTrip(const std::string& bytes) {
  osip_message_t* message = nullptr;
  if (osip_message_init(&message) != 0) return 0;
  size_t length = 0;
  if (osip_message_parse(message, bytes.data(), bytes.size()) == 0) {
    // A parsed message keeps its original text; mark it changed so that the
    // encoding is built from the parsed form, as ours is.
    osip_message_force_update(message);
    char* out = nullptr;
    if (osip_message_to_str(message, &out, &length) == 0) {
      // The encoded text is a separate block that the caller owns, so it is released here and not
      // with the message.
      osip_free(out);
    } else {
      // Makes a failed encoding read as 0, whatever the call left in `length`.
      length = 0;
    }
  }
  osip_message_free(message);
  return length;
}
#endif

#if KETREL_BENCH_HAS_SOFIA
size_t SofiaRoundTrip(const std::string& bytes) {
  msg_t* message = msg_make(sip_default_mclass(), 0, bytes.data(),
                            static_cast<ssize_t>(bytes.size()));
  if (message == nullptr) return 0;
  size_t length = 0;
  // The text is allocated from the message's own home, so msg_destroy releases it too; it needs no
  // free of its own and must not be used after that call.
  char* out = msg_as_string(msg_home(message), message, nullptr, 0, &length);
  if (out == nullptr) length = 0;
  msg_destroy(message);
  return length;
}
#endif

struct Parser {
  const char* name;
  RoundTrip run;
};

std::vector<Parser> Parsers() {
  std::vector<Parser> parsers = {{"ketrel", &KetrelRoundTrip}};
#if KETREL_BENCH_HAS_OSIP2
  parsers.push_back({"osip2", &Osip2RoundTrip});
#endif
#if KETREL_BENCH_HAS_SOFIA
  parsers.push_back({"sofia-sip", &SofiaRoundTrip});
#endif
  return parsers;
}

}  // namespace

int main(int argc, char** argv) {
  std::string only = "all";
  long rounds = 20000;
  // Arguments are taken in pairs of name and value. A last name without a value is not read, so
  // its default stays.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--parser") == 0) {
      only = argv[i + 1];
    } else if (std::strcmp(argv[i], "--rounds") == 0) {
      rounds = std::strtol(argv[i + 1], nullptr, 10);
    }
  }
  // strtol gives 0 for text that is no number. With 0 rounds the message total below would be 0
  // and the divisions by it meaningless.
  if (rounds < 1) rounds = 1;
#if KETREL_BENCH_HAS_OSIP2
  // osip2 fills its global parser tables here, so this must come before the first
  // osip_message_parse.
  parser_init();
#endif
  const Corpus corpus;
  std::printf("%-10s %14s %18s\n", "parser", "messages/s", "allocations/msg");
  for (const Parser& parser : Parsers()) {
    if (only != "all" && only != parser.name) continue;
    // Sums the encoded lengths, which keeps every result in use so that the calls cannot be
    // optimized away.
    size_t check = 0;
    // Besides reporting messages that fail, this pass takes first-use costs, such as tables built
    // on demand, out of the timed loop.
    for (const std::string& bytes : corpus.messages) {
      const size_t length = parser.run(bytes);
      if (length == 0) std::fprintf(stderr, "%s: a message did not round-trip\n", parser.name);
      check += length;
    }
    const unsigned long long allocations_before = g_allocations;
    const auto start = std::chrono::steady_clock::now();
    // Each toggle flips callgrind's collection state, so the two must stay a pair around the loop;
    // with one missing, the next parser would run with the state reversed. Without the valgrind
    // header the macro is empty.
    CALLGRIND_TOGGLE_COLLECT;
    for (long round = 0; round < rounds; ++round) {
      for (const std::string& bytes : corpus.messages) check += parser.run(bytes);
    }
    CALLGRIND_TOGGLE_COLLECT;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Every round runs the whole corpus: 20000 rounds of 5 messages make 100000.
    const double messages = static_cast<double>(rounds) * static_cast<double>(corpus.messages.size());
    const double allocations = static_cast<double>(g_allocations - allocations_before) / messages;
    // Six characters of the number are kept: 250000 allocations over 100000 messages is 2.500000
    // and prints as 2.5000. The temporary string behind c_str() lives until printf returns.
    std::printf("%-10s %14.0f %18s\n", parser.name, messages / seconds,
                KETREL_BENCH_COUNTS_ALLOCATIONS ? std::to_string(allocations).substr(0, 6).c_str()
                                                : "n/a");
    if (check == 0) std::printf("(nothing encoded)\n");
  }
  return 0;
}
