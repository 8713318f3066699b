// varnet_bench: Google Benchmark over the system's own code, in a real window
// opened by the system's own start-up. Takes Google Benchmark's flags (and the
// toolkit's); fails, naming the benchmark, its figure and its limit, when a
// benchmark exceeds what it must reach.
#include <GL/freeglut.h>

#include <benchmark/benchmark.h>

#include <iostream>
#include <string>

#include "app/app.h"
#include "bench.h"
#include "limit_check.h"

// The GL string, or a placeholder where the driver gives none.
static std::string glString(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s != nullptr ? reinterpret_cast<const char*>(s) : "unknown";
}

// Opens the window as the program does and handles events until the first
// reshape has given the renderer its size. The idle callback is taken away:
// the benchmarks drive every turn themselves.
static bool openWindow(int* argc, char** argv) {
    startUp(argc, argv);
    glutIdleFunc(nullptr);
    for (int i = 0; i < 1000 && g_winW == 0; i++) glutMainLoopEvent();
    return g_winW > 0;
}

// main: window first (the toolkit takes its own options, the GL renderer goes
// into the context), then the benchmarks, then the check.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!openWindow(&argc, argv)) {
        std::cerr << "varnet_bench: the window got no size from the toolkit\n";
        return 1;
    }
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    benchmark::AddCustomContext("gl_renderer", glString(GL_RENDERER));
    benchmark::AddCustomContext("gl_version", glString(GL_VERSION));
    benchmark::AddCustomContext("window", std::to_string(g_winW) + "x" + std::to_string(g_winH));

    registerPhaseBenchmarks();
    registerFrameBenchmarks();
    LimitReporter reporter(benchmark::CreateDefaultDisplayReporter());
    const size_t matched = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (matched == 0) {
        std::cerr << "varnet_bench: no benchmark matches the filter\n";
        return 1;
    }

    const int breaches = checkRuns(reporter.runs(), std::cerr);
    if (breaches > 0) {
        std::cerr << "varnet_bench: " << breaches << " limit(s) not met\n";
        return 1;
    }
    return 0;
}
