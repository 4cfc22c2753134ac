// The source address of a received request, written into its top Via.
#pragma once

#include <string>

// On a request received over UDP from `source_ip`:`source_port`, the top Via
// value gets ";received=<source_ip>" when its sent-by host differs from the
// source or it asks for rport, and an "rport" without a value gets the source
// port (RFC 3261 18.2.1, RFC 3581). Answers then go where the request came
// from (the message's destination reads received and rport). The head is read
// as the message parser reads it (ketrel/message/header_block.h). Responses,
// texts without a Via and a top Via folded over lines are left alone.
// True when `text` changed.
bool AddSourceToTopVia(std::string& text, const std::string& source_ip, int source_port);
