// Judges memcheck's XML, read with pugixml so that every stack of an error,
// the auxiliary ones included, is seen.
#include "memcheck_judge.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

namespace {

// Object files that act for their caller: the dynamic loader, the C, maths,
// C++ and unwinder runtimes and valgrind's preloaded replacements. An error
// in them (strncmp, memcpy, malloc) is their caller's, never theirs alone.
const char* const kActsForCaller[] = {
    "ld-linux", "ld-2.", "libc.so", "libc-2.", "libm.so", "libm-2.", "libstdc++.so", "libgcc_s.so", "vgpreload_",
};

// Kinds of memcheck error that are memory misuse; leaks are not judged here.
const char* const kMemoryKinds[] = {
    "Invalid", "Uninit", "Overlap", "SyscallParam", "ClientCheck", "MismatchedFree", "FishyValue",
};

struct Frame {
    std::string obj, fn, dir, file, line;
};

struct Stack {
    std::string label;  // "where it happened" or the auxwhat before it
    std::vector<Frame> frames;
    int deciding = -1;  // the innermost frame outside the runtimes, or -1
    bool ours = false;
};

// The last path component of a file name.
std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether an object file is one of the runtimes that act for their caller.
bool actsForCaller(const std::string& obj) {
    const std::string name = baseName(obj);
    for (const char* prefix : kActsForCaller) {
        if (name.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// Whether an error kind is memory misuse.
bool memoryKind(const std::string& kind) {
    for (const char* prefix : kMemoryKinds) {
        if (kind.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// The path made absolute and free of . and .., without needing it to exist.
std::string normalPath(const std::string& path) {
    std::error_code ec;
    std::string out = std::filesystem::weakly_canonical(path, ec).string();
    if (ec || out.empty()) out = path;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Whether a frame's source DIR is SOURCES or a directory beneath it. A
// relative DIR (the C library's "./elf") names no place here and never is.
bool underSources(const std::string& dir, const std::string& sources) {
    if (dir.empty() || dir[0] != '/') return false;
    const std::string d = normalPath(dir);
    if (d.rfind(sources, 0) != 0) return false;
    return d.size() == sources.size() || d[sources.size()] == '/';
}

// The text of an error's what or xwhat (or auxwhat or xauxwhat) element.
std::string whatText(const pugi::xml_node& n) {
    if (n.child("text")) return n.child_value("text");
    return n.child_value();
}

// Reads one <stack> and finds the frame that decides it.
Stack readStack(const pugi::xml_node& node, const std::string& label, const std::string& program,
                const std::string& sources) {
    Stack s;
    s.label = label;
    for (const pugi::xml_node& f : node.children("frame")) {
        s.frames.push_back({f.child_value("obj"), f.child_value("fn"), f.child_value("dir"), f.child_value("file"),
                            f.child_value("line")});
    }
    for (size_t i = 0; i < s.frames.size(); i++) {
        const Frame& f = s.frames[i];
        if (actsForCaller(f.obj)) continue;
        s.deciding = static_cast<int>(i);
        s.ours = (!f.obj.empty() && (f.obj == program || normalPath(f.obj) == program)) ||
                 underSources(f.dir, sources);
        break;
    }
    return s;
}

// One stack as report lines, the deciding frame marked with *.
void printStack(std::ostream& out, const Stack& s) {
    out << "  " << s.label << ":\n";
    for (size_t i = 0; i < s.frames.size(); i++) {
        const Frame& f = s.frames[i];
        out << (static_cast<int>(i) == s.deciding ? "  * " : "    ") << (f.fn.empty() ? "???" : f.fn);
        if (!f.file.empty()) {
            out << "  " << f.dir << (f.dir.empty() ? "" : "/") << f.file << (f.line.empty() ? "" : ":") << f.line;
        }
        out << "  (" << (f.obj.empty() ? "no object" : f.obj) << ")\n";
    }
}

}  // namespace

MemcheckVerdict judgeMemcheck(const std::string& xmlPath, const std::string& program, const std::string& sources) {
    MemcheckVerdict v;
    std::ostringstream out;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(xmlPath.c_str());
    if (!parsed) {
        out << "memcheck_verdict: " << xmlPath << " is no readable XML: " << parsed.description() << " at byte "
            << parsed.offset << "\n";
        v.report = out.str();
        return v;
    }
    const pugi::xml_node root = doc.child("valgrindoutput");
    bool finished = false;
    for (const pugi::xml_node& st : root.children("status")) {
        if (std::string(st.child_value("state")) == "FINISHED") finished = true;
    }
    if (std::string(root.child_value("protocoltool")) != "memcheck" || !finished) {
        out << "memcheck_verdict: " << xmlPath << " holds no finished memcheck run\n";
        v.report = out.str();
        return v;
    }
    v.read = true;

    const std::string prog = normalPath(program), src = normalPath(sources);
    std::map<std::string, long> seen;  // unique → how often it happened
    for (const pugi::xml_node& p : root.child("errorcounts").children("pair")) {
        seen[p.child_value("unique")] = std::strtol(p.child_value("count"), nullptr, 10);
    }
    for (const pugi::xml_node& p : root.child("suppcounts").children("pair")) {
        const long count = std::strtol(p.child_value("count"), nullptr, 10);
        if (count > 0) v.suppressionsUsed++;
        v.suppressedErrors += static_cast<int>(count);
    }

    for (const pugi::xml_node& e : root.children("error")) {
        const std::string kind = e.child_value("kind");
        if (!memoryKind(kind)) continue;
        std::string what;
        std::string label = "where it happened";
        std::vector<Stack> stacks;
        for (const pugi::xml_node& c : e.children()) {
            const std::string name = c.name();
            if ((name == "what" || name == "xwhat") && what.empty()) {
                what = whatText(c);
            } else if (name == "auxwhat" || name == "xauxwhat") {
                label = whatText(c);
            } else if (name == "stack") {
                stacks.push_back(readStack(c, label, prog, src));
                label = "further stack";
            }
        }
        bool ours = false;
        for (const Stack& s : stacks) ours = ours || s.ours;
        (ours ? v.ours : v.theirs)++;
        if (!ours) continue;
        const auto count = seen.find(e.child_value("unique"));
        out << "memcheck: " << kind << ": " << what;
        if (count != seen.end()) out << " (" << count->second << (count->second == 1 ? " time" : " times") << ")";
        out << "\n";
        for (const Stack& s : stacks) printStack(out, s);
    }
    out << "memcheck: " << v.ours << (v.ours == 1 ? " memory error" : " memory errors")
        << " of the project's code, " << v.theirs << " within the libraries alone; " << v.suppressionsUsed
        << " of valgrind's default suppressions used, hiding " << v.suppressedErrors << " errors\n";
    v.report = out.str();
    return v;
}

int memcheckStatus(const MemcheckVerdict& v) {
    if (!v.read) return 2;
    return v.ours == 0 ? 0 : 1;
}
