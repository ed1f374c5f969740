#!/usr/bin/env python3
"""Compares where every reader put every character in two t2_explore runs of the same draw list
(two drift.json files), e.g. the documents embedding font subsets against the whole fonts:

    scripts/compare_positions.py subset/drift.json whole/drift.json [--tolerance 0.001]

Prints per reader and mode the characters compared, the largest difference and how many differ
by more than the tolerance; exit status 1 when any does, 2 when the runs do not match up."""
import argparse
import json
import math
import sys


def positions(path):
    with open(path, encoding="utf-8") as f:
        run = json.load(f)
    readers = run["settings"]["readers"]
    modes = run["settings"]["modes"]
    out = {}
    for scale in run["scales"]:
        for row_index, row in enumerate(scale["rows"]):
            for m, mode in enumerate(row["modes"]):
                for r, reader in enumerate(mode["readers"]):
                    key = (readers[r], modes[m])
                    out.setdefault(key, {})[(scale["scale"], row_index)] = reader["x"]
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--tolerance", type=float, default=0.001)
    args = parser.parse_args()
    a, b = positions(args.first), positions(args.second)
    if a.keys() != b.keys():
        print(f"the runs have other readers or modes: {sorted(a)} and {sorted(b)}")
        return 2
    failed = False
    for key in sorted(a):
        compared = over = 0
        largest = 0.0
        for where, xs in a[key].items():
            ys = b[key].get(where)
            if ys is None or len(ys) != len(xs):
                print(f"{key[0]} {key[1]}: row {where} differs in its characters")
                return 2
            for x, y in zip(xs, ys):
                if x is None or y is None:
                    if (x is None) != (y is None):
                        over += 1
                    continue
                compared += 1
                d = abs(x - y)
                largest = max(largest, d)
                over += d > args.tolerance + 1e-9
        failed |= over > 0
        print(f"{key[0]:<10} {key[1]:<7} {compared:>8} characters, largest difference {largest:.3f} px, "
              f"{over} over {args.tolerance} px")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
