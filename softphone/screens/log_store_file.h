// The digit-led fixed-record files of the call-log and message stores: records of
// one size back to back, byte 0 the record's kind as an ASCII digit ("0" + kind),
// the other bytes as in memory. A rewrite survives a crash or a power loss at any
// point with either the old or the new content: the new content goes to
// "<path>.tmp" and reaches the disk before the old file steps aside as
// "<path>.bak" and the new one takes its name; a replacement cut short is finished
// or undone before the next read. A file that exists but cannot be read whole, or
// holds damaged blocks, is kept as "<path>.bad" (".bad1" ...) as soon as it is read
// (a second name: the file itself is untouched until the next save replaces it),
// and the person is told which name keeps it. Paths are handset paths; one caller
// per file at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

// The most bytes a store reads of its file; a longer file is damaged, and what
// lies past this is not read.
inline constexpr size_t kMaxStoreFileBytes = 256 * 1024;

// The names a damaged file is kept under: "<path>.bad", "<path>.bad1" ... ".bad9".
inline constexpr int kMaxSetAsideFiles = 10;

// The text of a record's field at offset: its bytes up to the first zero or the
// field's end.
std::string StoreRecordField(const BYTE* record, int offset, int size);

// The kind that a file's byte 0 codes: false when digit is not "0" to
// "0" + max_kind.
bool StoreKindFromDigit(BYTE digit, int max_kind, BYTE* kind);

// What a text field of a stored record may hold: one line, or lines (a message).
enum class StoreText { kLine, kLines };
// Checks a text field of a record read from a file: its bytes up to the first zero
// are whole characters of the ANSI code page and no control character but a tab
// (and line breaks with kLines). A lead byte alone at the text's end (a cut that
// split a character) is taken off the record. false when the field is not text.
bool CheckStoreText(BYTE* record, int offset, int size, StoreText kind);
// Checks a digit field ("MMSS", "YYYYMMDDhhmm"): digits up to the first zero, and
// only zeros after it.
bool CheckStoreDigits(const BYTE* record, int offset, int size);

// Appends the file form of a record of size bytes (byte 0 the kind as a number).
void AppendStoreRecord(const BYTE* record, size_t size, std::vector<BYTE>* file);

class DigitLedFile {
 public:
  // The file at path (a handset path) of records of record_size bytes; log_name
  // begins the debug-log lines about damage ("CallLog").
  DigitLedFile(std::u16string path, size_t record_size, const char* log_name);

  const std::u16string& Path() const { return path_; }
  size_t RecordSize() const { return record_size_; }

  // Recovers an interrupted replacement, then reads the file into *bytes (at most
  // kMaxStoreFileBytes); a file that a reset cut short still names is emptied first
  // (see BeginStoreReset). A missing file is created empty. false (bytes empty) when
  // nothing could be read; a file that exists but could not be read whole is then
  // set aside (KeepDamaged).
  bool Load(std::vector<BYTE>* bytes);

  // Makes bytes the file's content, first setting the loaded file aside when it is
  // damaged and could not be set aside when read: 1, or 0 after the notice "File
  // Open Failed!" when it could not be written; the file then keeps its old content.
  int Save(const std::vector<BYTE>& bytes);

  // After a store read what Load gave: when it dropped blocks as damaged (or the
  // file was longer than a store reads), the file is set aside, so that no stored
  // block is overwritten unread.
  void NoteDropped(int dropped);

  // The notice that names the damaged file set aside by the last Load ("CallLog.txt
  // damaged!\nKept as CallLog.txt.bad"); empty when there is none. Cleared.
  std::u16string TakeNotice();

 private:
  // Keeps the damaged file under its first free ".bad" name now (or finds the name
  // that an earlier start kept this very content under) and words the notice;
  // when it cannot be kept, the next Save sets it aside first.
  void KeepDamaged();

  std::u16string path_;
  size_t record_size_;
  const char* log_name_;
  bool set_aside_ = false;
  bool truncated_ = false;
  std::u16string notice_;
};

// A reset that empties several store files as one: every file or none. The files
// still to be emptied are named (one base name a line) in the marker file
// "StoreReset.pending" of their folder, written whole before the first is emptied;
// each DigitLedFile::Load empties its file while the marker names it and takes the
// name out, so a reset cut short by a crash is finished at the next start. The
// marker goes with the last name. All paths lie in one folder.
inline constexpr char16_t kStoreResetMarker[] = u"StoreReset.pending";
// false when the marker could not be written (the files are then untouched by it).
bool BeginStoreReset(const std::vector<std::u16string>& paths);
// The file at path is empty on the disk: its name leaves the marker.
void EndStoreReset(const std::u16string& path);

// Low-level steps of DigitLedFile, for tests and tools.

// Reads at most max_bytes of the file into *out (replacing its content); sets
// *truncated when the file held more. false (out untouched) when the file cannot
// be opened or read.
bool ReadStoreFile(const std::u16string& path, size_t max_bytes, std::vector<BYTE>* out,
                   bool* truncated);

// Makes bytes the file's whole content, each step on the disk before the next.
// false when the new content could not be written in full or could not take the
// file's name; the file then keeps its old content.
bool ReplaceStoreFile(const std::u16string& path, const std::vector<BYTE>& bytes);

// Finishes a replacement that a crash interrupted after the new content took the
// file's name or was whole in the temporary, or undoes an unfinished one, leaving
// the file alone with exactly the old or the new content. Call before reading.
void RecoverStoreFile(const std::u16string& path);

// Keeps the file's content under the first free "<path>.bad", "<path>.bad1" ...
// ".bad9" (the last one replaced when all are taken) as a second name, so the file
// keeps its own name until it is replaced; a folder is moved instead. false when
// it could not be kept; else *aside (when given) is the name that keeps it.
bool SetStoreFileAside(const std::u16string& path, std::u16string* aside = nullptr);

// Test hook: called with a step's name ("rename temporary to file") before each
// change that ReplaceStoreFile, RecoverStoreFile and SetStoreFileAside make on the
// disk, so that a test can stop the program at every one. Null: none. Set it
// before any store is used; one for the process.
using StoreFileStepHook = void (*)(const char* step);
void SetStoreFileStepHookForTesting(StoreFileStepHook hook);

// Creates the file empty when it does not exist; an existing file is left as it
// is. false when it could not be created.
bool CreateStoreFileIfMissing(const std::u16string& path);
