// The retry rule of the version query and of the single-request package download: one count of failures for
// both, never reset by a success, so that failures of the two add up within a run until the user has been
// asked. The first failure is tried again after 5 s, the second after 10 s, the third asks Retry or Cancel;
// after the box the count starts again, and a Retry tries again after 1 s.
#pragma once

#include <windows.h>

class CFailureCounter {
 public:
  // The wait before a try that the user asked for with Retry.
  static constexpr UINT kRetryAfterBoxMs = 1000;

  // Counts one failure. The milliseconds to wait before the next try, or 0 when this failure asks the user
  // (the count then starts again).
  UINT OnFailure();
  // Failures counted since the last box.
  int count() const { return m_count; }

 private:
  static constexpr int kFailuresBeforeBox = 3;
  static constexpr UINT kStepMs = 5000;

  int m_count = 0;
};
