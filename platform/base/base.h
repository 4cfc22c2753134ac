// Everything platform/base offers, in one include: types, last errors, text (CString,
// formatting, code pages, wide strings, UTF-8), collections, the device root, handles,
// waits, threads, synchronisation, time, files, modules and small system calls.
#pragma once

#include "platform/base/codepage.h"
#include "platform/base/collections.h"
#include "platform/base/cstring.h"
#include "platform/base/device_root.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/format.h"
#include "platform/base/handles.h"
#include "platform/base/modules.h"
#include "platform/base/sync.h"
#include "platform/base/system.h"
#include "platform/base/threads.h"
#include "platform/base/time.h"
#include "platform/base/types.h"
#include "platform/base/utf.h"
#include "platform/base/waitable.h"
#include "platform/base/wide_string.h"
