// The page's side of varnet: the canvas's WebGL 2 context with the two
// programs that draw a batch (flat and smooth shading), the loop on the
// browser's animation frames, the keyboard, the canvas's size, a lost and
// restored context, and the line of text that says what the page cannot
// show.
var LibraryPage = {
  $page: {
    canvas: null,
    gl: null,
    status: null,
    programs: null,   // [smooth, flat]
    vertexBuffer: null,
    indexBuffer: null,
    vertexArray: null,
    applied: null,    // what was last set on the context, to set only changes
    raf: 0,
    running: false,   // the main loop has started and not ended
    redisplay: false,
    reshape: false,
    idle: false,
    lost: false,
    ended: false,
    exitStatus: null,
    frames: 0,
    idles: 0,
    pointerX: 0,
    pointerY: 0,
    listeners: [],
    ratio: 0,         // the device pixel ratio the canvas was last fitted at
    ratioQuery: null, // the media query that matches it

    // The vertex shader evaluates the lighting sum of GL 1.1 for light 0 at
    // every vertex: c = e + a_m a_s + a_m a_l (in the palette entry) plus
    // (n . VP) d_m d_l plus, where n . VP is not 0, (n . h)^s s_m s_l, with
    // n the eye-space normal, VP the unit vector from the vertex to the
    // light (a point light where its w is not 0), h the unit half vector of
    // VP and the viewer at infinity on +z; the sum clamped to 0..1. The
    // light's attenuation and spot factors are 1: their constants keep their
    // defaults (no attenuation, a cut-off of 180 degrees).
    vertexSource: function (qualifier) {
      return '#version 300 es\n' +
        'in vec3 a_position;\n' +
        'in vec3 a_normal;\n' +
        'in float a_state;\n' +
        'uniform mat4 u_projection;\n' +
        'uniform mat4 u_modelview;\n' +
        'uniform mat4 u_normalMatrix;\n' +
        'uniform vec4 u_palette[16];\n' +
        'uniform float u_lit[16];\n' +
        'uniform vec4 u_lightPosition;\n' +
        'uniform vec3 u_diffuse;\n' +
        'uniform vec3 u_specular;\n' +
        'uniform float u_shininess;\n' +
        'uniform float u_light0;\n' +
        'uniform float u_normalize;\n' +
        qualifier + ' out vec4 v_colour;\n' +
        'void main() {\n' +
        '  vec4 eye = u_modelview * vec4(a_position, 1.0);\n' +
        '  gl_Position = u_projection * eye;\n' +
        '  int s = int(a_state + 0.5);\n' +
        '  vec4 c = u_palette[s];\n' +
        '  if (u_lit[s] > 0.5 && u_light0 > 0.5) {\n' +
        '    vec3 n = mat3(u_normalMatrix) * a_normal;\n' +
        '    if (u_normalize > 0.5) n = normalize(n);\n' +
        '    vec3 vp = u_lightPosition.w != 0.0 ? u_lightPosition.xyz / u_lightPosition.w - eye.xyz / eye.w\n' +
        '                                      : u_lightPosition.xyz;\n' +
        '    vp = normalize(vp);\n' +
        '    float nl = dot(n, vp);\n' +
        '    c.rgb += max(nl, 0.0) * u_diffuse;\n' +
        '    if (nl != 0.0) {\n' +
        '      float nh = max(dot(n, normalize(vp + vec3(0.0, 0.0, 1.0))), 0.0);\n' +
        '      c.rgb += (u_shininess == 0.0 ? 1.0 : pow(nh, u_shininess)) * u_specular;\n' +
        '    }\n' +
        '  }\n' +
        '  v_colour = clamp(c, 0.0, 1.0);\n' +
        '}\n';
    },

    fragmentSource: function (qualifier) {
      return '#version 300 es\n' +
        'precision highp float;\n' +
        qualifier + ' in vec4 v_colour;\n' +
        'out vec4 o_colour;\n' +
        'void main() { o_colour = v_colour; }\n';
    },

    compile: function (gl, type, source) {
      var shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost())
        throw new Error('varnet: a shader did not compile: ' + gl.getShaderInfoLog(shader));
      return shader;
    },

    link: function (gl, qualifier) {
      var program = gl.createProgram();
      gl.attachShader(program, page.compile(gl, gl.VERTEX_SHADER, page.vertexSource(qualifier)));
      gl.attachShader(program, page.compile(gl, gl.FRAGMENT_SHADER, page.fragmentSource(qualifier)));
      gl.bindAttribLocation(program, 0, 'a_position');
      gl.bindAttribLocation(program, 1, 'a_normal');
      gl.bindAttribLocation(program, 2, 'a_state');
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost())
        throw new Error('varnet: a program did not link: ' + gl.getProgramInfoLog(program));
      var u = {};
      ['u_projection', 'u_modelview', 'u_normalMatrix', 'u_palette', 'u_lit', 'u_lightPosition', 'u_diffuse',
       'u_specular', 'u_shininess', 'u_light0', 'u_normalize'].forEach(function (name) {
        u[name] = gl.getUniformLocation(program, name);
      });
      return {program: program, u: u};
    },

    // build: everything the page holds on the context, made anew after a loss.
    build: function () {
      var gl = page.gl;
      page.programs = [page.link(gl, 'smooth'), page.link(gl, 'flat')];
      page.vertexArray = gl.createVertexArray();
      gl.bindVertexArray(page.vertexArray);
      page.vertexBuffer = gl.createBuffer();
      page.indexBuffer = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, page.vertexBuffer);
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, page.indexBuffer);
      // A vertex: position, normal and palette index, seven floats.
      gl.enableVertexAttribArray(0);
      gl.enableVertexAttribArray(1);
      gl.enableVertexAttribArray(2);
      gl.vertexAttribPointer(0, 3, gl.FLOAT, false, 28, 0);
      gl.vertexAttribPointer(1, 3, gl.FLOAT, false, 28, 12);
      gl.vertexAttribPointer(2, 1, gl.FLOAT, false, 28, 24);
      page.applied = {program: null, depthTest: false, viewport: ''};
    },

    say: function (text) {
      page.status.textContent = text;
    },

    listen: function (target, type, handler) {
      target.addEventListener(type, handler);
      page.listeners.push([target, type, handler]);
    },

    request: function () {
      if (page.raf === 0 && page.running && !page.lost && !page.ended)
        page.raf = requestAnimationFrame(page.frame);
    },

    // call: runs the program's code; exit() inside it ends the page.
    call: function (run) {
      try {
        run();
      } catch (e) {
        if (e && e.name === 'ExitStatus') page.end(e.status);
        else if (e !== 'unwind') {
          page.stop();
          page.say('varnet stopped on an error: ' + e);
          throw e;
        }
      }
    },

    // frame: one animation frame of the main loop: a refit if the device
    // pixel ratio is not the one the canvas was fitted at, a reshape that is
    // due, the display that was asked for, then one idle turn, which asks for
    // the next display; idle turns and displays alternate, as on the desktop.
    frame: function () {
      page.raf = 0;
      if (!page.running || page.lost || page.ended) return;
      if ((window.devicePixelRatio || 1) !== page.ratio) page.fit();
      page.call(function () {
        if (page.reshape) {
          page.reshape = false;
          _webReshape(page.canvas.width, page.canvas.height);
        }
        if (page.redisplay) {
          page.redisplay = false;
          _webDisplay();
          page.frames++;
        }
        if (page.idle && !page.ended) {
          _webIdle();
          page.idles++;
        }
      });
      if (page.redisplay || page.idle || page.reshape) page.request();
    },

    // fit: the canvas's pixels are its CSS pixels times the device pixel
    // ratio, so that a HiDPI screen shows it sharp. A ratio other than the
    // last one fitted is the one watched from now on, once the page watches
    // at all and until it stops.
    fit: function () {
      var ratio = window.devicePixelRatio || 1;
      if (ratio !== page.ratio) {
        page.ratio = ratio;
        if (page.ratioQuery !== null) page.watchRatio();
      }
      var box = page.canvas.getBoundingClientRect();
      var w = Math.round(box.width * ratio);
      var h = Math.round(box.height * ratio);
      if (w !== page.canvas.width || h !== page.canvas.height) {
        page.canvas.width = w;
        page.canvas.height = h;
        page.reshape = true;
        page.request();
      }
    },

    // watchRatio: a change of the device pixel ratio (zoom, another screen)
    // refits the canvas; the query is made anew for each ratio fitted at.
    // The events alone miss changes: the browser may report a size and a
    // ratio changed together in either order, so that the resize event reads
    // the old ratio, and a ratio changed at the same size may come with no
    // resize event and no change of the query (both seen in Chromium). So
    // every frame also compares the ratio with the one fitted at, one read
    // and one comparison, and refits on the first frame that reads a new one.
    watchRatio: function () {
      if (page.ratioQuery !== null) page.ratioQuery.removeEventListener('change', page.fit);
      page.ratioQuery = window.matchMedia('(resolution: ' + page.ratio + 'dppx)');
      page.ratioQuery.addEventListener('change', page.fit);
    },

    // keyCode: a key that the desktop toolkit reports as a character, as its
    // code 0..255; -1 for any other, and for any key with Control, Alt or
    // Meta held, which are the browser's own shortcuts.
    keyCode: function (e) {
      if (e.ctrlKey || e.altKey || e.metaKey || e.isComposing) return -1;
      var named = {Escape: 27, Enter: 13, Tab: 9, Backspace: 8, Delete: 127};
      if (Object.prototype.hasOwnProperty.call(named, e.key)) return named[e.key];
      if (e.key.length !== 1) return -1;
      var code = e.key.charCodeAt(0);
      return code <= 255 ? code : -1;
    },

    onKey: function (e) {
      var code = page.keyCode(e);
      if (code < 0 || page.ended) return;
      e.preventDefault();
      page.call(function () { _webKeyboard(code, page.pointerX, page.pointerY); });
    },

    onPointer: function (e) {
      var box = page.canvas.getBoundingClientRect();
      var ratio = window.devicePixelRatio || 1;
      page.pointerX = Math.round((e.clientX - box.left) * ratio);
      page.pointerY = Math.round((e.clientY - box.top) * ratio);
    },

    onLost: function (e) {
      e.preventDefault();  // the browser restores a context only if the page asks for that
      page.lost = true;
      if (page.raf !== 0) cancelAnimationFrame(page.raf);
      page.raf = 0;
      page.say('The WebGL context was lost; varnet waits for the browser to restore it.');
    },

    onRestored: function () {
      page.build();
      page.lost = false;
      page.say('');
      page.redisplay = true;
      page.request();
    },

    stop: function () {
      page.running = false;
      if (page.raf !== 0) cancelAnimationFrame(page.raf);
      page.raf = 0;
      page.listeners.forEach(function (l) { l[0].removeEventListener(l[1], l[2]); });
      page.listeners = [];
      if (page.ratioQuery !== null) page.ratioQuery.removeEventListener('change', page.fit);
      page.ratioQuery = null;
    },

    // end: a character key ended the program: nothing runs any longer.
    end: function (status) {
      page.ended = true;
      page.exitStatus = status;
      page.stop();
      page.say('varnet ended with status ' + status + '.');
    },

    // pixels: the drawing buffer as it stands, RGBA rows from the bottom up
    // in base64, for the page's picture tests; read in the same task as the
    // frame was drawn, before the browser shows and discards it.
    pixels: function () {
      var gl = page.gl, w = gl.drawingBufferWidth, h = gl.drawingBufferHeight;
      var data = new Uint8Array(w * h * 4);
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, data);
      var text = '';
      for (var i = 0; i < data.length; i += 32768)
        text += String.fromCharCode.apply(null, data.subarray(i, i + 32768));
      return {width: w, height: h, rgba: btoa(text)};
    },

    // state: the animation's values, for the page's tests.
    state: function () {
      var s = _webState() >> 2;
      var phases = ['fall', 'align', 'hold', 'sweep', 'cross-fade'];
      return {
        frames: page.frames, idles: page.idles,
        nowMs: HEAP32[s], prevMs: HEAP32[s + 1], phaseStart: HEAP32[s + 2], phaseEnd: HEAP32[s + 3],
        count: HEAP32[s + 4], outline: HEAP32[s + 5], winW: HEAP32[s + 6], winH: HEAP32[s + 7],
        phase: phases[HEAP32[s + 8]] || null, progress: HEAPF32[s + 9],
        frustumX: HEAPF32[s + 10], frustumY: HEAPF32[s + 11], camAngle: HEAPF32[s + 12], camHeight: HEAPF32[s + 13],
        canvasW: page.canvas.width, canvasH: page.canvas.height,
        running: page.running && !page.lost && !page.ended, lost: page.lost,
        ended: page.ended, status: page.exitStatus
      };
    }
  },

  pageCreateWindow__sig: 'iii',
  pageCreateWindow: function (title, size) {
    var end = title;
    while (HEAPU8[end] !== 0) end++;
    document.title = new TextDecoder().decode(HEAPU8.slice(title, end));
    page.canvas = document.getElementById('canvas');
    page.status = document.getElementById('status');
    page.fit();
    page.gl = page.canvas.getContext('webgl2', {
      alpha: false, depth: true, stencil: false, antialias: false, preserveDrawingBuffer: false
    });
    if (!page.gl) {
      page.say('varnet needs WebGL 2, which this browser does not give it.');
      throw 'unwind';
    }
    page.build();
    HEAP32[size >> 2] = page.canvas.width;
    HEAP32[(size >> 2) + 1] = page.canvas.height;
    page.listen(page.canvas, 'webglcontextlost', page.onLost);
    page.listen(page.canvas, 'webglcontextrestored', page.onRestored);
    page.listen(window, 'keydown', page.onKey);
    page.listen(window, 'pointermove', page.onPointer);
    page.listen(window, 'resize', page.fit);
    page.watchRatio();
    window.varnet = {state: page.state, pixels: page.pixels};
    return 1;
  },

  // pageDraw: one batch, one upload of its vertices and indices, one draw.
  // The state block is DrawState of web.h, read as floats.
  pageDraw__sig: 'viiiiii',
  pageDraw: function (kind, vertices, vertexCount, indices, indexCount, state) {
    var gl = page.gl;
    if (gl === null || gl.isContextLost()) return;
    var f = state >> 2, a = page.applied;
    var program = page.programs[HEAPF32[f + 63] > 0.5 ? 1 : 0];
    if (a.program !== program) {
      gl.useProgram(program.program);
      a.program = program;
    }
    var depth = HEAPF32[f + 64] > 0.5;
    if (a.depthTest !== depth) {
      if (depth) gl.enable(gl.DEPTH_TEST); else gl.disable(gl.DEPTH_TEST);
      a.depthTest = depth;
    }
    var view = [HEAPF32[f + 65], HEAPF32[f + 66], HEAPF32[f + 67], HEAPF32[f + 68]];
    if (a.viewport !== view.join()) {
      gl.viewport(view[0], view[1], view[2], view[3]);
      a.viewport = view.join();
    }
    gl.bufferData(gl.ARRAY_BUFFER, HEAPU8.subarray(vertices, vertices + vertexCount * 28), gl.STREAM_DRAW);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, HEAPU8.subarray(indices, indices + indexCount * 2), gl.STREAM_DRAW);
    var u = program.u;
    gl.uniformMatrix4fv(u.u_projection, false, HEAPF32.subarray(f, f + 16));
    gl.uniformMatrix4fv(u.u_modelview, false, HEAPF32.subarray(f + 16, f + 32));
    gl.uniformMatrix4fv(u.u_normalMatrix, false, HEAPF32.subarray(f + 32, f + 48));
    gl.uniform4fv(u.u_lightPosition, HEAPF32.subarray(f + 48, f + 52));
    gl.uniform3fv(u.u_diffuse, HEAPF32.subarray(f + 52, f + 55));
    gl.uniform3fv(u.u_specular, HEAPF32.subarray(f + 56, f + 59));
    gl.uniform1f(u.u_shininess, HEAPF32[f + 60]);
    gl.uniform1f(u.u_light0, HEAPF32[f + 61]);
    gl.uniform1f(u.u_normalize, HEAPF32[f + 62]);
    var count = HEAPF32[f + 69], colours = new Float32Array(64), lit = new Float32Array(16);
    for (var i = 0; i < count; i++) {
      var e = f + 73 + i * 5;
      colours.set(HEAPF32.subarray(e, e + 4), i * 4);
      lit[i] = HEAPF32[e + 4];
    }
    gl.uniform4fv(u.u_palette, colours);
    gl.uniform1fv(u.u_lit, lit);
    gl.drawElements(kind === 1 ? gl.TRIANGLES : gl.LINES, indexCount, gl.UNSIGNED_SHORT, 0);
  },

  pageClear__sig: 'vii',
  pageClear: function (mask, colour) {
    var gl = page.gl;
    if (gl === null || gl.isContextLost()) return;
    var c = colour >> 2;
    gl.clearColor(HEAPF32[c], HEAPF32[c + 1], HEAPF32[c + 2], HEAPF32[c + 3]);
    gl.clear(mask);
  },

  pageMaxViewport__sig: 'vi',
  pageMaxViewport: function (dims) {
    var gl = page.gl;
    if (gl === null || gl.isContextLost()) return;
    var v = gl.getParameter(gl.MAX_VIEWPORT_DIMS);
    HEAP32[dims >> 2] = v[0];
    HEAP32[(dims >> 2) + 1] = v[1];
  },

  pagePostRedisplay__sig: 'v',
  pagePostRedisplay: function () {
    page.redisplay = true;
    page.request();
  },

  // pageReshapeWindow: the canvas takes the size asked for, and the reshape
  // that follows reports it, as a window's would.
  pageReshapeWindow__sig: 'vii',
  pageReshapeWindow: function (w, h) {
    page.canvas.width = w;
    page.canvas.height = h;
    page.reshape = true;
    page.request();
  },

  pageSetIdle__sig: 'vi',
  pageSetIdle: function (hasIdle) {
    page.idle = hasIdle !== 0;
    page.request();
  },

  // pageMainLoop: the first reshape, then frames.
  pageMainLoop__sig: 'v',
  pageMainLoop: function () {
    page.running = true;
    page.reshape = true;
    page.request();
  }
};

autoAddDeps(LibraryPage, '$page');
if (typeof addToLibrary === 'function') addToLibrary(LibraryPage);
else mergeInto(LibraryManager.library, LibraryPage);
