#!/usr/bin/env python3
"""A deliberately slow HTTP server on 127.0.0.1 that honours "Range: bytes=N-", for the
download kill test. Prints its port first.

Every answer carries an ETag made of the file's modification time and size, and a range
is honoured only when "If-Range" is absent or names that ETag (otherwise 200 with the
whole file), so a file republished between two requests is seen as a new version.
The path /endless answers 200 with a body that never ends and no Content-Length.
usage: slow_range_server.py FILE BYTES_PER_SECOND"""
import http.server
import os
import re
import sys
import time

PATH = sys.argv[1]
RATE = int(sys.argv[2])
CHUNK = 16 * 1024


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        if self.path == "/endless":
            return self.endless()
        st = os.stat(PATH)
        size = st.st_size
        etag = f'"{st.st_mtime_ns:x}-{size:x}"'
        start = 0
        m = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range", ""))
        if_range = self.headers.get("If-Range")
        if m and (if_range is None or if_range == etag):
            start = int(m.group(1))
            if start >= size:
                self.send_response(416)
                self.send_header("Content-Range", f"bytes */{size}")
                self.send_header("Content-Length", "0")
                self.send_header("ETag", etag)
                self.end_headers()
                return
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {start}-{size - 1}/{size}")
        else:
            self.send_response(200)
        self.send_header("Content-Length", str(size - start))
        self.send_header("ETag", etag)
        self.end_headers()
        with open(PATH, "rb") as f:
            f.seek(start)
            while True:
                block = f.read(CHUNK)
                if not block:
                    break
                try:
                    self.wfile.write(block)
                    self.wfile.flush()
                except (BrokenPipeError, ConnectionResetError):
                    return
                time.sleep(len(block) / RATE)

    def endless(self):
        self.send_response(200)
        self.send_header("Connection", "close")
        self.end_headers()
        block = b"x" * CHUNK
        try:
            while True:
                self.wfile.write(block)
        except (BrokenPipeError, ConnectionResetError):
            return

    def log_message(self, *args):
        pass


def main():
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    httpd.daemon_threads = True
    print(httpd.server_address[1], flush=True)
    httpd.serve_forever()


if __name__ == "__main__":
    main()
