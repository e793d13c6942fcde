#!/usr/bin/env python3
"""Prints ours / peer per family from a Google Benchmark JSON file and Benchmarks/peers.txt.

    python3 scripts/benchmark_ratios.py results.json [Benchmarks/peers.txt]

A ratio below 1 means ours is faster. With repetitions the median aggregate is used; rows that are
missing from the run are listed as such rather than dropped.
"""
import json
import os
import sys


def load_times(path):
    with open(path) as stream:
        data = json.load(stream)
    plain, medians = {}, {}
    for row in data.get("benchmarks", []):
        if row.get("error_occurred"):
            continue
        name = row.get("run_name", row["name"])
        time = float(row["real_time"]) * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[row.get("time_unit", "ns")]
        if row.get("run_type") == "aggregate":
            if row.get("aggregate_name") == "median":
                medians[name] = time
        else:
            plain.setdefault(name, time)
    plain.update(medians)
    return plain


def load_pairs(path):
    pairs = []
    with open(path) as stream:
        for line in stream:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.split("|")]
            if len(fields) != 4:
                sys.exit(f"{path}: expected four fields separated by '|': {line}")
            pairs.append(fields)
    return pairs


def describe(nanoseconds):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if nanoseconds >= scale:
            return f"{nanoseconds / scale:.3g} {unit}"
    return f"{nanoseconds:.3g} ns"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    pairs_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "Benchmarks", "peers.txt")
    times = load_times(sys.argv[1])
    for family, ours, peer, what in load_pairs(pairs_path):
        if ours not in times or peer not in times:
            missing = ", ".join(name for name in (ours, peer) if name not in times)
            print(f"{family}: not measured in this run ({missing})")
            continue
        ratio = times[ours] / times[peer]
        print(f"{family}: ours / peer = {ratio:.2f} ({describe(times[ours])} / {describe(times[peer])}; peer: {what})")


if __name__ == "__main__":
    main()
