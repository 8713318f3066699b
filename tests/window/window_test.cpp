// The program itself in a real window: it is started as a child process under
// the X server that the test runner provides, its window is found and driven
// with xdotool (real XTEST key, button and motion events to the focused
// window), and its exit status and output are checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long any one external command, the window's appearance or the
// program's exit may take before the test gives up.
constexpr int COMMAND_LIMIT_S = 10;
constexpr milliseconds EXIT_LIMIT{10000};
constexpr milliseconds WINDOW_GONE_LIMIT{5000};

std::string describeStatus(int status) {
    std::ostringstream out;
    if (WIFEXITED(status)) {
        out << "exit status " << WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        out << "killed by signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")";
    } else {
        out << "raw wait status " << status;
    }
    return out.str();
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    return text;
}

std::string readFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "<cannot read " + path + ">";
    std::string text = readAll(fd);
    close(fd);
    return text;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

struct CommandResult {
    int status = -1;  // wait status
    std::string out;
    std::string err;
    bool ok() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    std::string describe() const {
        return describeStatus(status) + ", stdout \"" + out + "\", stderr \"" + err + "\"";
    }
};

// Runs one xdotool command under `timeout`, so that a hung command cannot
// hang the test, and collects its output. stderr goes to a temporary file so
// that the two streams cannot block each other.
CommandResult xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"timeout", std::to_string(COMMAND_LIMIT_S), "xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp = pointers(argv);

    CommandResult result;
    int outPipe[2];
    if (pipe(outPipe) != 0) {
        result.err = "pipe failed";
        return result;
    }
    char errPath[] = "/tmp/varnet-xdotool-XXXXXX";
    int errFd = mkstemp(errPath);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    pid_t pid = -1;
    int spawnError = posix_spawnp(&pid, "timeout", &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    if (spawnError != 0) {
        close(outPipe[0]);
        if (errFd >= 0) {
            close(errFd);
            unlink(errPath);
        }
        result.err = std::string("cannot start timeout/xdotool: ") + strerror(spawnError);
        return result;
    }
    result.out = readAll(outPipe[0]);
    close(outPipe[0]);
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    if (errFd >= 0) {
        close(errFd);
        result.err = readFile(errPath);
        unlink(errPath);
    }
    return result;
}

// The ids of all windows whose name is exactly "varnet"; with `sync`, waits
// (up to the command limit) until at least one is visible.
std::vector<std::string> varnetWindows(bool sync) {
    CommandResult r = sync ? xdotool({"search", "--sync", "--onlyvisible", "--name", "^varnet$"})
                           : xdotool({"search", "--name", "^varnet$"});
    std::vector<std::string> ids;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) ids.push_back(line);
    }
    return ids;
}

// Waits until no window named "varnet" is left; the server destroys a
// client's windows when it notices the client's connection closing, which may
// be a moment after the process has been reaped.
bool waitNoVarnetWindow(milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (varnetWindows(false).empty()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(50));
    }
}

