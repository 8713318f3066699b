// Reads the XML that valgrind's memcheck wrote and fails on any invalid read
// or write, or use of an uninitialised value, whose own stack (where it
// happened, not where the memory came from) reaches the project's own
// code: a frame of the program itself or of a source file under the given
// source directory. Errors wholly inside the libraries (the GL driver, the
// toolkit, Xlib) are counted but do not fail.
//   memcheck_verdict XML PROGRAM SOURCE_DIR
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text of <tag>...</tag> on one line, or "".
std::string field(const std::string& line, const std::string& tag) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const auto a = line.find(open);
    if (a == std::string::npos) return "";
    const auto b = line.find(close, a);
    if (b == std::string::npos) return "";
    return line.substr(a + open.size(), b - a - open.size());
}

bool memoryKind(const std::string& kind) {
    return kind.rfind("Invalid", 0) == 0 || kind.rfind("Uninit", 0) == 0 || kind == "Overlap" ||
           kind == "SyscallParam" || kind == "ClientCheck";
}

struct Frame {
    std::string obj, fn, dir, file, line;
};

struct Error {
    std::string kind, what;
    std::vector<Frame> frames;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: memcheck_verdict XML PROGRAM SOURCE_DIR\n";
        return 2;
    }
    const std::string program = argv[2], sources = argv[3];
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "memcheck_verdict: cannot read " << argv[1] << "\n";
        return 2;
    }
    std::vector<Error> errors;
    bool inError = false, inFrame = false, inStack = false, sawStatus = false;
    int stacks = 0;  // stacks of the current error; the first is where it happened
    int suppressedKinds = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("<status>") != std::string::npos) sawStatus = true;
        if (line.find("<error>") != std::string::npos) {
            inError = true;
            stacks = 0;
            errors.push_back({});
            continue;
        }
        if (!inError) {
            if (line.find("<pair>") != std::string::npos) suppressedKinds++;
            continue;
        }
        Error& e = errors.back();
        if (line.find("</error>") != std::string::npos) {
            inError = false;
        } else if (line.find("<stack>") != std::string::npos) {
            inStack = ++stacks == 1;
        } else if (line.find("</stack>") != std::string::npos) {
            inStack = false;
        } else if (inStack && line.find("<frame>") != std::string::npos) {
            inFrame = true;
            e.frames.push_back({});
        } else if (line.find("</frame>") != std::string::npos) {
            inFrame = false;
        } else if (inFrame) {
            Frame& f = e.frames.back();
            if (auto v = field(line, "obj"); !v.empty()) f.obj = v;
            if (auto v = field(line, "fn"); !v.empty()) f.fn = v;
            if (auto v = field(line, "dir"); !v.empty()) f.dir = v;
            if (auto v = field(line, "file"); !v.empty()) f.file = v;
            if (auto v = field(line, "line"); !v.empty()) f.line = v;
        } else if (auto v = field(line, "kind"); !v.empty()) {
            e.kind = v;
        } else if (auto t = field(line, "text"); !t.empty() && e.what.empty()) {
            e.what = t;
        } else if (auto w = field(line, "what"); !w.empty() && e.what.empty()) {
            e.what = w;
        }
    }
    if (!sawStatus) {
        std::cerr << "memcheck_verdict: " << argv[1] << " holds no memcheck run\n";
        return 2;
    }

    int ours = 0, theirs = 0;
    for (const Error& e : errors) {
        if (!memoryKind(e.kind)) continue;
        bool reaches = false;
        for (const Frame& f : e.frames) {
            if (f.obj == program || (!f.dir.empty() && f.dir.rfind(sources, 0) == 0)) reaches = true;
        }
        (reaches ? ours : theirs)++;
        if (!reaches) continue;
        std::cout << "memcheck: " << e.kind << ": " << e.what << "\n";
        for (const Frame& f : e.frames) {
            std::cout << "    " << (f.fn.empty() ? "???" : f.fn) << "  " << f.dir << (f.dir.empty() ? "" : "/") << f.file
                      << (f.line.empty() ? "" : ":") << f.line << "  (" << f.obj << ")\n";
        }
    }
    std::cout << "memcheck: " << ours << " memory errors reaching the project's code, " << theirs
              << " within the libraries alone, " << suppressedKinds << " of valgrind's default suppressions used\n";
    return ours == 0 ? 0 : 1;
}
