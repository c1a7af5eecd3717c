#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 that gives the replies nginx will not give
on demand. The first path component picks the reply (absolute-form request
lines, as a proxy gets them, are accepted too):

  /ok/N        200 with Content-Length N and N body bytes (b'0123456789' repeated)
  /nolength    200 without Content-Length, body "hello", then close
  /short/N     Content-Length N (100 without N), 40 body bytes, then close
  /extra       Content-Length 10, 15 body bytes in one write
  /stall       reads the request, answers nothing, keeps the connection open
  /reset       Content-Length 100000, 1000 body bytes, then a reset (RST)
  /missing     404 Not Found with a body and its Content-Length
  /interim     a 100 block, then the final 200 block, in one write
  /interim2    a 100 block, a pause, then the final 200 block
  /lowercase   200 with "content-length: 5" and 5 bytes
  /bigheader   200 whose header block runs past 64 KiB
  /trickle/N   Content-Length N, one byte every 50 ms
  /endless     200 without Content-Length, then body bytes until the client goes
  /redirect    301 Moved Permanently to /ok/5, with a body and its Content-Length
  /html        200 with an HTML page (an "archive" that is a web page)
  /nolength404 404 without Content-Length, then close (as BusyBox httpd)
  /closed      reads the request, closes without a reply
  /chunked/N   200 chunked: N bytes in chunks of 1000 with an extension, a
               trailer field, written in small pieces
  /badchunk    200 chunked whose second size line is not hexadecimal
  /hugechunk   200 chunked announcing a chunk of 2^60 - 1 bytes, then bytes until the client goes
  /chunkdigits 200 chunked whose size has 16 significant hex digits
  /chunkeof    200 chunked, one chunk of 10 bytes, then close before the last chunk
  /gzipcoding  200 with "Transfer-Encoding: gzip, chunked"
  /lengths/A[/B] 200 with one "Content-Length" field per segment, each the
               segment percent-decoded as it is (blanks, commas, control
               bytes), body "hello", then close
  /raw/R       the segment R percent-decoded, byte for byte, as the whole
               reply, then close
  anything else: 404 with a body

