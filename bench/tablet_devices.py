#!/usr/bin/python3
# Tablets browsing a shared order at once, for workflow_bench tablet: each device opens its push
# socket, fetches api/state, every small copy, then walks through display copies, on one kept-alive
# connection as a browser tab would. Standard library only. Prints one JSON line.
# Usage: tablet_devices.py PAGE_ADDRESS [DEVICES] [DISPLAY_COPIES]

import base64
import http.client
import json
import os
import socket
import sys
import threading
import time
import urllib.parse


def push_socket(host, port, path):
    """The page's WebSocket, held open and never read: the server then pushes to it as to a page."""
    s = socket.create_connection((host, port), timeout=10)
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall(("GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, host, port, key)).encode())
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = s.recv(4096)
        if not chunk:
            break
        head += chunk
    return s, head.startswith(b"HTTP/1.1 101")


def picture(p):
    """The pictures' address as the page makes it: their own counter where the server gives one."""
    return p.get("picture", p["version"])


def main():
    address = sys.argv[1]
    devices = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    displays = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    u = urllib.parse.urlsplit(address)
    host, port, base = u.hostname, u.port, u.path
    start = threading.Barrier(devices + 1)
    results = [None] * devices

    def device(k):
        r = {"requests": 0, "bytes": 0, "errors": 0, "fallbacks": 0, "latencies": [], "push": False}
        try:
            sock, r["push"] = push_socket(host, port, base + "push")
        except OSError:
            sock = None
        c = http.client.HTTPConnection(host, port, timeout=30)

        def get(path):
            t = time.monotonic()
            c.request("GET", base + path)
            a = c.getresponse()
            body = a.read()
            r["latencies"].append(time.monotonic() - t)
            r["requests"] += 1
            r["bytes"] += len(body)
            if a.status != 200:
                r["errors"] += 1
            if a.getheader("X-Fallback"):
                r["fallbacks"] += 1
            return body

        start.wait()
        try:
            state = json.loads(get("api/state"))
            photos = state["photos"]
            for p in photos:
                get("small/%d?v=%d" % (p["id"], picture(p)))
            # Each device looks at a different stretch of the order.
            first = (k * len(photos)) // devices
            for j in range(displays):
                p = photos[(first + j) % len(photos)]
                get("display/%d?v=%d" % (p["id"], picture(p)))
        except Exception as e:  # a refused or dropped connection counts, the run goes on
            r["errors"] += 1
            r["failure"] = repr(e)
        r["end"] = time.monotonic()
        c.close()
        if sock:
            sock.close()
        results[k] = r

    threads = [threading.Thread(target=device, args=(k,)) for k in range(devices)]
    for t in threads:
        t.start()
    start.wait()
    t0 = time.monotonic()
    cpu0 = time.process_time()
    for t in threads:
        t.join()
    wall = max(r["end"] for r in results) - t0
    lat = sorted(x for r in results for x in r["latencies"])
    n = sum(r["requests"] for r in results)

    def pct(p):
        return 1000 * lat[min(len(lat) - 1, int(p * len(lat)))] if lat else 0

    print(json.dumps({
        "devices": devices,
        "requests": n,
        "bytes": sum(r["bytes"] for r in results),
        "errors": sum(r["errors"] for r in results),
        "fallbacks": sum(r["fallbacks"] for r in results),
        "push": sum(1 for r in results if r["push"]),
        "wall_s": wall,
        "client_cpu_s": time.process_time() - cpu0,
        "per_s": n / wall if wall > 0 else 0,
        "median_ms": pct(0.5),
        "p95_ms": pct(0.95),
        "max_ms": 1000 * lat[-1] if lat else 0,
        "failures": [r["failure"] for r in results if "failure" in r],
    }))


if __name__ == "__main__":
    main()
