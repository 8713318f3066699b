// The Wayland side of the screen saver: with -root, a surface of the overlay
// layer on every output, above every window, that takes the keyboard and
// hides the pointer, each a whole view of the same cloud, ended by real
// input after a grace; without a layer shell, a fullscreen window on each
// output instead; with no option, a window of its own. One EGL context with
// desktop OpenGL draws every surface, one frame for all of them.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <poll.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "app/app.h"
#include "render/render.h"
#include "saver/saver.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

// A window of the program's own: its size until the compositor gives one.
static constexpr int32_t OWN_WINDOW_W = 640;
static constexpr int32_t OWN_WINDOW_H = 480;
// Input in the first second is the user's last touch before the screen saver
// started, or the pointer settling: it does not end it.
static constexpr int64_t GRACE_MS = 1000;
// A pointer that moves no further than this, in pixels on either axis, from
// where it rested at the end of the grace is jitter, not the user.
static constexpr double MOVE_THRESHOLD = 4.0;
// How long a wait for the compositor lasts before the loop looks at the
// stop request again.
static constexpr int WAIT_MS = 10;
// A surface whose last frame the compositor has not shown after this long
// (an output that is going, a window hidden) is not waited for.
static constexpr int64_t STALL_MS = 100;

// One surface: a whole view on one output, or the program's own window.
struct Surface {
    int32_t used;
    uint32_t outputName;  // the output's name in the registry; 0: the program's own window
    wl_output* output;
    wl_surface* surface;
    zwlr_layer_surface_v1* layer;
    xdg_surface* xdgSurface;
    xdg_toplevel* toplevel;
    int32_t pendingW, pendingH;  // a toplevel's size until its surface's configure
    int32_t w, h;                // the size configured
    int32_t configured;          // 1 once a configure was acknowledged
    wl_egl_window* eglWindow;
    EGLSurface eglSurface;
    int32_t unpaced;            // 1 once its swaps were told not to wait
    wl_callback* frameCallback;  // the word that its last frame was shown, awaited
    int64_t frameAskedMs;        // when that frame went to the compositor
};

static wl_display* s_display;
static wl_compositor* s_compositor;
static xdg_wm_base* s_wmBase;
static zwlr_layer_shell_v1* s_layerShell;
static wl_seat* s_seat;
static wl_keyboard* s_keyboard;
static wl_pointer* s_pointer;
static Surface s_surfaces[MAX_VIEWS];
static int32_t s_root;     // 1: -root, the screen saver over every output
static int32_t s_shellsBound;  // 1 once the first round of globals is read: outputs get surfaces at once
static int32_t s_ended;    // 1: an end the program asked for (input, the compositor's close)
static EGLDisplay s_egl = EGL_NO_DISPLAY;
static EGLConfig s_config;
static EGLContext s_context = EGL_NO_CONTEXT;
static int64_t s_startMs = -1;  // when the first frame showed: the grace starts there
static wl_surface* s_restSurface;  // where the pointer rested at the end of the grace
static double s_restX, s_restY;
static int32_t s_restKnown;

static int64_t monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

static bool inGrace() { return s_startMs < 0 || monotonicMs() - s_startMs < GRACE_MS; }

// lostCompositor: the connection is gone or the compositor ended it; one
// line and a failure, without the exit handlers, which would talk to it.
[[noreturn]] static void lostCompositor() {
    char line[256];
    const int error = wl_display_get_error(s_display);
    const wl_interface* iface = nullptr;
    uint32_t id = 0;
    int n;
    if (error == EPROTO) {
        const uint32_t code = wl_display_get_protocol_error(s_display, &iface, &id);
        n = std::snprintf(line, sizeof line, "varnet-saver: the Wayland compositor ended the connection: error %u on %s\n",
                          code, iface != nullptr ? iface->name : "an object");
    } else {
        n = std::snprintf(line, sizeof line, "varnet-saver: lost the connection to the Wayland compositor\n");
    }
    ssize_t written = write(2, line, n > 0 ? static_cast<size_t>(n) : 0);
    (void)written;
    _exit(1);
}

// onUserInput: a key, a button or the wheel ends the screen saver after the
// grace; its own window ends only by its close.
static void onUserInput() {
    if (s_root && !inGrace()) s_ended = 1;
}

