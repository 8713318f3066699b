// The page's side of the window's size: there is no command line to take a
// -geometry option from and no window manager to hint; the viewport limit
// is start-up's, from WebGL.
#include "app/app.h"

GeometryFix checkGeometry(int, char**) { return GeometryFix{0, 0, 0, 0, 0, 0, 0, nullptr, nullptr}; }
void applyGeometry(const GeometryFix&) {}
void hintViewLimit() {}