// One run of the program, with stdout and stderr in temporary files. The
// destructor kills and reaps a child that is still running, so no test leaves
// a process behind whatever it asserted.
class Program {
public:
    // `display` replaces DISPLAY in the child's environment; nullopt removes it.
    Program(const std::vector<std::string>& args, std::optional<std::string> display) {
        outPath_ = makeTemp();
        errPath_ = makeTemp();

        std::vector<std::string> argv = {VARNET_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
        }
        if (display) env.push_back("DISPLAY=" + *display);
        std::vector<char*> argp = pointers(argv);
        std::vector<char*> envp = pointers(env);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(), O_WRONLY | O_TRUNC, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(), O_WRONLY | O_TRUNC, 0);
        spawnError_ = posix_spawn(&pid_, VARNET_BIN, &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawnError_ != 0) pid_ = -1;
    }

    ~Program() {
        if (running()) {
            kill(pid_, SIGKILL);
            reap(0);
        }
        unlink(outPath_.c_str());
        unlink(errPath_.c_str());
    }

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    std::string spawnError() const { return strerror(spawnError_); }
    pid_t pid() const { return pid_; }

    // True while the child has not ended; reaps it as soon as it has.
    bool running() {
        if (pid_ <= 0 || status_) return false;
        return !reap(WNOHANG);
    }

    // Waits for the child's end within `limit`; the wait status, or nullopt
    // on timeout (the child is then still running and the destructor kills it).
    std::optional<int> waitExit(milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (running()) {
            if (Clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return status_;
    }

    // Stays alive for all of `span`; false (with the status kept) if it ends.
    bool staysAlive(milliseconds span) {
        const auto deadline = Clock::now() + span;
        while (Clock::now() < deadline) {
            if (!running()) return false;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return running();
    }

    std::optional<int> status() const { return status_; }
    std::string statusText() const {
        if (status_) return describeStatus(*status_);
        return pid_ > 0 ? "no status collected" : "never started";
    }
    std::string out() const { return readFile(outPath_); }
    std::string err() const { return readFile(errPath_); }

private:
    static std::string makeTemp() {
        char path[] = "/tmp/varnet-run-XXXXXX";
        int fd = mkstemp(path);
        if (fd >= 0) close(fd);
        return path;
    }

    bool reap(int flags) {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid_, &status, flags);
        } while (r < 0 && errno == EINTR);
        if (r == pid_) {
            status_ = status;
            return true;
        }
        return r < 0;  // already gone (not ours to wait for any more)
    }

    pid_t pid_ = -1;
    int spawnError_ = 0;
    std::optional<int> status_;
    std::string outPath_;
    std::string errPath_;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display != nullptr && *display != '\0')
            << "DISPLAY is not set: run this program through tests/support/with-xvfb.sh";
        CommandResult version = xdotool({"version"});
        ASSERT_TRUE(version.ok()) << "xdotool is not usable: " << version.describe();
        // A window left over from an earlier case would be taken for this one.
        ASSERT_TRUE(waitNoVarnetWindow(WINDOW_GONE_LIMIT))
            << "a window named \"varnet\" exists before the program is started";
    }

    // Starts the program on the test's display and returns the id of its one
    // visible window, or an empty string after a failed assertion.
    std::string startAndFindWindow(Program& program) {
        EXPECT_TRUE(program.started()) << "cannot start " << VARNET_BIN << ": " << program.spawnError();
        if (!program.started()) return "";
        std::vector<std::string> ids = varnetWindows(true);
        EXPECT_EQ(ids.size(), 1u) << "expected exactly one visible window named \"varnet\" within "
                                  << COMMAND_LIMIT_S << " s; program "
                                  << (program.running() ? "still running" : program.statusText())
                                  << ", its stderr: \"" << program.err() << "\"";
        if (ids.size() != 1) return "";
        return ids.front();
    }

    // Puts the pointer inside the window and gives it the input focus, so that
    // keys and buttons sent through XTEST (as a person's would be) reach it.
    // No window manager runs on the test server, so focus is set directly.
    void aimAt(const std::string& id) {
        CommandResult move = xdotool({"mousemove", "--window", id, "--sync", "50", "50"});
        ASSERT_TRUE(move.ok()) << "moving the pointer into window " << id << ": " << move.describe();
        CommandResult focus = xdotool({"windowfocus", "--sync", id});
        ASSERT_TRUE(focus.ok()) << "focusing window " << id << ": " << focus.describe();
    }

    // Sends one xdotool action (key, click, motion) to the focused window.
    void send(const std::vector<std::string>& action, const std::string& what) {
        CommandResult r = xdotool(action);
        ASSERT_TRUE(r.ok()) << "sending " << what << ": " << r.describe();
    }

    // Waits for the end of the program and checks its exit status.
    void expectExit(Program& program, int expected, const std::string& what) {
        std::optional<int> status = program.waitExit(EXIT_LIMIT);
        ASSERT_TRUE(status.has_value()) << what << ": the program did not end within "
                                        << EXIT_LIMIT.count() << " ms (killed)";
        ASSERT_TRUE(WIFEXITED(*status)) << what << ": expected exit status " << expected << ", got "
                                        << describeStatus(*status) << "; stderr \"" << program.err() << "\"";
        EXPECT_EQ(WEXITSTATUS(*status), expected) << what << ": expected exit status " << expected
                                                  << ", got " << describeStatus(*status);
    }
};

