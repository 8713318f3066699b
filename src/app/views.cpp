// The views of a window that spans several monitors: the same picture drawn
// whole on each monitor, at that monitor's own aspect, in place of one
// picture stretched over all of them and cut by the seams.
#include "app/app.h"

// overlap: the part of a that lies in b; empty (w or h 0) where none.
static Rect overlap(Rect a, Rect b) {
    const int64_t left = a.x > b.x ? a.x : b.x;
    const int64_t top = a.y > b.y ? a.y : b.y;
    const int64_t right = static_cast<int64_t>(a.x) + a.w < static_cast<int64_t>(b.x) + b.w
                              ? static_cast<int64_t>(a.x) + a.w
                              : static_cast<int64_t>(b.x) + b.w;
    const int64_t bottom = static_cast<int64_t>(a.y) + a.h < static_cast<int64_t>(b.y) + b.h
                               ? static_cast<int64_t>(a.y) + a.h
                               : static_cast<int64_t>(b.y) + b.h;
    if (right <= left || bottom <= top) return Rect{0, 0, 0, 0};
    return Rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                static_cast<int32_t>(bottom - top)};
}

static bool same(Rect a, Rect b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

int32_t layViews(const Rect* monitors, int32_t count, Rect window, Rect* views) {
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < MAX_VIEWS; i++) {
        if (monitors[i].w <= 0 || monitors[i].h <= 0) continue;
        const Rect part = overlap(monitors[i], window);
        if (part.w == 0) continue;
        const Rect view{part.x - window.x, part.y - window.y, part.w, part.h};
        bool clone = false;
        for (int32_t j = 0; j < n; j++) clone = clone || same(views[j], view);
        if (!clone) views[n++] = view;
    }
    if (n <= 1) {
        views[0] = Rect{0, 0, window.w, window.h};
        n = 1;
    }
    return n;
}
