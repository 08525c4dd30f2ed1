#!/usr/bin/python3
"""Serves the browser build's folder with the headers its threads need (a cross-origin isolated
page: COOP same-origin, COEP require-corp), the right types for .wasm and the manifest, and no
caching, so a rebuilt page is what the next load gets. With --https it serves TLS with the given
certificate: a phone on the same network needs it, since a browser gives threads only to a
secure page (http is secure on localhost alone).

With --test-routes it also answers the browser test's requests of the game's web transport:
  /test/drip?bytes=N&chunks=K&ms=M   N bytes (byte i is i % 251) in K pieces, M ms apart,
                                     after the headers (with the length)
  /test/stall?ms=M                   nothing at all for M ms, then a short body

usage: serve.py DIR [--port N] [--bind ADDR] [--https CERT KEY] [--test-routes]
"""
import argparse
import functools
import http.server
import ssl
import sys
import time
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
    }

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if self.server.test_routes and url.path in ("/test/drip", "/test/stall"):
            query = {k: int(v[0]) for k, v in urllib.parse.parse_qs(url.query).items()}
            try:
                if url.path == "/test/drip":
                    self.drip(query.get("bytes", 1000), max(1, query.get("chunks", 1)),
                              query.get("ms", 0))
                else:
                    time.sleep(query.get("ms", 0) / 1000)
                    self.drip(100, 1, 0)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the page gave up on it: what the test asked for
            return
        super().do_GET()

    def drip(self, size, chunks, ms):
        body = bytes(i % 251 for i in range(size))
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.flush()
        step = -(-size // chunks)
        for at in range(0, size, step):
            if at:
                time.sleep(ms / 1000)
            self.wfile.write(body[at:at + step])
            self.wfile.flush()

    def log_message(self, fmt, *args):
        if not self.server.quiet:
            super().log_message(fmt, *args)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--bind", default="0.0.0.0")
    parser.add_argument("--https", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--quiet", action="store_true")
    parser.add_argument("--test-routes", action="store_true")
    args = parser.parse_args()
    handler = functools.partial(Handler, directory=args.folder)
    server = http.server.ThreadingHTTPServer((args.bind, args.port), handler)
    server.quiet = args.quiet
    server.test_routes = args.test_routes
    scheme = "http"
    if args.https:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.https[0], args.https[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
        scheme = "https"
    print(f"serving {args.folder} at {scheme}://{args.bind}:{server.server_port}/pitchrun.html",
          file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
