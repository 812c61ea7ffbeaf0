#pragma once
// File operations run on helper threads while one thread walks the work in
// its own order, with the result that doing them one after another would
// give. Under Wine every file operation waits on the server, so two in
// flight take less time than two in a row.
//
// Jobs retire in the order they were queued, on the queuing thread. The
// first job that retires with a failure ends the sequence: the jobs queued
// behind it are waited for, and each of them that succeeded is undone, so
// the files on disk are those of a sequence that stopped at the failure.
//
// The first jobs of a sequence, and every job where the process may use
// only one processor, run on the queuing thread in their turn.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class OrderedJobs {
 public:
  struct Job {
    // On a helper thread: 0 or a Windows error code. Must not throw.
    std::function<uint32_t()> run;
    // On the queuing thread, for a run that returned 0 and must not stand.
    std::function<void()> undo;
    // On the queuing thread, in queue order, with the run's result; returns
    // the job's final result (it may finish the work itself).
    std::function<uint32_t(uint32_t)> retire;
  };

  OrderedJobs();
  ~OrderedJobs();  // waits for the running jobs, drops the others; none is retired or undone
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Queues a job, retiring those that are done first. Returns the failure
  // of the first job that retired with one (the sequence then stands
  // stopped there and is empty again), or 0.
  uint32_t Submit(Job job);

  // Waits for every queued job and retires them in order. Returns the first
  // failure, as Submit does, or 0.
  uint32_t Drain();

 private:
  struct State;
  uint32_t RetireReady(bool waitForAll);
  uint32_t StopAfterFailure(uint32_t failure);
  static DWORD WINAPI HelperMain(void* state);
  std::unique_ptr<State> s_;
  size_t inlineRuns_ = 0;
  bool helpersTried_ = false;
};
