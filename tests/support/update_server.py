#!/usr/bin/env python3
"""Test HTTP server for the online tests, on 127.0.0.1 only.

    update_server.py DOCS_DIR LOG_FILE [CERT_FILE KEY_FILE]

With a certificate and its key it speaks https only, with that certificate. Prints its port on the first line of standard output, then serves until killed. Every request is logged
first, as one JSON line in LOG_FILE: {"method", "path", "headers": [[name, value], ...], "body"}.

Routes:
    /NAME                 200 with DOCS_DIR/NAME.json as the body (404 when there is no such file)
    /status/CODE/NAME     status CODE with DOCS_DIR/NAME.json as the body
    /redirect/N/NAME      302 to /redirect/N-1/NAME, and at N = 0 the same as /NAME
    /redirect-to?URL      302 to URL (anything after the "?", unescaped)
    /relative/NAME        302 with the relative location "../NAME", that is /NAME
    /delay/MS/NAME        waits MS milliseconds, then the same as /NAME
    /slow                 answers nothing for 60 s
    /drip                 200 with a Content-Length of 1 MB, then 20 bytes every 100 ms
    /trickle              the same with 5 bytes every 100 ms
    /cut                  200 with a Content-Length of 1000, then 11 bytes, and the connection closed
"""
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DOCS = sys.argv[1]
LOG = sys.argv[2]
log_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.handle_request(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.handle_request(self.rfile.read(length))

    def handle_request(self, body):
        entry = {"method": self.command, "path": self.path,
                 "headers": [[k, v] for k, v in self.headers.items()],
                 "body": body.decode("utf-8", "replace")}
        with log_lock:
            with open(LOG, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")
        self.route()

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def document(self, name):
        path = os.path.join(DOCS, os.path.basename(name) + ".json")
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def route(self):
        parts = self.path.split("/")
        if self.path == "/slow":
            time.sleep(60)
            return
        if self.path in ("/drip", "/trickle"):
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            try:
                for _ in range(5000):
                    self.wfile.write(b" " * (20 if self.path == "/drip" else 5))
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                pass
            return
        if self.path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"{\"product\":")
            return
        if self.path.startswith("/redirect-to?"):
            target = urllib.parse.unquote(self.path[len("/redirect-to?"):])
            self.send(302, headers=[("Location", target[:-1] if target.endswith("=") else target)])
            return
        if len(parts) == 3 and parts[1] == "relative":
            self.send(302, headers=[("Location", "../" + parts[2])])
            return
        if len(parts) == 4 and parts[1] == "redirect":
            n = int(parts[2])
            if n > 0:
                self.send(302, headers=[("Location", "/redirect/%d/%s" % (n - 1, parts[3]))])
                return
            parts = ["", parts[3]]
        if len(parts) == 4 and parts[1] == "delay":
            time.sleep(int(parts[2]) / 1000.0)
            parts = ["", parts[3]]
        if len(parts) == 4 and parts[1] == "status":
            self.send(int(parts[2]), self.document(parts[3]) or b"")
            return
        body = self.document(parts[-1]) if len(parts) == 2 else None
        if body is None:
            self.send(404, b"not found")
        else:
            self.send(200, body, [("Content-Type", "application/json")])


class Server(ThreadingHTTPServer):
    daemon_threads = True


def exit_with_parent(parent):
    # The test program may end without stopping us; a server left behind must not outlive it.
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) > 4:
        # A client that refuses the certificate ends its handshake; the server serves on.
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=exit_with_parent, args=(os.getppid(),), daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
