#!/usr/bin/env python3
"""The whole one-click install, timed against the reference pipeline on the same package.

Ours: a fresh dev host (tarvex-devhost) with a private drives folder loads a catalogue
from a loopback server, then `StartDownloads` for one component, waits on the event
stream until its job is "done" (downloaded, flushed, MD5 checked), then
`InstallComponent` (extraction, stamps). The time runs from the StartDownloads call to
InstallComponent's answer. Peak memory is the dev host's VmHWM after the click, CPU its
user + system time during the click.

Theirs: sh -c 'curl -s -o FILE URL && sync FILE && md5sum FILE && unzip -o -q FILE -d DIR'
(tar -xJf / tar --zstd -xf for the tar packages), peak memory and CPU from wait4.

The two run in alternation; the table gives medians and the median of the per-round
ratios. usage: click.py DEVHOST WORK PORT RUNS KIND...   (KIND: zip tar.xz tar.zst)
WORK holds the packages (pkg.zip, pkg.tar.xz, pkg.tar.zst) served on 127.0.0.1:PORT.
Environment: TX_CLICK_TRACE=1 prints the job events' times of each of our runs;
TX_CLICK_WRAP="perf record -e cpu-clock -g -o FILE --" runs the dev host under a profiler
(its CPU and memory figures are then the wrapper's).
"""
import hashlib
import http.client
import json
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time


def md5_of(path):
    h = hashlib.md5()
    with open(path, "rb") as f:
        while True:
            b = f.read(1 << 20)
            if not b:
                return h.hexdigest()
            h.update(b)


