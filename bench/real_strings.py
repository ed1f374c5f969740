#!/usr/bin/env python3
"""Writes a draw list of N real translated UI strings, taken from the machine's message catalogs
(/usr/share/locale/*/LC_MESSAGES/*.mo), for timing and sizing t2_explore and its page on real
text of every locale:

    bench/real_strings.py 20000 /tmp/strings.json

The choice is deterministic for a given set of catalogs: catalogs in path order, every locale in
turn, each string once. Sizes run through 9, 10, 12, 14, 16 and 24 pt; a string longer than 60
characters is wrapped at 240 pt."""
import glob
import json
import os
import struct
import sys

SIZES = [9, 10, 12, 14, 16, 24]


def catalog_strings(path):
    """The translations of a .mo file, in the file's order."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 20:
        return []
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">" if magic == 0xDE120495 else None
    if order is None:
        return []
    _, count, _, translations = struct.unpack(order + "4I", data[4:20])
    out = []
    for i in range(1, count):  # entry 0 is the catalog's header
        length, offset = struct.unpack(order + "2I", data[translations + 8 * i: translations + 8 * i + 8])
        for text in data[offset: offset + length].split(b"\0"):  # plural forms
            try:
                out.append(text.decode("utf-8"))
            except UnicodeDecodeError:
                pass
    return out


def main():
    if len(sys.argv) != 3:
        print("usage: real_strings.py N OUT.json", file=sys.stderr)
        return 2
    wanted, out_path = int(sys.argv[1]), sys.argv[2]
    by_locale = {}
    for path in sorted(glob.glob("/usr/share/locale/*/LC_MESSAGES/*.mo")):
        locale = path.split(os.sep)[4]
        by_locale.setdefault(locale, []).extend(catalog_strings(path))
    queues = [iter(strings) for _, strings in sorted(by_locale.items())]
    seen, texts = set(), []
    while queues and len(texts) < wanted:
        alive = []
        for queue in queues:
            for text in queue:
                if text.strip() and text not in seen:
                    seen.add(text)
                    texts.append(text)
                    alive.append(queue)
                    break
            if len(texts) >= wanted:
                break
        queues = alive
    ops = []
    for i, text in enumerate(texts):
        font = {"size": SIZES[i % len(SIZES)], "family": "Proportional"}
        rect = {"min": [0, 0], "max": [240, 20]}
        if len(text) > 60:
            ops.append({"TextWrapped": {"rect": rect, "anchor": ["Min", "Min"], "text": text, "font": font,
                                        "color": [0, 0, 0, 255], "max_width": 240}})
        else:
            ops.append({"Text": {"rect": rect, "anchor": ["Min", "Center"], "text": text, "font": font,
                                 "color": [0, 0, 0, 255]}})
    with open(out_path, "w", encoding="utf-8") as f:
        json.dump(ops, f, ensure_ascii=False)
    print(f"{len(texts)} strings from {len(by_locale)} locales")
    return 0


if __name__ == "__main__":
    sys.exit(main())
