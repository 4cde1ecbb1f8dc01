#include "installer/failure_counter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The waits of a run of failures; 0 is the box.
std::vector<UINT> Waits(CFailureCounter& counter, int failures) {
  std::vector<UINT> waits;
  for (int i = 0; i < failures; ++i) waits.push_back(counter.OnFailure());
  return waits;
}

TEST(FailureCounterTest, RetriesAfter5And10SecondsThenAsks) {
  CFailureCounter counter;
  EXPECT_EQ(Waits(counter, 3), (std::vector<UINT>{5000, 10000, 0}));
  EXPECT_EQ(counter.count(), 0);
  // After the box (Retry waits 1 s) a fourth failure starts a new count.
  EXPECT_EQ(Waits(counter, 4), (std::vector<UINT>{5000, 10000, 0, 5000}));
  EXPECT_EQ(CFailureCounter::kRetryAfterBoxMs, 1000u);
}

// The version query and the single-request download share the count, and a success in between resets nothing:
// one version failure and two download failures ask at the second download failure.
TEST(FailureCounterTest, OneCountForVersionQueryAndDownload) {
  CFailureCounter counter;
  EXPECT_EQ(counter.OnFailure(), 5000u);   // version query
  // the retried version query succeeds, the download starts
  EXPECT_EQ(counter.OnFailure(), 10000u);  // first download failure
  EXPECT_EQ(counter.OnFailure(), 0u);      // second download failure: the box
}

}  // namespace