// onPointerAt: during the grace the pointer's place is its resting place;
// after it, a move past the threshold from there (or onto another output)
// ends the screen saver.
static void onPointerAt(wl_surface* surface, wl_fixed_t sx, wl_fixed_t sy) {
    if (!s_root) return;
    const double x = wl_fixed_to_double(sx), y = wl_fixed_to_double(sy);
    if (inGrace() || !s_restKnown) {
        s_restSurface = surface;
        s_restX = x;
        s_restY = y;
        s_restKnown = 1;
        return;
    }
    const double dx = x - s_restX, dy = y - s_restY;
    if (surface != s_restSurface || dx > MOVE_THRESHOLD || dx < -MOVE_THRESHOLD || dy > MOVE_THRESHOLD ||
        dy < -MOVE_THRESHOLD)
        s_ended = 1;
}

static wl_surface* s_pointerSurface;

static void onPointerEnter(void*, wl_pointer* pointer, uint32_t serial, wl_surface* surface, wl_fixed_t x,
                           wl_fixed_t y) {
    if (s_root) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);  // no cursor over the screen saver
    s_pointerSurface = surface;
    onPointerAt(surface, x, y);
}
static void onPointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) { s_pointerSurface = nullptr; }
static void onPointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    onPointerAt(s_pointerSurface, x, y);
}
static void onPointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) onUserInput();
}
static void onPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) { onUserInput(); }
static void onPointerFrame(void*, wl_pointer*) {}
static void onPointerAxisSource(void*, wl_pointer*, uint32_t) {}
static void onPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
static void onPointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
// The events of the version bound (5), filled in before its first use; the
// later versions' members, which each release of the library has more of,
// stay null: those events are never sent.
static wl_pointer_listener s_pointerListener;

static void listenToPointer(wl_pointer* pointer) {
    s_pointerListener.enter = onPointerEnter;
    s_pointerListener.leave = onPointerLeave;
    s_pointerListener.motion = onPointerMotion;
    s_pointerListener.button = onPointerButton;
    s_pointerListener.axis = onPointerAxis;
    s_pointerListener.frame = onPointerFrame;
    s_pointerListener.axis_source = onPointerAxisSource;
    s_pointerListener.axis_stop = onPointerAxisStop;
    s_pointerListener.axis_discrete = onPointerAxisDiscrete;
    wl_pointer_add_listener(pointer, &s_pointerListener, nullptr);
}

// The keyboard: a press ends it; the keys held as it gets the focus (the
// enter event's list) and every release do not.
static void onKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
static void onKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
static void onKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
static void onKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) onUserInput();
}
static void onModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
static void onRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
static const wl_keyboard_listener kKeyboardListener = {
    onKeymap, onKeyboardEnter, onKeyboardLeave, onKey, onModifiers, onRepeatInfo,
};

static void onSeatCapabilities(void*, wl_seat* seat, uint32_t caps) {
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && s_keyboard == nullptr) {
        s_keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(s_keyboard, &kKeyboardListener, nullptr);
    }
    if ((caps & WL_SEAT_CAPABILITY_POINTER) != 0 && s_pointer == nullptr) {
        s_pointer = wl_seat_get_pointer(seat);
        listenToPointer(s_pointer);
    }
}
static void onSeatName(void*, wl_seat*, const char*) {}
static const wl_seat_listener kSeatListener = {onSeatCapabilities, onSeatName};

static void onPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
static const xdg_wm_base_listener kWmBaseListener = {onPing};

// follow: the configured size reaches the surface's EGL window, made with
// the first one.
static void follow(Surface* s, int32_t w, int32_t h) {
    s->w = w > 0 ? w : 1;
    s->h = h > 0 ? h : 1;
    if (s->eglWindow == nullptr) {
        s->eglWindow = wl_egl_window_create(s->surface, s->w, s->h);
        s->eglSurface = eglCreateWindowSurface(s_egl, s_config, reinterpret_cast<EGLNativeWindowType>(s->eglWindow),
                                               nullptr);
        if (s->eglSurface == EGL_NO_SURFACE) failLine("cannot draw into a Wayland surface with EGL");
    } else {
        wl_egl_window_resize(s->eglWindow, s->w, s->h, 0, 0);
    }
    s->configured = 1;
}

