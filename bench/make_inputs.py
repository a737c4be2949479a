#!/usr/bin/env python3
"""Builds the benchmark inputs in OUT:
  download.bin   DOWNLOAD_MB of random bytes (served over loopback)
  tree/          FILES files, TREE_MB in all: alternately text (compressible) and random,
                 sizes spread from a few KiB to several MiB, in nested folders.
Deterministic except for the random bytes themselves.
usage: make_inputs.py OUT TREE_MB FILES DOWNLOAD_MB"""
import os
import random
import sys


def write_random(path, size):
    with open(path, "wb") as f:
        left = size
        while left > 0:
            n = min(left, 1 << 20)
            f.write(os.urandom(n))
            left -= n


def main():
    out, tree_mb, files, download_mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    os.makedirs(out, exist_ok=True)
    dl = os.path.join(out, "download.bin")
    if not (os.path.exists(dl) and os.path.getsize(dl) == download_mb << 20):
        write_random(dl, download_mb << 20)

    tree = os.path.join(out, "tree")
    stamp = os.path.join(out, "tree.stamp")
    want = f"{tree_mb} {files}\n"
    if os.path.exists(stamp) and open(stamp).read() == want:
        return
    rng = random.Random(42)
    words = ["launcher", "package", "install", "device", "mirror", "center", "runtime", "plugin",
             "driver", "config", "value", "error", "return", "static", "const", "struct", "的", "安装",
             "目录", "设备", "0x1f", "12345", "{", "}", ";", "\n", "\n\n", "    "]
    block = " ".join(rng.choice(words) for _ in range(900_000)).encode()
    weights = [min(rng.paretovariate(1.1), 400.0) for _ in range(files)]
    scale = (tree_mb << 20) / sum(weights)
    os.system(f"rm -rf '{tree}'")
    for i, w in enumerate(weights):
        size = max(1, int(w * scale))
        d = os.path.join(tree, f"dir{i % 37:02d}", f"sub{i % 5}")
        os.makedirs(d, exist_ok=True)
        if i % 2 == 0:
            path = os.path.join(d, f"file{i:05d}.txt")
            start = rng.randrange(len(block))
            data = (block[start:] + block) * (size // len(block) + 1)
            with open(path, "wb") as f:
                f.write(data[:size])
        else:
            write_random(os.path.join(d, f"file{i:05d}.bin"), size)
    with open(stamp, "w") as f:
        f.write(want)


if __name__ == "__main__":
    main()