Every request head is saved byte for byte as DIR/req-<n>.bin (--record DIR).
The port (--port, default a free one) is written to --port-file once the server listens. The
server ends itself after --lifetime seconds.
"""
import argparse
import os
import socket
import struct
import sys
import threading
import time
import urllib.parse

BODY = b"0123456789"


def body_bytes(n):
    return (BODY * (n // len(BODY) + 1))[:n]


def head(status, fields):
    lines = [status] + ["%s: %s" % kv for kv in fields] + ["", ""]
    return "\r\n".join(lines).encode("latin-1")


def reply(kind, arg, conn, args=()):
    if kind == "ok":
        n = int(arg or "0")
        conn.sendall(head("HTTP/1.1 200 OK", [("Content-Length", n)]) + body_bytes(n))
    elif kind == "nolength":
        conn.sendall(head("HTTP/1.1 200 OK", [("Connection", "close")]) + b"hello")
    elif kind == "short":
        conn.sendall(head("HTTP/1.1 200 OK", [("Content-Length", int(arg or "100"))]) + body_bytes(40))
    elif kind == "extra":
        conn.sendall(head("HTTP/1.1 200 OK", [("Content-Length", 10)]) + body_bytes(15))
    elif kind == "stall":
        conn.settimeout(60)
        try:
            while conn.recv(4096):
                pass
        except OSError:
            pass
    elif kind == "reset":
        conn.sendall(head("HTTP/1.1 200 OK", [("Content-Length", 100000)]) + body_bytes(1000))
        time.sleep(0.2)
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    elif kind == "interim":
        conn.sendall(head("HTTP/1.1 100 Continue", [("X-Tag", "first")])
                     + head("HTTP/1.1 200 OK", [("Content-Length", 5), ("X-Tag", "second")])
                     + b"hello")
    elif kind == "interim2":
        conn.sendall(head("HTTP/1.1 100 Continue", [("X-Tag", "first")]))
        time.sleep(0.3)
        conn.sendall(head("HTTP/1.1 200 OK", [("Content-Length", 5), ("X-Tag", "second")])
                     + b"hello")
    elif kind == "lowercase":
        conn.sendall(head("HTTP/1.1 200 OK", [("content-length", 5)]) + b"hello")
    elif kind == "bigheader":
        fields = [("Content-Length", 5)] + [("X-Filler-%d" % i, "x" * 100) for i in range(700)]
        conn.sendall(head("HTTP/1.1 200 OK", fields) + b"hello")
    elif kind == "trickle":
        n = int(arg or "10")
        conn.sendall(head("HTTP/1.1 200 OK", [("Content-Length", n)]))
        for b in body_bytes(n):
            time.sleep(0.05)
            conn.sendall(bytes([b]))
    elif kind == "endless":
        conn.sendall(head("HTTP/1.1 200 OK", [("Connection", "close")]))
        try:
            while True:
                conn.sendall(body_bytes(65536))
        except OSError:
            pass
    elif kind == "redirect":
        page = b"<html><body>Moved</body></html>"
        conn.sendall(head("HTTP/1.1 301 Moved Permanently", [("Location", "/ok/5"), ("Content-Length", len(page))])
                     + page)
    elif kind == "nolength404":
        page = b"<HTML><BODY>404 Not Found</BODY></HTML>\n"
        conn.sendall(head("HTTP/1.1 404 Not Found", [("Connection", "close")]) + page)
    elif kind == "closed":
        pass
    elif kind == "chunked":
        n = int(arg or "0")
        data = body_bytes(n)
        conn.sendall(head("HTTP/1.1 200 OK", [("Transfer-Encoding", "chunked")]))
        wire = b"".join(b"%x;part=%d\r\n" % (len(data[i:i + 1000]), i) + data[i:i + 1000] + b"\r\n"
                        for i in range(0, n, 1000)) + b"0\r\nX-Trailer: yes\r\n\r\n"
        for i in range(0, len(wire), 700):
            conn.sendall(wire[i:i + 700])
            time.sleep(0.002)
    elif kind == "badchunk":
        conn.sendall(head("HTTP/1.1 200 OK", [("Transfer-Encoding", "chunked")])
                     + b"5\r\nhello\r\nzz\r\nworld\r\n0\r\n\r\n")
    elif kind == "hugechunk":
        conn.sendall(head("HTTP/1.1 200 OK", [("Transfer-Encoding", "chunked")]) + b"fffffffffffffff\r\n")
        try:
            while True:
                conn.sendall(body_bytes(65536))
        except OSError:
            pass
    elif kind == "chunkdigits":
        conn.sendall(head("HTTP/1.1 200 OK", [("Transfer-Encoding", "chunked")])
                     + b"1000000000000005\r\nhello\r\n0\r\n\r\n")
    elif kind == "chunkeof":
        conn.sendall(head("HTTP/1.1 200 OK", [("Transfer-Encoding", "chunked")]) + b"a\r\n0123456789\r\n")
    elif kind == "gzipcoding":
        conn.sendall(head("HTTP/1.1 200 OK", [("Transfer-Encoding", "gzip, chunked")]) + b"0\r\n\r\n")
    elif kind == "lengths":
        fields = [("Content-Length", urllib.parse.unquote(v, encoding="latin-1")) for v in args]
        conn.sendall(head("HTTP/1.1 200 OK", fields) + b"hello")
    elif kind == "raw":
        conn.sendall(urllib.parse.unquote_to_bytes(arg))
    elif kind == "html":
        page = b"<!DOCTYPE html><html><body>Welcome to our mirror!</body></html>\n"
        conn.sendall(head("HTTP/1.1 200 OK", [("Content-Type", "text/html"), ("Content-Length", len(page))])
                     + page)
    else:
        page = b"<html><body>Not Found</body></html>"
        conn.sendall(head("HTTP/1.1 404 Not Found", [("Content-Length", len(page))]) + page)


class Server:
    def __init__(self, record):
        self.record = record
        self.count = 0
        self.lock = threading.Lock()

    def save(self, data):
        if not self.record:
            return
        with self.lock:
            self.count += 1
            n = self.count
        path = os.path.join(self.record, "req-%d.bin" % n)
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.rename(path + ".part", path)

    def handle(self, conn):
        try:
            conn.settimeout(30)
            data = b""
            while b"\r\n\r\n" not in data and len(data) < 65536:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                data += chunk
            self.save(data[:data.index(b"\r\n\r\n") + 4] if b"\r\n\r\n" in data else data)
            target = data.split(b"\r\n", 1)[0].split(b" ")
            target = target[1].decode("latin-1") if len(target) > 1 else "/"
            if target.startswith("http://"):
                slash = target.find("/", len("http://"))
                target = target[slash:] if slash >= 0 else "/"
            seg = target.split("/")
            kind = seg[1] if len(seg) > 1 else ""
            arg = seg[2] if len(seg) > 2 else ""
            reply(kind, arg, conn, seg[2:])
        except OSError:
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--record", default="")
    ap.add_argument("--lifetime", type=float, default=300)
    a = ap.parse_args()

    lsock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    # Lets the next server take a fixed port (80) while our old connections linger.
    lsock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    lsock.bind(("127.0.0.1", a.port))
    lsock.listen(64)
    with open(a.port_file + ".part", "w") as f:
        f.write(str(lsock.getsockname()[1]))
    os.rename(a.port_file + ".part", a.port_file)

    server = Server(a.record)
    deadline = time.time() + a.lifetime
    lsock.settimeout(1.0)
    while time.time() < deadline:
        try:
            conn, _ = lsock.accept()
        except socket.timeout:
            continue
        threading.Thread(target=server.handle, args=(conn,), daemon=True).start()
    sys.exit(0)


if __name__ == "__main__":
    main()
