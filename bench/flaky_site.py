#!/usr/bin/python3
"""A flaky front for a site on loopback: answers a share of requests with 503.

Usage: flaky_site.py UPSTREAM_URL FAIL_SHARE [RETRY_AFTER_SECONDS] [SEED]

Listens on a free 127.0.0.1 port and prints its base URL as the first line of
stdout. Each request (every attempt anew) is answered 503 with the chance
FAIL_SHARE, with a Retry-After of RETRY_AFTER_SECONDS when that is given and
not 0; every other request is passed to UPSTREAM_URL with the Host header of
this front, so the links the site writes lead back here. After the first line,
stdout gets one line per request: "<status> <path>".
"""
import http.server
import random
import sys
import threading
import urllib.error
import urllib.request

upstream = sys.argv[1].rstrip("/")
fail_share = float(sys.argv[2])
retry_after = int(sys.argv[3]) if len(sys.argv) > 3 else 0
draws = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
lock = threading.Lock()


class Front(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with lock:
            failing = draws.random() < fail_share
        if failing:
            status, headers, body = 503, [("Retry-After", str(retry_after))] if retry_after else [], b"busy"
        else:
            status, headers, body = self.fetch_upstream()
        with lock:
            print(status, self.path, flush=True)
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def fetch_upstream(self):
        request = urllib.request.Request(upstream + self.path, headers={"Host": self.headers["Host"]})
        try:
            with urllib.request.urlopen(request, timeout=30) as response:
                return response.status, self.kept(response.headers), response.read()
        except urllib.error.HTTPError as error:
            return error.code, self.kept(error.headers), error.read()

    @staticmethod
    def kept(headers):
        return [(name, value) for name, value in headers.items() if name.lower() in ("content-type", "set-cookie")]

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Front)
print("http://127.0.0.1:%d" % server.server_address[1], flush=True)
server.serve_forever()
