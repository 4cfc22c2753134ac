// The application callbacks of the messaging extension, held by the TCP
// connection manager.
#pragma once

#include "platform/base/types.h"

class CXmlDoc;

// A received extension request: peer, request id (may be null), command, and
// the request document, which the callee turns into its answer.
using KavuneRequestCallback = void (*)(const WCHAR* peer, const WCHAR* id, const WCHAR* command,
                                       CXmlDoc& document);
// An administrative event document; returns a status code.
using AdminEvtHandler = int (*)(CXmlDoc& document);
