/* vgafx-peak - runs a command and prints its peak resident memory in kB.
 *
 *   vgafx-peak PROGRAM [ARG...]     writes "STATUS PEAK_KB" to file descriptor 3
 *                                   (the exit status or 128 + signal)
 *
 * The benchmark table starts this small process first, so that the program
 * it measures is forked from it and not from the benchmark's own big one,
 * whose pages a child's peak would otherwise count. The command's standard
 * streams are the ones this process got. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  pid_t pid = fork();
  if (pid < 0) return 71;
  if (pid == 0) {
    close(3);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) return 71;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  dprintf(3, "%d %ld\n", code, usage.ru_maxrss);
  return 0;
}