// onFrameShown: the compositor showed a surface's last frame.
static void onFrameShown(void*, wl_callback* callback, uint32_t) {
    for (Surface& s : s_surfaces)
        if (s.frameCallback == callback) s.frameCallback = nullptr;
    wl_callback_destroy(callback);
}
static const wl_callback_listener kFrameListener = {onFrameShown};

// dropSurface: a surface and everything made for it gone; its slot free.
static void dropSurface(Surface* s) {
    if (s->eglSurface != nullptr && s->eglSurface != EGL_NO_SURFACE) {
        if (eglGetCurrentSurface(EGL_DRAW) == s->eglSurface)
            eglMakeCurrent(s_egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroySurface(s_egl, s->eglSurface);
    }
    if (s->frameCallback != nullptr) wl_callback_destroy(s->frameCallback);
    if (s->eglWindow != nullptr) wl_egl_window_destroy(s->eglWindow);
    if (s->layer != nullptr) zwlr_layer_surface_v1_destroy(s->layer);
    if (s->toplevel != nullptr) xdg_toplevel_destroy(s->toplevel);
    if (s->xdgSurface != nullptr) xdg_surface_destroy(s->xdgSurface);
    if (s->surface != nullptr) wl_surface_destroy(s->surface);
    if (s_restSurface == s->surface) s_restKnown = 0;
    if (s_pointerSurface == s->surface) s_pointerSurface = nullptr;
    wl_output* output = s->output;
    *s = Surface{};
    if (output != nullptr) wl_output_destroy(output);
}

static int32_t surfacesLeft() {
    int32_t n = 0;
    for (const Surface& s : s_surfaces) n += s.used && s.surface != nullptr ? 1 : 0;
    return n;
}

static void onLayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t w, uint32_t h) {
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    follow(static_cast<Surface*>(data), static_cast<int32_t>(w), static_cast<int32_t>(h));
}
// onLayerClosed: the compositor took the surface away (its output went, or
// it closes the screen saver); with none left, the program ends.
static void onLayerClosed(void* data, zwlr_layer_surface_v1*) {
    dropSurface(static_cast<Surface*>(data));
    if (surfacesLeft() == 0) s_ended = 1;
}
static const zwlr_layer_surface_v1_listener kLayerListener = {onLayerConfigure, onLayerClosed};

static void onXdgSurfaceConfigure(void* data, xdg_surface* xdg, uint32_t serial) {
    xdg_surface_ack_configure(xdg, serial);
    Surface* s = static_cast<Surface*>(data);
    follow(s, s->pendingW, s->pendingH);
}
static const xdg_surface_listener kXdgSurfaceListener = {onXdgSurfaceConfigure};

// onToplevelConfigure: no size from the compositor keeps the one the
// window has, its own default at first.
static void onToplevelConfigure(void* data, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
    Surface* s = static_cast<Surface*>(data);
    if (w > 0 && h > 0) {
        s->pendingW = w;
        s->pendingH = h;
    }
}
static void onToplevelClose(void* data, xdg_toplevel*) {
    dropSurface(static_cast<Surface*>(data));
    if (!s_root || surfacesLeft() == 0) s_ended = 1;
}
static void onToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
static void onToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
static const xdg_toplevel_listener kToplevelListener = {onToplevelConfigure, onToplevelClose, onToplevelBounds,
                                                        onToplevelCapabilities};

