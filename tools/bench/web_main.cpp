// The page for the benchmark of the program's own work in the browser: the
// program's start-up on the picture program's scripted clock (each reading
// 10 ms after the one before, so the count climbs to 2048 and stays there
// however fast the browser draws), and no main loop: the benchmark's script
// gives the first reshape and calls the idle and display callbacks itself,
// one frame per animation frame, and times them (tools/bench/web_bench.py).
#include "app/app.h"

int main(int argc, char** argv) {
    startUp(&argc, argv);
    return 0;
}
