// Runs one command and tells how long it took and how much memory it used:
// "<wall seconds> <peak KiB> <exit status>", on standard output or
// appended to the file given with -r. The clock starts before the fork
// and stops when the command has been reaped, so every command measured
// pays the same process start; -o opens the command's standard output
// in the child, as a shell's "> FILE" would.
//
//   timed_run [-r RESULTS] [-o OUTPUT] -- COMMAND [ARG ...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  const char* results = nullptr;
  const char* output = nullptr;
  int i = 1;
  for (; i + 1 < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    if (std::strcmp(argv[i], "-r") == 0) {
      results = argv[i + 1];
    } else if (std::strcmp(argv[i], "-o") == 0) {
      output = argv[i + 1];
    } else {
      break;
    }
  }
  if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc) {
    std::fprintf(stderr, "usage: timed_run [-r RESULTS] [-o OUTPUT] -- COMMAND [ARG ...]\n");
    return 2;
  }
  char** command = argv + i + 1;

  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("timed_run: fork");
    return 1;
  }
  if (pid == 0) {
    if (output != nullptr) {
      int fd = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
        std::perror(output);
        _exit(126);
      }
      close(fd);
    }
    execvp(command[0], command);
    std::perror(command[0]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) {
    std::perror("timed_run: wait4");
    return 1;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);

  double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                   static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  FILE* to = results != nullptr ? std::fopen(results, "a") : stdout;
  if (to == nullptr) {
    std::perror(results);
    return 1;
  }
  std::fprintf(to, "%.6f %ld %d\n", seconds, usage.ru_maxrss, code);
  return std::fclose(to) == 0 ? 0 : 1;
}
