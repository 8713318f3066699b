/*
 * Starts programs with posix_spawnp and turns the way they end into values and text that a test
 * can check. Output goes to temporary files made beforehand, so nothing has to drain a pipe while
 * a child runs. A one-off command is waited for at once, and its files are read and then removed.
 * A longer run keeps its pid, its files and, once collected, its wait status; after that the pid
 * is not used again.
 */
#include "child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>

extern char** environ;

namespace child {

namespace {

// All that can be read from a descriptor, until its end or an error.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // Zero bytes is the end. An interrupted read goes round again; another error ends the
            // loop, and the text read so far is returned.
            break;
        }
    }
    return text;
}

// A file's contents, or a note that it cannot be read.
std::string readFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "<cannot read " + path + ">";
    std::string text = readAll(fd);
    close(fd);
    return text;
}

// An empty temporary file of the tests' own; its path.
std::string makeTemp() {
    char path[] = "/tmp/varnet-child-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    return path;
}

// The environment with DISPLAY replaced (or removed).
std::vector<std::string> environmentWith(const std::optional<std::string>& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // The equals sign is part of the eight characters, so a variable such as DISPLAY_NAME is
        // kept.
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    }
    if (display) env.push_back("DISPLAY=" + *display);
    return env;
}

void pause(milliseconds span) { std::this_thread::sleep_for(span); }

}  // namespace

std::string describeStatus(int status) {
    std::ostringstream out;
    if (WIFEXITED(status)) {
        out << "exit status " << WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        out << "killed by signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")";
    } else {
        // On Linux the -1 that a CommandResult starts with lands here, as "raw wait status -1"; a
        // status of 768 is 3 * 256 and reads "exit status 3".
        out << "raw wait status " << status;
    }
    return out.str();
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

bool CommandResult::ok() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string CommandResult::describe() const {
    return describeStatus(status) + ", stdout \"" + out + "\", stderr \"" + err + "\"";
}

CommandResult runCommand(const std::vector<std::string>& command) {
    // After COMMAND_LIMIT_S seconds timeout sends SIGTERM, and SIGKILL 5 seconds later if the
    // command is still there: with a limit of 10, about 15 seconds in all.
    std::vector<std::string> argv = {"timeout", "-k", "5", std::to_string(COMMAND_LIMIT_S)};
    argv.insert(argv.end(), command.begin(), command.end());
    // Taken once argv is complete: a later insert could move the strings and leave these pointers
    // dangling.
    std::vector<char*> argp = pointers(argv);

    CommandResult result;
    const std::string outPath = makeTemp();
    const std::string errPath = makeTemp();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_TRUNC, 0);
    pid_t pid = -1;
    // The error number is the return value, hence strerror(spawnError) below. A missing command is
    // no error here: timeout itself starts, and reports it in its exit status.
    int spawnError = posix_spawnp(&pid, "timeout", &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError == 0) {
        while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
        }
        result.out = readFile(outPath);
        result.err = readFile(errPath);
    } else {
        result.err = std::string("cannot start timeout: ") + strerror(spawnError);
    }
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return result;
}

CommandResult xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv);
}

std::vector<std::string> ownProgram(const std::string& binary, const std::vector<std::string>& args) {
    std::vector<std::string> command;
    std::istringstream launcher(VARNET_LAUNCHER);
    for (std::string word; launcher >> word;) command.push_back(word);
    command.push_back(binary);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

Program::Program(const std::vector<std::string>& command, std::optional<std::string> display) {
    outPath_ = makeTemp();
    errPath_ = makeTemp();
    // A copy, because the spawn call takes pointers to writable characters. The command needs at
    // least one word, as its front names the program.
    std::vector<std::string> argv = command;
    std::vector<std::string> env = environmentWith(display);
    std::vector<char*> argp = pointers(argv);
    std::vector<char*> envp = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(), O_WRONLY | O_TRUNC, 0);
    spawnError_ = posix_spawnp(&pid_, argv.front().c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // POSIX leaves the pid unspecified after a failed spawn; -1 keeps started() and running()
    // false.
    if (spawnError_ != 0) pid_ = -1;
}

Program::~Program() {
    // Asked first so that the signal goes only to a child not yet reaped, whose pid cannot have
    // passed to another process. reap(0) then blocks until it has ended.
    if (running()) {
        kill(pid_, SIGKILL);
        reap(0);
    }
    unlink(outPath_.c_str());
    unlink(errPath_.c_str());
}

std::string Program::spawnError() const { return strerror(spawnError_); }

bool Program::running() {
    // Without the pid test, waitpid(-1) would collect any child of the test program.
    if (pid_ <= 0 || status_) return false;
    return !reap(WNOHANG);
}

std::optional<int> Program::waitExit(milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (running()) {
        if (Clock::now() >= deadline) return std::nullopt;
        pause(milliseconds(10));
    }
    // Empty too, and without any waiting, for a child that never started.
    return status_;
}

bool Program::staysAlive(milliseconds span) {
    const auto deadline = Clock::now() + span;
    while (Clock::now() < deadline) {
        if (!running()) return false;
        pause(milliseconds(20));
    }
    return running();
}

std::string Program::statusText() {
    // Comes first because it may fill in status_, which the next line reads.
    if (running()) return "still running";
    if (status_) return describeStatus(*status_);
    return pid_ > 0 ? "no status collected" : "never started";
}

std::string Program::out() const { return readFile(outPath_); }
std::string Program::err() const { return readFile(errPath_); }

// Collects the child's status if it has ended; true once it is gone (also
// when it is no longer ours to wait for).
bool Program::reap(int flags) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, flags);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
        status_ = status;
        return true;
    }
    // With WNOHANG, 0 means still running, so false; an error such as ECHILD counts as gone and
    // leaves status_ empty.
    return r < 0;
}

}  // namespace child
