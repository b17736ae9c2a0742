"""Soak of lumo-backend on loopback: normal launches beside hostile and slow clients.

Run by bench/backend/soak.sh, which starts the server; this file only talks to it.
Phase 1 measures normal launches alone (the baseline p99); phase 2 runs them again for the soak time
beside: clients asking with distinct versions (cache pressure), over-long fields, oversize bodies,
header floods, garbage, slowloris (headers one byte at a time) and connections that never read.
Every normal answer must be the right one; the check is that the normal clients' p99 in phase 2
stays within a bound of the baseline and that the server's RSS stays under a bound.
"""

import argparse
import asyncio
import json
import multiprocessing
import os
import random
import sys
import time
import urllib.parse


def form(fields):
    return urllib.parse.urlencode(fields).encode()


def post(path, body, extra=b""):
    return (b"POST " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            b"Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n" + extra +
            b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)


async def exchange(port, data, timeout=10.0):
    reader, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), timeout)
    try:
        writer.write(data)
        await writer.drain()
        return await asyncio.wait_for(reader.read(-1), timeout)
    finally:
        writer.close()


class Stats:
    def __init__(self):
        self.latencies = []
        self.wrong = 0
        self.errors = 0

    def p(self, q):
        if not self.latencies:
            return float("nan")
        s = sorted(self.latencies)
        return s[min(len(s) - 1, int(q * len(s)))] * 1000.0


async def normal_client(port, args, stats, stop):
    project = form({"ProjectId": args.project, "Signature": args.signature, "Version": "1.0.0",
                    "Platform": args.platform})
    request = post("/lumo/fetchproject.php", project)
    while not stop.is_set():
        start = time.perf_counter()
        try:
            reply = await exchange(port, request)
        except Exception:
            stats.errors += 1
            continue
        stats.latencies.append(time.perf_counter() - start)
        head, _, body = reply.partition(b"\r\n\r\n")
        ok = head.startswith(b"HTTP/1.1 200")
        if ok:
            try:
                ok = "ShowAds" in json.loads(body)
            except ValueError:
                ok = False
        if not ok:
            stats.wrong += 1
        await asyncio.sleep(args.think / 1000.0)


async def hostile_client(port, args, kind, counts, stop):
    rng = random.Random(kind)
    while not stop.is_set():
        try:
            if kind == "versions":  # distinct versions at the cap: the cache must stay bounded
                v = "%d-%s" % (rng.getrandbits(64), "v" * 40)
                data = post("/lumo/fetchproject.php", form({"ProjectId": args.project, "Signature": args.signature,
                                                            "Version": v[:64], "Platform": args.platform}))
            elif kind == "longfields":  # 60 KB versions: refused before any work
                data = post("/lumo/fetchproject.php", form({"ProjectId": args.project, "Signature": args.signature,
                                                            "Version": "%d" % rng.getrandbits(32) + "x" * 60000,
                                                            "Platform": args.platform}))
            elif kind == "oversize":  # bodies over the cap: 413
                data = post("/lumo/fetchproject.php", b"a=" + b"b" * 70000)
            elif kind == "headers":  # a header flood: 431
                data = b"GET /generate_204 HTTP/1.1\r\nHost: x\r\nX: " + b"y" * 9000 + b"\r\n\r\n"
            elif kind == "paths":  # file links that try to leave the folder
                data = (b"GET /tesselads/ads/%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: x\r\n"
                        b"Connection: close\r\n\r\n")
            else:  # garbage
                data = bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 2000)))
            await exchange(port, data, timeout=5.0)
            counts[kind] = counts.get(kind, 0) + 1
        except Exception:
            counts[kind + " (dropped)"] = counts.get(kind + " (dropped)", 0) + 1


async def slowloris(port, stop, counts):
    """Sends a request's headers one byte at a time; the server's deadline must close it."""
    while not stop.is_set():
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
            text = b"POST /lumo/fetchproject.php HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n"
            for b in text:
                if stop.is_set():
                    break
                writer.write(bytes([b]))
                await writer.drain()
                await asyncio.sleep(0.5)
            writer.close()
            counts["slowloris"] = counts.get("slowloris", 0) + 1
        except Exception:
            counts["slowloris (closed by server)"] = counts.get("slowloris (closed by server)", 0) + 1
            await asyncio.sleep(0.2)


