/* Runs a program and prints its peak resident memory and the processor time it used,
 * "peak_rss_kb=N cpu_s=S", on standard error.
 * The bench scripts measure through this small parent because Linux counts the memory of
 * the process that forked into a child's peak: a child forked from Python starts at the
 * interpreter's size.
 *
 * usage: peak_rss PROGRAM [ARG...]; exits with the program's exit code
 */
#define _DEFAULT_SOURCE

#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: peak_rss PROGRAM [ARG...]\n");
    return 64;
  }
  const pid_t pid = fork();
  if (pid < 0) return 125;
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) return 125;
  const double cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
                     (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
  fprintf(stderr, "peak_rss_kb=%ld cpu_s=%.6f\n", usage.ru_maxrss, cpu);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
