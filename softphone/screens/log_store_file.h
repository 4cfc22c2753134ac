// The whole-file reads and rewrites of the call-log and message stores. A rewrite
// never loses what the file held: the new content is written to "<path>.tmp"
// first, the old file steps aside as "<path>.bak" while the new one takes its
// name, and a replacement cut short by a crash is finished or undone before the
// next read. Paths are handset paths; any thread, one caller per file at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

// The most bytes a store reads of its file; a longer file is damaged, and what
// lies past this is not read.
inline constexpr size_t kMaxStoreFileBytes = 256 * 1024;

// Reads at most max_bytes of the file into *out (replacing its content); sets
// *truncated when the file held more. false (out untouched) when the file cannot
// be opened or read.
bool ReadStoreFile(const std::u16string& path, size_t max_bytes, std::vector<BYTE>* out,
                   bool* truncated);

// Makes bytes the file's whole content. false when the new content could not be
// written in full or could not take the file's name; the file then keeps its old
// content.
bool ReplaceStoreFile(const std::u16string& path, const std::vector<BYTE>& bytes);

// Finishes a replacement that a crash interrupted after the new content was
// complete, or removes what an unfinished one left. Call before reading.
void RecoverStoreFile(const std::u16string& path);

// Creates the file empty when it does not exist; an existing file is left as it
// is. false when it could not be created.
bool CreateStoreFileIfMissing(const std::u16string& path);