async def non_reader(port, stop, counts):
    """Pipelines many requests and never reads the answers."""
    request = b"GET /getconfig/pubvendors HTTP/1.1\r\nHost: x\r\n\r\n" * 2000
    while not stop.is_set():
        try:
            _, writer = await asyncio.open_connection("127.0.0.1", port)
            writer.write(request)
            await asyncio.sleep(3.0)
            writer.close()
            counts["non-reader"] = counts.get("non-reader", 0) + 1
        except Exception:
            counts["non-reader (dropped)"] = counts.get("non-reader (dropped)", 0) + 1


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


async def sample_rss(pid, samples, stop):
    while not stop.is_set():
        samples.append(rss_mb(pid))
        await asyncio.sleep(0.25)


async def hostile_load(args, seconds):
    stop = asyncio.Event()
    counts = {}
    tasks = []
    for kind in ("versions", "longfields", "oversize", "headers", "paths", "garbage"):
        for _ in range(args.hostile):
            tasks.append(asyncio.create_task(hostile_client(args.port, args, kind, counts, stop)))
    for _ in range(args.slow):
        tasks.append(asyncio.create_task(slowloris(args.port, stop, counts)))
    for _ in range(max(1, args.slow // 10)):
        tasks.append(asyncio.create_task(non_reader(args.port, stop, counts)))
    await asyncio.sleep(seconds)
    stop.set()
    await asyncio.wait(tasks, timeout=15)
    for t in tasks:
        t.cancel()
    return counts


def hostile_process(args, seconds, queue):
    queue.put(asyncio.run(hostile_load(args, seconds)))


async def phase(args, seconds):
    stop = asyncio.Event()
    stats = Stats()
    rss = []
    tasks = [asyncio.create_task(normal_client(args.port, args, stats, stop)) for _ in range(args.normal)]
    tasks.append(asyncio.create_task(sample_rss(args.pid, rss, stop)))
    await asyncio.sleep(seconds)
    stop.set()
    await asyncio.wait(tasks, timeout=15)
    for t in tasks:
        t.cancel()
    return stats, rss


def soak_phase(args):
    """Hostile and slow clients in processes of their own, so that their load does not delay the
    normal clients' own event loop (which would be measured as server latency)."""
    queue = multiprocessing.Queue()
    workers = [multiprocessing.Process(target=hostile_process, args=(args, args.seconds, queue))
               for _ in range(args.processes)]
    for w in workers:
        w.start()
    stats, rss = asyncio.run(phase(args, args.seconds))
    counts = {}
    for _ in workers:
        for k, v in queue.get(timeout=60).items():
            counts[k] = counts.get(k, 0) + v
    for w in workers:
        w.join(timeout=30)
    return stats, counts, rss


def main():
    parser = argparse.ArgumentParser()
    for name, default in (("port", 0), ("pid", 0), ("project", "1001"), ("signature", ""), ("platform", "Google"),
                          ("seconds", 60), ("baseline", 10), ("normal", 16), ("hostile", 4), ("slow", 200),
                          ("think", 5), ("processes", 2), ("p99_factor", 5.0), ("p99_floor_ms", 20.0), ("rss_limit_mb", 256)):
        parser.add_argument("--" + name.replace("_", "-"), type=type(default), default=default)
    args = parser.parse_args()

    base, base_rss = asyncio.run(phase(args, args.baseline))
    soak, counts, soak_rss = soak_phase(args)
    after = rss_mb(args.pid)
    limit_p99 = max(args.p99_factor * base.p(0.99), args.p99_floor_ms)
    print("soak: baseline  %d normal answers, p50 %.2f ms, p99 %.2f ms, RSS %.1f MB" %
          (len(base.latencies), base.p(0.5), base.p(0.99), max(base_rss)))
    print("soak: soak %ds  %d normal answers (%d wrong, %d failed), p50 %.2f ms, p99 %.2f ms (bound %.2f ms)" %
          (args.seconds, len(soak.latencies), soak.wrong, soak.errors, soak.p(0.5), soak.p(0.99), limit_p99))
    print("soak: RSS max %.1f MB during the soak, %.1f MB after (bound %d MB)" %
          (max(soak_rss), after, args.rss_limit_mb))
    print("soak: hostile and slow exchanges: " + ", ".join("%s %d" % kv for kv in sorted(counts.items())))
    failed = []
    if base.wrong or base.errors or soak.wrong or soak.errors:
        failed.append("normal clients got wrong or no answers")
    if soak.p(0.99) > limit_p99:
        failed.append("normal p99 over its bound")
    if max(soak_rss) > args.rss_limit_mb or after > args.rss_limit_mb:
        failed.append("RSS over its bound")
    if failed:
        print("soak: FAILED: " + "; ".join(failed))
        return 1
    print("soak: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
