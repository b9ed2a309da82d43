#!/usr/bin/env python3
"""http_server.py DIR: a local HTTP server for tests. Serves the files of DIR by name (the query
string is ignored), appends each request line to DIR/requests.log, and for names listed in
DIR/stall (one a line) never answers. Prints its port on the first line of its output."""
import http.server
import os
import sys
import threading
import time

root = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        name = self.path.split("?", 1)[0].lstrip("/").split("/")[-1]
        stall = os.path.join(root, "stall")
        if os.path.exists(stall) and name in open(stall).read().split():
            time.sleep(3600)
            return
        path = os.path.join(root, name)
        if not name or not os.path.isfile(path):
            self.send_error(404)
            return
        data = open(path, "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
# Ends by itself when the test forgets it.
threading.Timer(600, server.shutdown).start()
server.serve_forever()
