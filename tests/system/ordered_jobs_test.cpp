// Jobs on helper threads retire in queue order, and a failure leaves what a
// one-after-another sequence stopped there would leave.

#include "common/ordered_jobs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// What a sequence of jobs did, as seen from the queuing thread (retire and
// undo run there) and from the helpers (run).
struct Journal {
  std::vector<std::string> events;  // queuing thread only
  std::atomic<int> runs[200] = {};
};

bool SecondProcessor() {
  DWORD_PTR process = 0, system = 0;
  return ::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && (process & (process - 1)) != 0;
}

// Job i: sleeps a little (later jobs often finish first), then returns
// `failAt == i` ? 5 : 0. The failing job takes long, so that the other
// helper runs jobs behind it meanwhile.
OrderedJobs::Job MakeJob(Journal& journal, int i, int failAt) {
  OrderedJobs::Job job;
  job.run = [&journal, i, failAt]() -> uint32_t {
    journal.runs[i]++;
    ::Sleep(i == failAt ? 50 : static_cast<DWORD>((i * 7) % 4));
    return i == failAt ? 5u : 0u;
  };
  job.undo = [&journal, i] { journal.events.push_back("undo " + std::to_string(i)); };
  job.retire = [&journal, i](uint32_t result) {
    journal.events.push_back("retire " + std::to_string(i));
    return result;
  };
  return job;
}

TEST(OrderedJobsTest, JobsRetireInQueueOrder) {
  Journal journal;
  OrderedJobs jobs;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(jobs.Submit(MakeJob(journal, i, -1)), 0u) << i;
  EXPECT_EQ(jobs.Drain(), 0u);
  std::vector<std::string> expected;
  for (int i = 0; i < 100; ++i) expected.push_back("retire " + std::to_string(i));
  EXPECT_EQ(journal.events, expected);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(journal.runs[i].load(), 1) << i;
  EXPECT_EQ(jobs.Drain(), 0u);  // nothing left
}

// Early (run in turn on the queuing thread) and late (on helpers) failures.
TEST(OrderedJobsTest, AFailureStopsTheSequenceAndUndoesWhatCameAfterIt) {
  for (const int failAt : {3, 60}) {
    Journal journal;
    OrderedJobs jobs;
    uint32_t failure = 0;
    int queued = 0;
    while (queued < 100 && failure == 0) failure = jobs.Submit(MakeJob(journal, queued++, failAt));
    if (failure == 0) failure = jobs.Drain();
    EXPECT_EQ(failure, 5u) << failAt;

    // Every job up to the failing one retired in order; none after it did.
    std::vector<std::string> retired, undone;
    for (const std::string& e : journal.events) (e.rfind("retire", 0) == 0 ? retired : undone).push_back(e);
    std::vector<std::string> expected;
    for (int i = 0; i <= failAt; ++i) expected.push_back("retire " + std::to_string(i));
    EXPECT_EQ(retired, expected) << failAt;
    // Those after it that ran are undone, the newest first, after the
    // retirements; those that never ran are not.
    int last = 1000;
    for (const std::string& e : undone) {
      const int i = std::stoi(e.substr(5));
      EXPECT_GT(i, failAt) << failAt;
      EXPECT_LT(i, last) << failAt;
      EXPECT_EQ(journal.runs[i].load(), 1) << i;
      last = i;
    }
    int ranAfter = 0;
    for (int i = failAt + 1; i < 100; ++i) ranAfter += journal.runs[i].load();
    EXPECT_EQ(static_cast<size_t>(ranAfter), undone.size()) << failAt;
    // In turn on the queuing thread nothing runs behind a failure; on the
    // helpers (which need a second processor) something does, and is undone.
    if (failAt == 3 || !SecondProcessor()) EXPECT_TRUE(undone.empty());
    else EXPECT_FALSE(undone.empty());
    EXPECT_LE(queued - failAt - 1, 9) << "more jobs queued after the failure than can be in flight";

    // The sequence is empty and takes new jobs.
    Journal more;
    EXPECT_EQ(jobs.Submit(MakeJob(more, 0, -1)), 0u);
    EXPECT_EQ(jobs.Drain(), 0u);
    EXPECT_EQ(more.events, std::vector<std::string>{"retire 0"});
  }
}

// A job's retire step can finish the work itself and change the result.
TEST(OrderedJobsTest, RetireDecidesTheFinalResult) {
  Journal journal;
  OrderedJobs jobs;
  for (int i = 0; i < 40; ++i) {
    OrderedJobs::Job job = MakeJob(journal, i, 25);
    job.retire = [&journal, i](uint32_t result) -> uint32_t {
      journal.events.push_back("retire " + std::to_string(i));
      return result == 5 ? 0 : result;  // the failure was mended in turn
    };
    ASSERT_EQ(jobs.Submit(std::move(job)), 0u);
  }
  EXPECT_EQ(jobs.Drain(), 0u);
  EXPECT_EQ(journal.events.size(), 40u);
}

}  // namespace
