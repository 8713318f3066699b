// Child processes for the tests that run real programs: a command under
// `timeout` with both streams collected, xdotool through it, and one run of a
// program with its output in temporary files, killed and reaped by its
// destructor. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace child {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long one external command or a program's end may take before a test
// gives up.
inline constexpr int COMMAND_LIMIT_S = 10;
inline constexpr milliseconds EXIT_LIMIT{10000};

// A wait status in words: "exit status 3", "killed by signal 9 (Killed)".
std::string describeStatus(int status);

// Null-terminated pointers into `strings`, for an argv or envp; they stay
// valid while `strings` is unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings);

struct CommandResult {
    int status = -1;  // wait status
    std::string out;
    std::string err;
    bool ok() const;
    std::string describe() const;
};

// Runs one command under `timeout`, so that a hung command cannot hang the
// test, and collects both streams (through temporary files, so that they
// cannot block each other).
CommandResult runCommand(const std::vector<std::string>& argv);
CommandResult xdotool(const std::vector<std::string>& args);

// The command that starts `binary`, one of this build's own programs, with
// `args`: the program itself, or in a build for another processor the
// emulator that runs it there (VARNET_LAUNCHER, its words apart by spaces),
// which is also how ctest runs the test programs of such a build.
std::vector<std::string> ownProgram(const std::string& binary, const std::vector<std::string>& args = {});

// One run of `command` (a program, looked up on PATH where it names no
// folder, and its arguments) on the given display (nullopt: no DISPLAY at
// all), stdin from /dev/null, stdout and stderr in temporary files. The
// destructor kills and reaps a child that still runs, so no test leaves a
// process behind whatever it asserted.
class Program {
public:
    Program(const std::vector<std::string>& command, std::optional<std::string> display);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    std::string spawnError() const;
    // True while the child has not ended; reaps it as soon as it has.
    bool running();
    // The wait status once the child ends within `limit`; nullopt if not (the
    // child then still runs, and the destructor kills it).
    std::optional<int> waitExit(milliseconds limit);
    // Stays alive for all of `span`; false (with the status kept) if it ends.
    bool staysAlive(milliseconds span);
    std::string statusText();
    std::string out() const;
    std::string err() const;

private:
    bool reap(int flags);
    pid_t pid_ = -1;
    int spawnError_ = 0;
    std::optional<int> status_;
    std::string outPath_;
    std::string errPath_;
};

}  // namespace child
