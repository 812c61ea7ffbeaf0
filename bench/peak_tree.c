/* peak_tree: runs a command and reports its wall time and the peak resident
 * memory of the largest process of its whole tree.
 *
 *   peak_tree OUTFILE COMMAND [ARGS...]
 *   OUTFILE gets one line: "<wall ns> <peak KiB>". Exits with the command's
 *   status (128 + the signal when a signal ended it).
 *
 * Wine starts a Windows process with a double fork, so the process doing the
 * work is re-parented away from the launcher and its memory never shows in
 * the launcher's usage. Made a child subreaper, this program becomes the
 * parent of every such orphan instead, and after the command ends it reaps
 * the descendants that end within a grace period (PEAK_TREE_GRACE_MS,
 * default 3000) before it reads the largest resident size of them all. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: peak_tree OUTFILE COMMAND [ARGS...]\n");
    return 2;
  }
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
    perror("peak_tree: PR_SET_CHILD_SUBREAPER");
    return 2;
  }
  const long long started = now_ns();
  const pid_t child = fork();
  if (child < 0) {
    perror("peak_tree: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    fprintf(stderr, "peak_tree: cannot run %s: %s\n", argv[2], strerror(errno));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      perror("peak_tree: waitpid");
      return 2;
    }
  }
  const long long ended = now_ns();

  /* Wine reports a process as ended a moment before its own process is gone. */
  const char* grace = getenv("PEAK_TREE_GRACE_MS");
  const long long deadline = now_ns() + (grace ? atoll(grace) : 3000) * 1000000LL;
  for (;;) {
    const pid_t p = waitpid(-1, NULL, WNOHANG);
    if (p > 0) continue;
    if (p < 0 || now_ns() > deadline) break; /* ECHILD: none left */
    usleep(10000);
  }
  struct rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);

  FILE* out = fopen(argv[1], "w");
  if (!out || fprintf(out, "%lld %ld\n", ended - started, usage.ru_maxrss) < 0 || fclose(out) != 0) {
    fprintf(stderr, "peak_tree: cannot write %s\n", argv[1]);
    return 2;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