// The window is titled exactly "varnet", is the only such window while the
// program runs, and goes away with the process: it is the program's own.
TEST_F(WindowTest, OneWindowTitledVarnetThatEndsWithTheProcess) {
    Program program({}, std::getenv("DISPLAY"));
    std::string id = startAndFindWindow(program);
    ASSERT_FALSE(id.empty());

    CommandResult name = xdotool({"getwindowname", id});
    ASSERT_TRUE(name.ok()) << name.describe();
    EXPECT_EQ(name.out, "varnet\n") << "title of window " << id;
    EXPECT_EQ(varnetWindows(false).size(), 1u) << "windows named \"varnet\", mapped or not";
    ASSERT_TRUE(program.running()) << "the program ended on its own: " << program.statusText();

    ASSERT_NO_FATAL_FAILURE(aimAt(id));
    ASSERT_NO_FATAL_FAILURE(send({"key", "q"}, "q"));
    ASSERT_NO_FATAL_FAILURE(expectExit(program, 'q', "q"));
    EXPECT_TRUE(waitNoVarnetWindow(WINDOW_GONE_LIMIT))
        << "window " << id << " is still there after the process ended";
    EXPECT_EQ(program.out(), "") << "stdout of the program";
}

// Any key that the toolkit reports as a character ends the process with that
// character's code; the character, not the key, counts (shift+a gives 'A').
struct CharacterKey {
    const char* key;  // xdotool key name
    int status;       // the character code
};

void PrintTo(const CharacterKey& c, std::ostream* os) { *os << "key " << c.key << " -> " << c.status; }

const CharacterKey kCharacterKeys[] = {
    {"q", 113}, {"Escape", 27}, {"space", 32}, {"Return", 13}, {"shift+a", 65},
};

class CharacterKeyTest : public WindowTest, public ::testing::WithParamInterface<CharacterKey> {};

TEST_P(CharacterKeyTest, EndsTheProcessWithTheCharacterCode) {
    const CharacterKey& c = GetParam();
    Program program({}, std::getenv("DISPLAY"));
    std::string id = startAndFindWindow(program);
    ASSERT_FALSE(id.empty());
    ASSERT_NO_FATAL_FAILURE(aimAt(id));
    ASSERT_NO_FATAL_FAILURE(send({"key", c.key}, c.key));
    ASSERT_NO_FATAL_FAILURE(expectExit(program, c.status, std::string("key ") + c.key));
    EXPECT_EQ(program.out(), "") << "stdout of the program, key " << c.key;
}

