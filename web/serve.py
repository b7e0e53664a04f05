#!/usr/bin/env python3
"""Serves the built page (build/web/site) for a browser on this machine or, with --host
0.0.0.0, for a phone on the same network.

A file is sent as its precompressed .br or .gz copy when the browser accepts that encoding, with
the type browsers need for WebAssembly, and never from a stale cache: the browser asks again each
time, and a file it holds already is answered with 304 Not Modified (by its ETag), so the service
worker's copy of the files the page has just downloaded costs no second download."""
import argparse
import functools
import http.server
import os
import socketserver
import sys
import time

TYPES = {".wasm": "application/wasm", ".js": "text/javascript", ".data": "application/octet-stream",
         ".html": "text/html; charset=utf-8", ".css": "text/css", ".json": "application/json",
         ".webmanifest": "application/manifest+json", ".png": "image/png"}


class Handler(http.server.SimpleHTTPRequestHandler):
    # HTTP/1.1: Chromium keeps no copy of an HTTP/1.0 answer that says no-cache, so it could not
    # ask again with its ETag. Every answer has a length, so a connection serves several.
    protocol_version = "HTTP/1.1"

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            return super().send_head()
        accepted = self.headers.get("Accept-Encoding", "")
        body, encoding = path, None
        for enc, suffix in (("br", ".br"), ("gzip", ".gz")):
            if enc in accepted and os.path.isfile(path + suffix):
                body, encoding = path + suffix, enc
                break
        st = os.stat(body)
        etag = f'"{st.st_mtime_ns:x}-{st.st_size:x}-{encoding or "identity"}"'
        if etag in [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]:
            self.send_response(304)
            self.send_header("ETag", etag)
            self.send_header("Cache-Control", "no-cache")
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            self.log_answer(304, 0)
            return None
        f = open(body, "rb")
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(path)[1],
                                                   "application/octet-stream"))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        size = os.fstat(f.fileno()).st_size
        self.send_header("Content-Length", str(size))
        self.send_header("Cache-Control", "no-cache")
        self.send_header("ETag", etag)
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        self.log_answer(200, size)
        return f

    def log_answer(self, status, size):
        """With BB_SERVE_LOG set (the browser tests), one line per file answered: the time, the
        status, the bytes of the body and the path."""
        log = os.environ.get("BB_SERVE_LOG")
        if log:
            with open(log, "a", encoding="utf-8") as f:
                f.write(f"{time.time():.3f} {status} {size} {self.path}\n")

    def log_message(self, fmt, *args):
        if os.environ.get("BB_SERVE_QUIET") != "1":
            super().log_message(fmt, *args)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A browser that goes away during an answer (a reload, a closed tab) is no error.
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8080)
    a = parser.parse_args()
    handler = functools.partial(Handler, directory=a.dir)
    with Server((a.host, a.port), handler) as httpd:
        port = httpd.server_address[1]
        print(f"Serving {a.dir} on http://{a.host}:{port}/ (Ctrl-C stops)", flush=True)
        try:
            httpd.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
