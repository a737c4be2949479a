#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 (port chosen by the system, printed first) with
sendfile, so the server is not the bottleneck of the download benchmark.
usage: serve.py DIR"""
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def copyfile(self, source, outputfile):
        outputfile.flush()
        self.connection.sendfile(source)

    def log_message(self, *args):
        pass


def main():
    os.chdir(sys.argv[1])
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(httpd.server_address[1], flush=True)
    httpd.serve_forever()


if __name__ == "__main__":
    main()
