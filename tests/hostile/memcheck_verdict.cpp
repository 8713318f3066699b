// Reads the XML that valgrind's memcheck wrote and fails on any memory error
// of the project's own code: an invalid read or write, a use of an
// uninitialised value, a bad free or overlap, judged by the innermost frame
// outside the C runtimes and the loader on the stack where it happened or on
// one of its other stacks (see memcheck_judge.h). Errors wholly inside the
// libraries (the GL driver, the toolkit, Xlib, the loader) are counted but do
// not fail. Prints each of the project's errors with its stacks, then the
// totals. Exit status 0 clean, 1 errors of the project's, 2 nothing to judge.
//   memcheck_verdict XML PROGRAM SOURCE_DIR
#include <iostream>

#include "memcheck_judge.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: memcheck_verdict XML PROGRAM SOURCE_DIR\n";
        return 2;
    }
    const MemcheckVerdict v = judgeMemcheck(argv[1], argv[2], argv[3]);
    (v.read ? std::cout : std::cerr) << v.report;
    return memcheckStatus(v);
}
