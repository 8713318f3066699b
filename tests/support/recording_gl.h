// Recording stand-in for GL, GLU and GLUT: every entry point that the
// renderer and the callbacks use appends one record to a call log instead of
// drawing, so a test can check the exact calls and their arguments.
#pragma once

#include <string>
#include <vector>

namespace rec {

// One call: the entry point's name and its arguments in order. Every
// argument is widened to double, which is exact for enums, ints, floats and
// doubles alike. A pointer argument is replaced by the values GL reads
// through it (four for colours and light positions, three for a normal or a
// spot direction, one for a scalar light parameter).
struct Call {
    std::string name;
    std::vector<double> args;

    bool operator==(const Call&) const = default;
};

// The calls since the last clear, oldest first.
const std::vector<Call>& calls();
void clearCalls();

// Appends a marker of the test's own, e.g. from a phase handler, so its place
// among the GL calls can be checked.
void note(const std::string& name);

// "glVertex3f(95, 0, -55)", with every value printed to full precision.
std::string describe(const Call& call);

// Empty when the two logs are equal; otherwise where they first part, with
// the expected and the recorded call at that place and both lengths.
std::string firstDifference(const std::vector<Call>& expected, const std::vector<Call>& actual);

}  // namespace rec
