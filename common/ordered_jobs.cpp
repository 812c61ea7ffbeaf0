#include "common/ordered_jobs.h"

#include <utility>
#include <vector>

#include "common/unique_handle.h"

namespace {

// Two helpers keep two processors and the Wine server busy; more only queue
// behind the server.
constexpr int kHelpers = 2;
// Jobs in flight at most: what a failure may have to undo.
constexpr size_t kWindow = 8;
// The helpers call only file functions: a small stack does.
constexpr SIZE_T kHelperStack = 256 * 1024;
// The first jobs run on the queuing thread: a short sequence is over before
// helpers would pay off (under Wine each thread also costs about 1 MiB).
constexpr size_t kInlineJobs = 16;

// Helpers only pay where this process may use more than one processor;
// on one they would only take turns with the queuing thread.
bool CanRunSideBySide() {
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return false;
  return (process & (process - 1)) != 0;  // more than one bit set
}

enum class SlotState { kFree, kQueued, kRunning, kDone };

struct Slot {
  OrderedJobs::Job job;
  SlotState state = SlotState::kFree;
  uint32_t result = 0;
};

}  // namespace

struct OrderedJobs::State {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE workQueued = CONDITION_VARIABLE_INIT;
  CONDITION_VARIABLE workDone = CONDITION_VARIABLE_INIT;
  Slot slots[kWindow];
  size_t head = 0;   // oldest job not yet retired
  size_t count = 0;  // jobs between head and the next free slot
  size_t nextToRun = 0;
  size_t queued = 0;  // queued and not yet taken by a helper
  bool stopping = false;
  std::vector<UniqueFile> helpers;

  Slot& At(size_t offset) { return slots[(head + offset) % kWindow]; }
};

namespace {

class Locked {
 public:
  explicit Locked(SRWLOCK& lock) : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
  ~Locked() { ::ReleaseSRWLockExclusive(&lock_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  SRWLOCK& lock_;
};

}  // namespace

OrderedJobs::OrderedJobs() : s_(new State) {}

OrderedJobs::~OrderedJobs() {
  {
    Locked hold(s_->lock);
    // Queued jobs nobody took yet are dropped; running ones finish.
    s_->stopping = true;
  }
  ::WakeAllConditionVariable(&s_->workQueued);
  for (UniqueFile& helper : s_->helpers) ::WaitForSingleObject(helper.get(), INFINITE);
}

DWORD WINAPI OrderedJobs::HelperMain(void* raw) {
  State& s = *static_cast<State*>(raw);
  ::AcquireSRWLockExclusive(&s.lock);
  for (;;) {
    while (!s.stopping && s.queued == 0) ::SleepConditionVariableSRW(&s.workQueued, &s.lock, INFINITE, 0);
    if (s.stopping) break;
    Slot& slot = s.slots[s.nextToRun];
    s.nextToRun = (s.nextToRun + 1) % kWindow;
    --s.queued;
    slot.state = SlotState::kRunning;
    ::ReleaseSRWLockExclusive(&s.lock);
    const uint32_t result = slot.job.run();
    ::AcquireSRWLockExclusive(&s.lock);
    slot.result = result;
    slot.state = SlotState::kDone;
    ::WakeConditionVariable(&s.workDone);
  }
  ::ReleaseSRWLockExclusive(&s.lock);
  return 0;
}

uint32_t OrderedJobs::Submit(Job job) {
  if (inlineRuns_ < kInlineJobs) {
    ++inlineRuns_;
    return job.retire(job.run());  // nothing is in flight before it
  }
  if (!helpersTried_) {
    helpersTried_ = true;
    for (int i = 0; i < kHelpers && CanRunSideBySide(); ++i) {
      UniqueFile helper(
          ::CreateThread(nullptr, kHelperStack, HelperMain, s_.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
      if (helper) s_->helpers.push_back(std::move(helper));
    }
  }
  // No helper could start: the job runs here, in its turn.
  if (s_->helpers.empty()) return job.retire(job.run());
  if (const uint32_t failure = RetireReady(false)) return failure;
  {
    // Full: wait for the oldest job, which is the next to retire.
    Locked hold(s_->lock);
    while (s_->count == kWindow && s_->At(0).state != SlotState::kDone) {
      ::SleepConditionVariableSRW(&s_->workDone, &s_->lock, INFINITE, 0);
    }
  }
  if (const uint32_t failure = RetireReady(false)) return failure;
  Locked hold(s_->lock);
  Slot& slot = s_->At(s_->count);
  slot.job = std::move(job);
  slot.state = SlotState::kQueued;
  slot.result = 0;
  ++s_->count;
  ++s_->queued;
  ::WakeConditionVariable(&s_->workQueued);
  return 0;
}

uint32_t OrderedJobs::Drain() { return RetireReady(true); }

// Retires done jobs from the oldest on; with waitForAll, waits for each.
uint32_t OrderedJobs::RetireReady(bool waitForAll) {
  for (;;) {
    Slot* oldest = nullptr;
    {
      Locked hold(s_->lock);
      if (s_->count == 0) return 0;
      while (waitForAll && s_->At(0).state != SlotState::kDone) {
        ::SleepConditionVariableSRW(&s_->workDone, &s_->lock, INFINITE, 0);
      }
      if (s_->At(0).state != SlotState::kDone) return 0;
      oldest = &s_->At(0);
    }
    // Only this thread moves the head, so the slot stays put while it retires.
    const uint32_t result = oldest->job.retire(oldest->result);
    {
      Locked hold(s_->lock);
      oldest->job = Job{};
      oldest->state = SlotState::kFree;
      s_->head = (s_->head + 1) % kWindow;
      --s_->count;
    }
    if (result != 0) return StopAfterFailure(result);
  }
}

// Waits for the jobs behind a failed one that have started, drops those
// that have not, undoes those that succeeded (the newest first) and leaves
// the sequence empty.
uint32_t OrderedJobs::StopAfterFailure(uint32_t failure) {
  std::vector<Slot*> behind;
  {
    Locked hold(s_->lock);
    for (size_t i = 0; i < s_->count; ++i) {
      Slot& slot = s_->At(i);
      if (slot.state == SlotState::kQueued) {
        slot.state = SlotState::kDone;
        slot.result = ERROR_CANCELLED;  // never ran: nothing to undo
        --s_->queued;
      }
      while (slot.state == SlotState::kRunning) ::SleepConditionVariableSRW(&s_->workDone, &s_->lock, INFINITE, 0);
      behind.push_back(&slot);
    }
  }
  for (auto it = behind.rbegin(); it != behind.rend(); ++it) {
    if ((*it)->result == 0 && (*it)->job.undo) (*it)->job.undo();
  }
  Locked hold(s_->lock);
  for (Slot* slot : behind) {
    slot->job = Job{};
    slot->state = SlotState::kFree;
  }
  s_->head = (s_->head + s_->count) % kWindow;
  s_->count = 0;
  s_->nextToRun = s_->head;
  return failure;
}
