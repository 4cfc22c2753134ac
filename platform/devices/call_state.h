// CCallState: the handset services library's call-state object (on the handset it
// lives in the library Oxtarin; here the layer provides it). Set publishes a call
// state to the phone driver; the other members are inline, as the handset's header
// has them, and each module that uses them carries (and exports) its own copy: the
// P6060 device-services library exports them under their C++ names.
#pragma once

#include "platform/base/types.h"

// Emits an inline member in every module that includes this header, so that it is
// an export of the module, not only code inlined into its callers.
#define CCALLSTATE_INLINE inline __attribute__((used))

// Two 32-bit words: the state last set and the result of publishing it. Not
// thread-safe: one object per caller.
class __attribute__((visibility("default"))) CCallState {
 public:
  // Call states, as the phone driver numbers them (6 is not used).
  static constexpr unsigned long kUnknown = 0;
  static constexpr unsigned long kReady = 1;
  static constexpr unsigned long kRinging = 2;
  static constexpr unsigned long kTalking = 3;
  static constexpr unsigned long kConnecting = 4;
  static constexpr unsigned long kCallWaiting = 5;
  static constexpr unsigned long kAutoanswer = 7;

  // Keeps `state` and publishes it as the phone driver's call status. 1 when
  // published, 0 when the phone driver is not there. Any thread.
  int Set(unsigned long state);

  CCALLSTATE_INLINE void SetReady() { Set(kReady); }
  CCALLSTATE_INLINE void SetRinging() { Set(kRinging); }
  CCALLSTATE_INLINE void SetTalking() { Set(kTalking); }
  CCALLSTATE_INLINE void SetConnecting() { Set(kConnecting); }
  CCALLSTATE_INLINE void SetCallWaiting() { Set(kCallWaiting); }
  CCALLSTATE_INLINE void SetAutoanswer() { Set(kAutoanswer); }
  CCALLSTATE_INLINE void SetUnknown() { Set(kUnknown); }

  // Copies both words.
  CCALLSTATE_INLINE CCallState& operator=(const CCallState& other) {
    words_[0] = other.words_[0];
    words_[1] = other.words_[1];
    return *this;
  }

  DWORD state() const { return words_[0]; }

 private:
  DWORD words_[2] = {0, 0};
};