INSTANTIATE_TEST_SUITE_P(Keys, CharacterKeyTest, ::testing::ValuesIn(kCharacterKeys),
                         [](const ::testing::TestParamInfo<CharacterKey>& info) {
                             std::string name;
                             for (const char* p = info.param.key; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

// Keys without a character, mouse buttons and pointer motion do nothing. They
// travel on the same connection, in order, before the final q: an exit status
// of 113 shows both that they reached the window and that none of them ended
// the process.
TEST_F(WindowTest, NonCharacterKeysButtonsAndMotionDoNotEndIt) {
    struct Action {
        std::vector<std::string> args;
        const char* what;
    };
    const Action actions[] = {
        {{"key", "Left"}, "key Left"},
        {{"key", "Up"}, "key Up"},
        {{"key", "F1"}, "key F1"},
        {{"key", "F5"}, "key F5"},
        {{"key", "Shift_L"}, "key Shift_L alone"},
        {{"click", "1"}, "click of button 1"},
        {{"click", "3"}, "click of button 3"},
        {{"click", "4"}, "wheel up (button 4)"},
        {{"mousemove_relative", "--sync", "30", "20"}, "pointer motion inside the window"},
    };

    Program program({}, std::getenv("DISPLAY"));
    std::string id = startAndFindWindow(program);
    ASSERT_FALSE(id.empty());
    ASSERT_NO_FATAL_FAILURE(aimAt(id));

    std::string sent;
    for (const Action& a : actions) {
        ASSERT_NO_FATAL_FAILURE(send(a.args, a.what));
        sent += sent.empty() ? a.what : std::string(", ") + a.what;
        ASSERT_TRUE(program.running()) << "the program ended (" << program.statusText()
                                       << ") while sending: " << sent;
    }
    EXPECT_TRUE(program.staysAlive(milliseconds(500)))
        << "the program ended (" << program.statusText() << ") within 0.5 s after: " << sent;

    ASSERT_NO_FATAL_FAILURE(send({"key", "q"}, "q"));
    ASSERT_NO_FATAL_FAILURE(expectExit(program, 'q', "q after " + sent));
    EXPECT_EQ(program.out(), "") << "stdout of the program";
}

// Left alone, it keeps running: ten seconds span more than one phase of the
// choreography. A key still ends it afterwards.
TEST_F(WindowTest, KeepsRunningUntilAKey) {
    Program program({}, std::getenv("DISPLAY"));
    std::string id = startAndFindWindow(program);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(program.staysAlive(milliseconds(10000)))
        << "the program ended on its own within 10 s: " << program.statusText()
        << "; stderr \"" << program.err() << "\"";
    EXPECT_EQ(varnetWindows(false), std::vector<std::string>{id}) << "its window after 10 s";
    EXPECT_EQ(program.out(), "") << "stdout of the program while it runs";

    ASSERT_NO_FATAL_FAILURE(aimAt(id));
    ASSERT_NO_FATAL_FAILURE(send({"key", "Escape"}, "Escape"));
    ASSERT_NO_FATAL_FAILURE(expectExit(program, 27, "Escape after 10 s"));
}

// The command line goes to the toolkit unchanged: its own -geometry option
// sets the window's size.
TEST_F(WindowTest, ToolkitGeometryOptionIsHonoured) {
    Program program({"-geometry", "200x150+10+20"}, std::getenv("DISPLAY"));
    std::string id = startAndFindWindow(program);
    ASSERT_FALSE(id.empty());
    CommandResult geometry = xdotool({"getwindowgeometry", "--shell", id});
    ASSERT_TRUE(geometry.ok()) << geometry.describe();
    EXPECT_NE(geometry.out.find("WIDTH=200\n"), std::string::npos) << "-geometry 200x150: " << geometry.out;
    EXPECT_NE(geometry.out.find("HEIGHT=150\n"), std::string::npos) << "-geometry 200x150: " << geometry.out;

    ASSERT_NO_FATAL_FAILURE(aimAt(id));
    ASSERT_NO_FATAL_FAILURE(send({"key", "q"}, "q"));
    ASSERT_NO_FATAL_FAILURE(expectExit(program, 'q', "q"));
}

// Without a display the toolkit reports that it cannot open one and ends the
// process with a failure status; the program adds nothing and does not crash.
TEST_F(WindowTest, NoDisplayFailsWithTheToolkitsMessage) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::string> display;
    };
    const char* good = std::getenv("DISPLAY");
    const Case cases[] = {
        {"DISPLAY=:999999", {}, std::string(":999999")},
        {"DISPLAY unset", {}, std::nullopt},
        {"-display :999999 with a working DISPLAY", {"-display", ":999999"}, std::string(good)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program program(c.args, c.display);
        ASSERT_TRUE(program.started()) << program.spawnError();
        std::optional<int> status = program.waitExit(EXIT_LIMIT);
        ASSERT_TRUE(status.has_value()) << c.what << ": still running after " << EXIT_LIMIT.count()
                                        << " ms (killed)";
        ASSERT_TRUE(WIFEXITED(*status)) << c.what << ": " << describeStatus(*status);
        EXPECT_NE(WEXITSTATUS(*status), 0) << c.what << ": " << describeStatus(*status);
        std::string err = program.err();
        EXPECT_NE(err.find("failed to open display"), std::string::npos) << c.what << ": stderr \"" << err << "\"";
        EXPECT_EQ(program.out(), "") << c.what << ": stdout";
    }
    EXPECT_TRUE(varnetWindows(false).empty()) << "a window appeared on the working display";
}

}  // namespace
