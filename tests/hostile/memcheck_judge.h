// Judges the XML that valgrind's memcheck wrote: which of its memory errors
// are the project's. The loader, libc, libm, libstdc++, libgcc_s and
// valgrind's preloads act for their caller, so a stack is the project's when
// its innermost frame outside those is the program's own code (its object is
// the program, or its source directory lies under the project's sources).
// An error is the project's when that holds for the stack where it happened
// or for one of its other stacks (where the block was allocated or freed,
// where an uninitialised value came from). Frames further out never decide.
#pragma once

#include <string>

struct MemcheckVerdict {
    bool read = false;         // the file held a finished memcheck run
    int ours = 0;              // memory errors that are the project's
    int theirs = 0;            // memory errors within the libraries alone
    int suppressionsUsed = 0;  // suppressions that matched at least once
    int suppressedErrors = 0;  // errors those suppressions hid
    std::string report;        // what is wrong, or each of the project's errors and the totals
};

// Reads and judges one memcheck XML file of a run of PROGRAM whose sources lie under SOURCES.
MemcheckVerdict judgeMemcheck(const std::string& xmlPath, const std::string& program, const std::string& sources);

// The exit status for a verdict: 0 clean, 1 errors of the project's, 2 no run to judge.
int memcheckStatus(const MemcheckVerdict& v);
