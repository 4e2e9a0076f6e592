#!/usr/bin/env python3
"""Serves a built site on 127.0.0.1 with what a host should give it: gzip for
text where the browser takes it, a year's cache for files whose address names
their build (?v=...), and revalidation for the page and its service worker.
    serve.py SITE PORT   (0: any free port, which it prints)"""
import gzip
import http.server
import os
import sys
import urllib.parse

TEXT = ('.html', '.js', '.css', '.webmanifest', '.txt', '.json')
TYPES = {'.webmanifest': 'application/manifest+json', '.js': 'text/javascript',
         '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.png': 'image/png'}


class Handler(http.server.SimpleHTTPRequestHandler):
    packed = {}  # path -> (mtime, gzip bytes)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = self.translate_path(url.path)
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        if not os.path.isfile(path):
            return super().do_GET()
        ext = os.path.splitext(path)[1]
        with open(path, 'rb') as f:
            body = f.read()
        self.send_response(200)
        self.send_header('Content-Type', TYPES.get(ext, self.guess_type(path)))
        versioned = urllib.parse.parse_qs(url.query).get('v')
        self.send_header('Cache-Control', 'public, max-age=31536000, immutable' if versioned
                         else 'no-cache')
        if ext in TEXT and 'gzip' in self.headers.get('Accept-Encoding', ''):
            mtime = os.path.getmtime(path)
            hit = self.packed.get(path)
            if not hit or hit[0] != mtime:
                hit = self.packed[path] = (mtime, gzip.compress(body, 9))
            body = hit[1]
            self.send_header('Content-Encoding', 'gzip')
            self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    site, port = sys.argv[1], sys.argv[2]
    if not port.isdigit() or int(port) > 65535:
        raise SystemExit(f'serve.py: {port!r} is not a port (0 to 65535)')
    port = int(port)
    handler = lambda *a, **k: Handler(*a, directory=site, **k)
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
    except OSError as e:
        raise SystemExit(f'serve.py: cannot serve on 127.0.0.1:{port}: {e.strerror}')
    with server:
        # Port 0 takes a free one; say which.
        print(f'serving {site} on port {server.server_address[1]}', flush=True)
        server.serve_forever()


main()