class DevHost:
    def __init__(self, exe, home):
        env = dict(os.environ)
        env.update({
            "TX_DRIVES_DIR": os.path.join(home, "drives"),
            "HOME": home,
            "APPDATA": os.path.join(home, "appdata"),
            "XDG_DATA_HOME": os.path.join(home, "xdg"),
        })
        for d in ("drives/c", "drives/d", "appdata"):
            os.makedirs(os.path.join(home, d), exist_ok=True)
        wrap = os.environ.get("TX_CLICK_WRAP", "").split()
        self.proc = subprocess.Popen(wrap + [exe, "--listen", "127.0.0.1:0", "--token", "bench"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        line = self.proc.stdout.readline().decode()
        # "devhost listening on http://127.0.0.1:PORT/?token=TOKEN"
        self.port = int(line.split("127.0.0.1:")[1].split("/")[0])

    def call(self, op, *args):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=600)
        c.request("POST", "/call/" + op, body=json.dumps(list(args)),
                  headers={"X-Tx-Token": "bench", "Content-Type": "application/json"})
        r = c.getresponse()
        body = json.loads(r.read() or b"null")
        c.close()
        if r.status != 200 or "error" in body:
            raise RuntimeError(f"{op}: {r.status} {body}")
        return body.get("result")

    def cpu_seconds(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def peak_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        try:
            self.call("QuitApp")
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Events:
    """Reads the dev host's event stream on a thread; wait_for blocks until a dl:progress
    event for `cid` carries one of `statuses`."""

    def __init__(self, port):
        self.cond = threading.Condition()
        self.seen = []  # (time, status, received, message)
        self.conn = http.client.HTTPConnection("127.0.0.1", port)
        self.conn.request("GET", "/events?token=bench")
        self.resp = self.conn.getresponse()
        threading.Thread(target=self.loop, daemon=True).start()

    def loop(self):
        name = None
        try:
            for raw in self.resp:
                line = raw.decode().rstrip("\r\n")
                if line.startswith("event:"):
                    name = line[6:].strip()
                elif line.startswith("data:") and name == "dl:progress":
                    job = json.loads(line[5:])
                    with self.cond:
                        self.seen.append((time.monotonic(), job.get("component_id"), job.get("status"),
                                          job.get("received"), job.get("message")))
                        self.cond.notify_all()
        except Exception:
            pass

    def wait_for(self, cid, statuses, timeout=600):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for e in self.seen:
                    if e[1] == cid and e[2] in statuses:
                        return e
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError(f"no {statuses} event for {cid}")
                self.cond.wait(left)

    def close(self):
        try:
            self.conn.sock.shutdown(2)
        except Exception:
            pass
        self.conn.close()


def ours(devhost_exe, work, port, kind, run):
    home = os.path.join(work, "host")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    cid = "bench_" + kind.replace(".", "_")
    pkg = os.path.join(work, "pkg." + kind)
    catalogue = {
        "manifest_version": 1,
        "components": [{
            "id": cid, "name": cid, "category": "tool", "platforms": ["windows-x64"], "version": str(run),
            "url": f"http://127.0.0.1:{port}/pkg.{kind}", "md5": md5_of(pkg), "size": os.path.getsize(pkg),
            "install": {"type": "unzip"}, "target_dir": "bench/" + cid,
        }],
    }
    with open(os.path.join(work, "catalogue.json"), "w") as f:
        json.dump(catalogue, f)
    subprocess.run(["sync"], check=True)
    host = DevHost(devhost_exe, home)
    try:
        host.call("SetInstallRoot", "D:\\Tarvex")
        host.call("LoadManifestFromURL", f"http://127.0.0.1:{port}/catalogue.json")
        events = Events(host.port)
        time.sleep(0.05)  # the stream is open before the click
        cpu0 = host.cpu_seconds()
        t0 = time.monotonic()
        host.call("StartDownloads", [cid])
        done = events.wait_for(cid, ("done", "error"))
        if done[2] != "done":
            raise RuntimeError(f"download failed: {done}")
        t1 = time.monotonic()
        result = host.call("InstallComponent", cid)
        t2 = time.monotonic()
        cpu = host.cpu_seconds() - cpu0
        if not result or not result.get("ok", result.get("OK", True)):
            raise RuntimeError(f"install failed: {result}")
        if os.environ.get("TX_CLICK_TRACE"):
            for e in events.seen:
                print(f"    {e[0] - t0:7.3f} {e[2]:12} {e[3]} {e[4]}", file=sys.stderr)
            print(f"    download {t1 - t0:.3f} s, install {t2 - t1:.3f} s", file=sys.stderr)
        events.close()
        peak = host.peak_kib()
    finally:
        host.stop()
    out = os.path.join(home, "drives", "d", "Tarvex", "bench", cid)
    return t2 - t0, cpu, peak, out


def theirs(work, port, kind):
    dl = os.path.join(work, "theirs." + kind)
    out = os.path.join(work, "theirs.out")
    for p in (dl,):
        if os.path.exists(p):
            os.remove(p)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    subprocess.run(["sync"], check=True)
    extract = {
        "zip": f"unzip -o -q '{dl}' -d '{out}'",
        "tar.xz": f"tar -xJf '{dl}' -C '{out}'",
        "tar.zst": f"tar --zstd -xf '{dl}' -C '{out}'",
    }[kind]
    cmd = f"curl -s -o '{dl}' 'http://127.0.0.1:{port}/pkg.{kind}' && sync '{dl}' && md5sum '{dl}' >/dev/null && {extract}"
    t0 = time.monotonic()
    p = subprocess.Popen(["sh", "-c", cmd])
    _, status, ru = os.wait4(p.pid, 0)
    t = time.monotonic() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        raise RuntimeError(f"reference failed: {cmd}")
    return t, ru.ru_utime + ru.ru_stime, ru.ru_maxrss, out


def same_tree(a, b):
    # Only the package's own folder: the install may add its version stamp beside it.
    r = subprocess.run(["diff", "-r", "-q", os.path.join(a, "tree"), os.path.join(b, "tree")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return r.returncode == 0


def main():
    devhost, work, port, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    kinds = sys.argv[5:]
    print(f"{'package':9} {'MiB':>6} {'ours_s':>8} {'theirs_s':>8} {'ratio':>6} {'ours_cpu':>8} "
          f"{'their_cpu':>9} {'cpu_rat':>7} {'peak_MiB':>8} {'their_MiB':>9}", flush=True)
    for kind in kinds:
        o, t, oc, tc, peaks, tpeaks, ratios = [], [], [], [], [], [], []
        for run in range(runs):
            a = ours(devhost, work, port, kind, run)
            b = theirs(work, port, kind)
            if run == 0 and not same_tree(a[3], b[3]):
                raise RuntimeError(f"{kind}: the installed tree differs from the reference's")
            o.append(a[0]); oc.append(a[1]); peaks.append(a[2])
            t.append(b[0]); tc.append(b[1]); tpeaks.append(b[2])
            ratios.append(a[0] / b[0])
        mib = os.path.getsize(os.path.join(work, "pkg." + kind)) / 2**20
        print(f"{kind:9} {mib:6.0f} {statistics.median(o):8.2f} {statistics.median(t):8.2f} "
              f"{statistics.median(ratios):6.2f} {statistics.median(oc):8.2f} {statistics.median(tc):9.2f} "
              f"{statistics.median(oc) / statistics.median(tc):7.2f} {max(peaks) / 1024:8.1f} "
              f"{max(tpeaks) / 1024:9.1f}", flush=True)
    print(f"runs: {runs} in alternation; machine: {os.cpu_count()} cores, load "
          f"{open('/proc/loadavg').read().split()[0:3]}")


if __name__ == "__main__":
    main()
