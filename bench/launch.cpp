// SPDX-License-Identifier: MIT
// launch: runs one program in a folder and prints its wall time in
// nanoseconds, its peak resident memory in KiB, its minor page faults and
// its exit code. A small process of its
// own starts the program, so the peak measured is the program's, not that of
// whatever started the benchmark.
//
//   launch FOLDER PROGRAM [ARGUMENT...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: launch FOLDER PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(argv[1]) == 0) {
            execv(argv[2], argv + 2);
        }
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%lld %ld %ld %d\n",
                static_cast<long long>(std::chrono::nanoseconds(elapsed).count()), usage.ru_maxrss,
                usage.ru_minflt, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
