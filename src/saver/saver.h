// The Linux screen saver's front: varnet drawn with Xlib and GLX into the
// window a screen-saver daemon hands over (XSCREENSAVER_WINDOW), a window
// named on the command line, the root window, or a window of its own.
#pragma once

#include <csignal>
#include <cstdint>

// Where the frames go, as the command line and the environment choose it.
enum WindowSource { WINDOW_OWN, WINDOW_GIVEN, WINDOW_ROOT };

// Set by the handler of SIGTERM and SIGINT; the frame loop ends at the next
// frame it starts.
extern volatile std::sig_atomic_t g_stopRequested;

// Prints "varnet-saver: " and the message as one line on stderr, then ends
// the process with status 1.
[[noreturn]] void failLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// X side (window.cpp). Opens the display and makes the window and its GL
// context current; a window that vanished before its first frame sets the
// window-gone flag instead of failing.
void openWindow(WindowSource source, unsigned long id);
// Handles the queued events: a new size, the window's destruction, the
// window manager's close.
void pumpEvents();
// One frame into the back buffer: the clock sampled, then one whole view
// on each monitor the window spans (one of the whole window where it lies
// within one).
void drawWindowFrame();
// The back buffer onto the window.
void swapFrame();
// 1 once the window was destroyed under us (DestroyNotify, or an X error on it).
int windowGone();
// Sends what is still queued; the process's exit lets go of the rest.
void closeWindow();

// Wayland side (wayland.cpp). Whether the frames go to a Wayland compositor:
// WAYLAND_DISPLAY names one and no X window is handed over.
int waylandWanted(WindowSource source);
// The whole run on the compositor: -root covers every output (a layer
// surface each, or a fullscreen window where it has no layer shell), no
// option makes a window of its own; the frame loop until a stop, the end
// the input or the compositor asks for; its status.
int runWayland(WindowSource source);
