// The memcheck verdict on small hand-written XML files: which errors are the
// project's, what the report shows of them, how suppressions are counted and
// when there is nothing to judge. The fixtures' program is
// /opt/varnet-build/varnet, its sources /opt/varnet/src.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "memcheck_judge.h"

namespace {

const char* const kProgram = "/opt/varnet-build/varnet";
const char* const kSources = "/opt/varnet/src";

struct Case {
    const char* file;
    int ours, theirs, suppressionsUsed, suppressedErrors, status;
    std::vector<std::string> shown;     // lines (or parts) the report must hold
    std::vector<std::string> notShown;  // parts it must not hold
};

const Case kCases[] = {
    // Innermost frame past memcpy (a preload) is onDisplay: ours, decided where it happened.
    {"own_read.xml", 1, 0, 0, 0, 1,
     {"memcheck: InvalidRead: Invalid read of size 8 (3 times)\n", "  where it happened:\n",
      "    memcpy  ../shared/../memcheck/vg_replace_strmem.c:1034  "
      "(/usr/libexec/valgrind/vgpreload_memcheck-amd64-linux.so)\n",
      "  * onDisplay()  /opt/varnet/src/render/render.cpp:40  (/opt/varnet-build/varnet)\n",
      "  Address 0x5a0e048 is 0 bytes after a block of size 8 alloc'd:\n", "  * XGetWindowProperty  (",
      "memcheck: 1 memory error of the project's code, 0 within the libraries alone;"},
     {}},
    // The loader's strncmp in its own block, reached from libGLX_mesa's dlopen
    // with glutInit, startUp and main further out: not ours on either stack.
    {"loader_strncmp.xml", 0, 2, 0, 0, 0,
     {"memcheck: 0 memory errors of the project's code, 2 within the libraries alone; 0 of valgrind's default "
      "suppressions used, hiding 0 errors\n"},
     {"strncmp", "startUp"}},
    // The driver reads past a block onDisplay allocated: ours through the allocation stack.
    {"library_overread.xml", 1, 0, 0, 0, 1,
     {"memcheck: InvalidRead: Invalid read of size 4 (240 times)\n",
      "  * ???  (/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so)\n",
      "  Address 0x6b1f0c8 is 0 bytes after a block of size 8 alloc'd:\n",
      "  * onDisplay()  /opt/varnet/src/render/render.cpp:57  (/opt/varnet-build/varnet)\n"},
     {}},
    // An uninitialised value from startUp's allocation is ours; one from Xlib's stack is not,
    // though startUp and main are further out on both of its stacks.
    {"uninit_origin.xml", 1, 1, 0, 0, 1,
     {"memcheck: UninitCondition: Conditional jump or move depends on uninitialised value(s) (12 times)\n",
      "  * ???  (no object)\n", "  Uninitialised value was created by a heap allocation:\n",
      "  * startUp(int*, char**)  /opt/varnet/src/app/startup.cpp:30  (/opt/varnet-build/varnet)\n",
      "memcheck: 1 memory error of the project's code, 1 within the libraries alone;"},
     {"SyscallParam", "writev"}},
    // Two suppressions used, hiding 3 + 1 errors; the error counts are not suppressions.
    {"suppcounts.xml", 0, 0, 2, 4, 0, {"; 2 of valgrind's default suppressions used, hiding 4 errors\n"}, {}},
    {"no_suppression.xml", 0, 1, 0, 0, 0, {"; 0 of valgrind's default suppressions used, hiding 0 errors\n"}, {}},
    // Nothing to judge.
    {"no_status.xml", 0, 0, 0, 0, 2, {"holds no finished memcheck run"}, {}},
    {"truncated.xml", 0, 0, 0, 0, 2, {"is no readable XML"}, {}},
};

// A case by its fixture's name in failure messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.file; }

class MemcheckVerdictTest : public testing::TestWithParam<Case> {};

TEST_P(MemcheckVerdictTest, JudgesTheFixture) {
    const Case& c = GetParam();
    const MemcheckVerdict v = judgeMemcheck(std::string(MEMCHECK_FIXTURES) + "/" + c.file, kProgram, kSources);
    EXPECT_EQ(v.ours, c.ours);
    EXPECT_EQ(v.theirs, c.theirs);
    EXPECT_EQ(v.suppressionsUsed, c.suppressionsUsed);
    EXPECT_EQ(v.suppressedErrors, c.suppressedErrors);
    EXPECT_EQ(memcheckStatus(v), c.status);
    for (const std::string& s : c.shown) EXPECT_NE(v.report.find(s), std::string::npos) << s << "\n" << v.report;
    for (const std::string& s : c.notShown) EXPECT_EQ(v.report.find(s), std::string::npos) << s << "\n" << v.report;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MemcheckVerdictTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             const std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

// A source directory is matched whole: a sibling whose name only starts like it is not ours.
TEST(MemcheckVerdict, SourcesMatchWholeDirectories) {
    const std::string f = std::string(MEMCHECK_FIXTURES) + "/own_read.xml";
    EXPECT_EQ(judgeMemcheck(f, "/opt/other/varnet", "/opt/varnet/src").ours, 1);
    EXPECT_EQ(judgeMemcheck(f, "/opt/other/varnet", "/opt/varnet/sr").ours, 0);
    EXPECT_EQ(judgeMemcheck(f, "/opt/varnet-build/varnet", "/elsewhere").ours, 1);
    EXPECT_EQ(judgeMemcheck(f, "/opt/other/varnet", "/opt/varnet/src/").ours, 1);
}

// A relative source directory (libxcb's "./src") is nobody's, even when the
// verdict runs where it would name the project's sources.
TEST(MemcheckVerdict, RelativeSourceDirectoriesAreNotOurs) {
    const std::string f = std::string(MEMCHECK_FIXTURES) + "/uninit_origin.xml";
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path here = std::filesystem::temp_directory_path();
    std::filesystem::current_path(here);
    const MemcheckVerdict v = judgeMemcheck(f, "/nowhere/varnet", (here / "src").string());
    std::filesystem::current_path(before);
    EXPECT_EQ(v.ours, 0);
    EXPECT_EQ(v.theirs, 2);
}

}  // namespace
