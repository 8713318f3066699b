#!/usr/bin/env python3
"""Makes the page: one HTML file that holds the program's script and its
WebAssembly (as base64, instantiated through the script's instantiateWasm
hook, which every Emscripten release calls instead of fetching a file), with
a Content-Security-Policy that lets run exactly that script, by its hash,
and that style, and nothing from anywhere. VERSION goes into the page's
metadata only (its generator), never onto the canvas.

    pack.py SHELL STYLE SCRIPT WASM VERSION OUT
"""
import base64
import hashlib
import sys


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii") + "'"


def main(shell_path, style_path, script_path, wasm_path, version, out_path):
    with open(shell_path, encoding="utf-8") as f:
        shell = f.read()
    with open(style_path, encoding="utf-8") as f:
        style = f.read().strip()
    with open(script_path, encoding="utf-8") as f:
        program = f.read().strip()
    with open(wasm_path, "rb") as f:
        wasm = base64.b64encode(f.read()).decode("ascii")
    loader = ("var Module = {instantiateWasm: function (imports, receive) {\n"
              "  var bytes = Uint8Array.from(atob('" + wasm + "'), function (c) { return c.charCodeAt(0); });\n"
              "  WebAssembly.instantiate(bytes, imports).then(function (r) { receive(r.instance, r.module); });\n"
              "  return {};\n"
              "}};\n")
    script = loader + program
    if "</script" in script.lower() or "</style" in style.lower():
        sys.exit("pack.py: the script or the style would close its element early")
    policy = ("default-src 'none'; script-src " + digest(script) + " 'wasm-unsafe-eval'; style-src " + digest(style)
              + "; base-uri 'none'; form-action 'none'")
    if "@VERSION@" not in shell:
        sys.exit("pack.py: the shell has no place for the version")
    page = shell.replace("@POLICY@", policy).replace("@STYLE@", style).replace("@VERSION@", version)
    before, marker, after = page.partition("@SCRIPT@")
    if not marker:
        sys.exit("pack.py: the shell has no place for the script")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(before + script + after)


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    main(*sys.argv[1:])