// makeSurface: the surface of one output (or of the program's own window)
// with its role: a layer surface over the whole output, taking the keyboard;
// else a toplevel, fullscreen on the output or of its own default size.
static void makeSurface(Surface* s) {
    s->surface = wl_compositor_create_surface(s_compositor);
    s->pendingW = OWN_WINDOW_W;
    s->pendingH = OWN_WINDOW_H;
    if (s->output != nullptr && s_layerShell != nullptr) {
        s->layer = zwlr_layer_shell_v1_get_layer_surface(s_layerShell, s->surface, s->output,
                                                         ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "varnet-saver");
        zwlr_layer_surface_v1_set_anchor(s->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(s->layer, 0, 0);
        zwlr_layer_surface_v1_set_exclusive_zone(s->layer, -1);  // over the panels too
        zwlr_layer_surface_v1_set_keyboard_interactivity(s->layer,
                                                         ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
        zwlr_layer_surface_v1_add_listener(s->layer, &kLayerListener, s);
    } else {
        s->xdgSurface = xdg_wm_base_get_xdg_surface(s_wmBase, s->surface);
        xdg_surface_add_listener(s->xdgSurface, &kXdgSurfaceListener, s);
        s->toplevel = xdg_surface_get_toplevel(s->xdgSurface);
        xdg_toplevel_add_listener(s->toplevel, &kToplevelListener, s);
        xdg_toplevel_set_title(s->toplevel, "varnet");
        xdg_toplevel_set_app_id(s->toplevel, "varnet-saver");
        if (s->output != nullptr) xdg_toplevel_set_fullscreen(s->toplevel, s->output);
    }
    wl_surface_commit(s->surface);
}

static void onGlobal(void*, wl_registry* registry, uint32_t name, const char* iface, uint32_t version) {
    if (std::strcmp(iface, wl_compositor_interface.name) == 0) {
        s_compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface,
                                                                    version < 4 ? version : 4));
    } else if (std::strcmp(iface, xdg_wm_base_interface.name) == 0) {
        s_wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(s_wmBase, &kWmBaseListener, nullptr);
    } else if (std::strcmp(iface, zwlr_layer_shell_v1_interface.name) == 0) {
        s_layerShell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, version < 4 ? version : 4));
    } else if (std::strcmp(iface, wl_seat_interface.name) == 0 && s_seat == nullptr) {
        s_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5));
        wl_seat_add_listener(s_seat, &kSeatListener, nullptr);
    } else if (std::strcmp(iface, wl_output_interface.name) == 0 && s_root) {
        for (Surface& s : s_surfaces) {
            if (s.used) continue;
            s = Surface{};
            s.used = 1;
            s.outputName = name;
            s.output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
            if (s_shellsBound) makeSurface(&s);  // an output that came while it runs
            break;
        }
    }
}

// onGlobalRemove: an output that went takes its view with it.
static void onGlobalRemove(void*, wl_registry*, uint32_t name) {
    for (Surface& s : s_surfaces)
        if (s.used && s.outputName == name) dropSurface(&s);
}
static const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

// pump: what the compositor sent, read and handled; with wait, up to
// WAIT_MS for it to send something first.
static void pump(int wait) {
    while (wl_display_prepare_read(s_display) != 0)
        if (wl_display_dispatch_pending(s_display) < 0) lostCompositor();
    if (wl_display_flush(s_display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(s_display);
        lostCompositor();
    }
    pollfd p{wl_display_get_fd(s_display), POLLIN, 0};
    if (poll(&p, 1, wait ? WAIT_MS : 0) > 0) {
        if (wl_display_read_events(s_display) < 0) lostCompositor();
    } else {
        wl_display_cancel_read(s_display);
    }
    if (wl_display_dispatch_pending(s_display) < 0) lostCompositor();
}

// startEgl: desktop OpenGL on the compositor's EGL, on a configuration with
// a depth buffer and no alpha channel: the frames clear to alpha 0, which a
// compositor would show as a transparent surface.
static void startEgl() {
    s_egl = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(s_display));
    if (s_egl == EGL_NO_DISPLAY || !eglInitialize(s_egl, nullptr, nullptr))
        failLine("cannot start EGL on the Wayland display");
    if (!eglBindAPI(EGL_OPENGL_API)) failLine("the Wayland display's EGL has no desktop OpenGL");
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 1,
                             EGL_GREEN_SIZE, 1, EGL_BLUE_SIZE, 1, EGL_DEPTH_SIZE, 1, EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    eglChooseConfig(s_egl, wanted, configs, 64, &count);
    // Eight bits a channel where there is such a configuration: Mesa lists
    // 10-bit ones first, whose buffers weston's software renderer shows black.
    int found = 0;
    for (int pass = 0; pass < 2 && !found; pass++) {
        for (EGLint i = 0; i < count && !found; i++) {
            EGLint alpha = 0, red = 0;
            eglGetConfigAttrib(s_egl, configs[i], EGL_ALPHA_SIZE, &alpha);
            eglGetConfigAttrib(s_egl, configs[i], EGL_RED_SIZE, &red);
            if (alpha == 0 && (pass == 1 || red == 8)) {
                s_config = configs[i];
                found = 1;
            }
        }
    }
    if (!found) failLine("the Wayland display's EGL offers no opaque configuration with a depth buffer");
    s_context = eglCreateContext(s_egl, s_config, EGL_NO_CONTEXT, nullptr);
    if (s_context == EGL_NO_CONTEXT) failLine("cannot make an OpenGL context on the Wayland display");
}

