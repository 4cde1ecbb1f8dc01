/*
 * Turns a running count of failures into growing waits, and into a question once the limit is
 * reached.
 */
#include "installer/failure_counter.h"

UINT CFailureCounter::OnFailure() {
  ++m_count;
  if (m_count < kFailuresBeforeBox) return static_cast<UINT>(m_count) * kStepMs;
  m_count = 0;
  return 0;
}