// framesShown: every surface's last frame was shown, or is not waited for
// any longer.
static int framesShown() {
    const int64_t now = monotonicMs();
    for (const Surface& s : s_surfaces)
        if (s.used && s.frameCallback != nullptr && now - s.frameAskedMs < STALL_MS) return 0;
    return 1;
}

// drawAll: one frame on every configured surface, the clock sampled once
// with the first: every view drawn from the same state. A frame begins once
// the compositor has shown the last one on every surface, so that the frames
// keep to the outputs' pace (a screen saver that drew as fast as the
// processor allows would only burn it); the swaps themselves never wait, so
// that a surface whose output is going cannot hold up the others.
static int drawAll() {
    if (!framesShown()) return 0;
    int drawn = 0;
    for (Surface& s : s_surfaces) {
        if (!s.used || !s.configured || s.eglSurface == EGL_NO_SURFACE) continue;
        eglMakeCurrent(s_egl, s.eglSurface, s.eglSurface, s_context);
        if (!s.unpaced) {
            eglSwapInterval(s_egl, 0);
            s.unpaced = 1;
        }
        if (s_startMs < 0) {
            // The first frame: the GL's limit and the animation's start.
            queryViewLimit();
            startAnimation();
        }
        setExtents(s.w < g_maxViewW ? s.w : g_maxViewW, s.h < g_maxViewH ? s.h : g_maxViewH);
        if (drawn == 0) drawFrame();
        else drawView();
        if (s.frameCallback == nullptr) {
            s.frameCallback = wl_surface_frame(s.surface);
            wl_callback_add_listener(s.frameCallback, &kFrameListener, nullptr);
        }
        s.frameAskedMs = monotonicMs();
        eglSwapBuffers(s_egl, s.eglSurface);
        if (s_startMs < 0) s_startMs = monotonicMs();
        drawn++;
    }
    return drawn;
}

int waylandWanted(WindowSource source) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return source != WINDOW_GIVEN && name != nullptr && *name != '\0';
}

int runWayland(WindowSource source) {
    s_root = source == WINDOW_ROOT ? 1 : 0;
    s_display = wl_display_connect(nullptr);
    if (s_display == nullptr)
        failLine("cannot connect to the Wayland compositor \"%s\"", std::getenv("WAYLAND_DISPLAY"));
    wl_registry* registry = wl_display_get_registry(s_display);
    wl_registry_add_listener(registry, &kRegistryListener, nullptr);
    if (wl_display_roundtrip(s_display) < 0) lostCompositor();
    if (s_compositor == nullptr) failLine("the Wayland compositor offers no wl_compositor");
    if (s_root && s_layerShell == nullptr) {
        if (s_wmBase == nullptr) failLine("the Wayland compositor offers no layer shell and no xdg_wm_base");
        std::fprintf(stderr, "varnet-saver: the compositor has no layer shell: each output is covered by a "
                             "fullscreen window instead\n");
    }
    if (!s_root && s_wmBase == nullptr) failLine("the Wayland compositor offers no xdg_wm_base for a window");
    startEgl();
    s_shellsBound = 1;
    if (s_root) {
        for (Surface& s : s_surfaces)
            if (s.used) makeSurface(&s);
    } else {
        s_surfaces[0] = Surface{};
        s_surfaces[0].used = 1;
        makeSurface(&s_surfaces[0]);
    }
    while (!g_stopRequested && !s_ended) {
        const int drawn = drawAll();
        if (drawn > 0) driveFrame();
        pump(drawn == 0);
    }
    // What is queued goes out; the process's exit lets go of the rest.
    wl_display_flush(s_display);
    return 0;
}
