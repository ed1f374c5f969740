#!/usr/bin/env python3
"""Holds the built-in SVG reader against a real browser.

Usage: browser_check.py EXPORT_DIR [--chromium PATH] [--keep]

EXPORT_DIR holds what t2_export wrote: scale{S}_{mode}.svg and .json for every scale and mode.
Each document is inlined, byte for byte, into an XHTML page (so the XML parser reads it as it would
read the document on its own) with a script that waits for the document's own Roboto face, then
writes getStartPositionOfChar(i).x of every addressable character of every <text> into the page.
Chromium runs headless with --dump-dom, and the positions are read out of the dumped page.

Compared: where each of the reader's glyph clusters starts (its x) against the browser's start
position of the same character. getStartPositionOfChar counts UTF-16 code units, the reader counts
scalar values; the map between them comes from the reader's glyph texts. The browser spreads a
ligature's width over its characters, so only cluster starts are compared.

Characters the embedded font lacks are drawn by the browser from a system font ("unmapped" in the
export). In a Free document every character before the first such character is still compared
(a fallback glyph moves only what comes after it); in a Pinned document the whole row is left out,
because textLength spreads the fallback glyph's width over the row. Tab, line feed and carriage
return are laid out as spaces by both, so they do not count as missing.

What remains between reader and browser (Chromium 156) is the browser's own rounding:
- without textLength it floors every character's start to the 1/64 px grid: all its positions sit
  on the grid and never right of ours, 0 to 0.0155 px apart (0.006 px on average);
- with textLength every character's advance is first put on the 1/64 grid and the difference to
  textLength spread over the gaps, so each step between neighbouring characters is a whole number
  of 1/64 px plus one constant gap in every row; pinned at both ends, the rounding errors add up
  to at most about 0.045 px in mid-row.

Exit status: 0 when, over all documents, reader and browser agree within MAX_DIFFERENCE at every
compared character and within MEAN_DIFFERENCE on average; 1 when they do not; 2 when the check
could not be made (no browser, the page did not load, the Roboto face did not load, a document's
text elements do not match its rows).
"""

import argparse
import base64
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

MAX_DIFFERENCE = 0.1  # px, at every compared character
MEAN_DIFFERENCE = 0.02  # px, over all compared characters
ELEMENT_X = 10.0
SCALES = ("1", "4", "8")
MODES = ("Free", "Pinned")
LAYOUT_AS_SPACE = {"\t", "\n", "\r"}
PAGE_TIMEOUT = 300  # seconds for one page load

CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--virtual-time-budget=60000", "--dump-dom",
]

# The script of the page. It loads the document's own Roboto face (checking document.fonts is not
# enough: check() says true when no face loaded), then measures every text element. The results
# go into #qf-out as Base64 of JSON, and the document is removed so that the dump stays small.
PAGE_SCRIPT = r"""//<![CDATA[
(async () => {
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const result = {faces: [], rows: [], error: null};
  try {
    const faces = [...document.fonts].filter(f => f.family.replace(/^["']|["']$/g, '') === 'Roboto');
    await Promise.all(faces.map(f => f.load().catch(e => null)));
    await document.fonts.ready;
    result.faces = faces.map(f => f.status);
    for (const text of document.getElementsByTagNameNS(SVG_NS, 'text')) {
      const n = text.getNumberOfChars();
      const xs = new Array(n);
      for (let i = 0; i < n; ++i) {
        try { xs[i] = text.getStartPositionOfChar(i).x; } catch (e) { xs[i] = null; }
      }
      result.rows.push(xs);
    }
  } catch (e) {
    result.error = String(e);
  }
  for (const svg of [...document.getElementsByTagNameNS(SVG_NS, 'svg')]) svg.remove();
  const bytes = new TextEncoder().encode(JSON.stringify(result));
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  const out = document.getElementById('qf-out');
  out.textContent = 'QF-BEGIN' + btoa(binary) + 'QF-END';
})();
//]]>"""


class CheckError(Exception):
    """The check could not be made."""


def f32(value):
    """The 32-bit float nearest to value, as the tool computes."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def fixed(value, decimals):
    if math.isnan(value):
        return "NaN"
    return f"{value:.{decimals}f}"


def plain(value):
    """Shortest form of a 32-bit float, as the tool prints sizes: 14 -> 14, 13.5 -> 13.5."""
    for digits in range(1, 18):
        text = f"{value:.{digits}g}"
        if f32(float(text)) == value:
            break
    number = float(text)
    return str(int(number)) if number.is_integer() else repr(number)


def quoted(text):
    """A readable quoted form for the report (not the tool's exact quoting)."""
    return json.dumps(text, ensure_ascii=False)


def page(document):
    return ('<html xmlns="http://www.w3.org/1999/xhtml"><head><meta charset="utf-8"/></head><body>'
            + document + '<pre id="qf-out"></pre><script>' + PAGE_SCRIPT + "</script></body></html>")


def measure_in_browser(chromium, document, work_dir, name):
    page_path = os.path.join(work_dir, name + ".xhtml")
    with open(page_path, "w", encoding="utf-8") as out:
        out.write(page(document))
    profile = tempfile.mkdtemp(prefix="profile-", dir=work_dir)
    command = [chromium, *CHROMIUM_FLAGS, "--user-data-dir=" + profile, "file://" + page_path]
    try:
        done = subprocess.run(command, capture_output=True, timeout=PAGE_TIMEOUT, check=False)
    except subprocess.TimeoutExpired as error:
        raise CheckError(f"{name}: the browser did not finish within {PAGE_TIMEOUT} s") from error
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    dump = done.stdout.decode("utf-8", "replace")
    found = re.search(r"QF-BEGIN([A-Za-z0-9+/=]*)QF-END", dump)
    if not found:
        tail = done.stderr.decode("utf-8", "replace").strip().splitlines()[-3:]
        raise CheckError(f"{name}: no measurements in the page (browser status {done.returncode}; "
                         f"{' | '.join(tail) or 'no message'})")
    result = json.loads(base64.b64decode(found.group(1)).decode("utf-8"))
    if result["error"]:
        raise CheckError(f"{name}: the page's script failed: {result['error']}")
    if not result["faces"] or any(status != "loaded" for status in result["faces"]):
        raise CheckError(f"{name}: the document's Roboto face did not load (faces: {result['faces']})")
    return result["rows"]


class Drift:
    """The drift statistics of t2_drift's summary, over the characters that were compared."""

    def __init__(self):
        self.rows = 0
        self.glyphs = 0
        self.ligature_clusters = 0
        self.unmatched_rows = 0
        self.max_drift = 0.0
        self.max_drift_em = 0.0
        self.drift_sum = 0.0
        self.worst = ""

    def add(self, row, index, x, characters):
        """One glyph at x standing for `characters` characters from `index`; False when unmatched."""
        left = row["glyph_left"]
        if characters >= 2:
            self.ligature_clusters += 1
        if index >= len(left):
            self.unmatched_rows += 1
            return False
        x0 = left[0]
        d = abs(f32(f32(x0 - left[index]) + f32(x - ELEMENT_X)))
        self.glyphs += 1
        self.drift_sum = f32(self.drift_sum + d)
        self.max_drift_em = max(self.max_drift_em, f32(d / row["size"]))
        if d > self.max_drift:
            self.max_drift = d
            self.worst = f"{quoted(row['text'])} at {plain(row['size'])} px, char {index}"
        return True

    def summary(self, label):
        mean = self.drift_sum / self.glyphs if self.glyphs else math.nan
        return (f"{label}: {self.rows} rows, {self.glyphs} glyphs; drift max {fixed(self.max_drift, 3)} px "
                f"({fixed(self.max_drift_em, 4)} em), mean {fixed(mean, 4)} px; {self.ligature_clusters} "
                f"ligature clusters; {self.unmatched_rows} rows unmatched\n    worst: {self.worst}")


class Comparison:
    """Reader against browser over one or more documents."""

    def __init__(self):
        self.rows = 0
        self.characters = 0
        self.max_difference = 0.0
        self.difference_sum = 0.0
        self.worst = ""
        self.left_out_font = 0  # rows (Pinned) or row tails (Free) left out for missing glyphs
        self.left_out_count = 0  # rows whose addressable characters differ in number

    def add(self, other):
        self.rows += other.rows
        self.characters += other.characters
        self.difference_sum += other.difference_sum
        self.left_out_font += other.left_out_font
        self.left_out_count += other.left_out_count
        if other.max_difference > self.max_difference:
            self.max_difference = other.max_difference
            self.worst = other.worst

    def mean(self):
        return self.difference_sum / self.characters if self.characters else math.nan

    def met(self):
        return self.characters > 0 and self.max_difference <= MAX_DIFFERENCE and self.mean() <= MEAN_DIFFERENCE


def utf16_units(character):
    return 2 if ord(character) > 0xFFFF else 1


def compare_document(export, browser_rows, name):
    rows = export["rows"]
    if len(browser_rows) != len(rows):
        raise CheckError(f"{name}: the browser found {len(browser_rows)} text elements, the export has {len(rows)} rows")
    pinned = export["mode"] == "Pinned"
    result = Comparison()
    reader_drift, browser_drift = Drift(), Drift()
    for row, positions in zip(rows, browser_rows):
        glyphs = row["glyphs"]
        read_text = "".join(g["text"] for g in glyphs)
        if sum(utf16_units(c) for c in read_text) != len(positions) or len(read_text) != len(row["visible"]):
            result.left_out_count += 1
            continue
        missing = [i for i in row["unmapped"] if row["visible"][i] not in LAYOUT_AS_SPACE]
        end = len(read_text)
        if missing:
            result.left_out_font += 1
            if pinned:
                continue
            end = missing[0]
        result.rows += 1
        reader_drift.rows += 1
        browser_drift.rows += 1
        unit = 0  # UTF-16 offset of the glyph's first character
        reader_matched = browser_matched = True
        for glyph in glyphs:
            text, index = glyph["text"], glyph["index"]
            if not text:  # a later glyph of a cluster: the cluster's start was compared already
                continue
            if index + len(text) > end:
                break
            browser_x = positions[unit]
            unit += sum(utf16_units(c) for c in text)
            if browser_x is None:
                continue
            difference = abs(glyph["x"] - browser_x)
            result.characters += 1
            result.difference_sum += difference
            if difference > result.max_difference:
                result.max_difference = difference
                result.worst = (f"{quoted(row['visible'])} at {plain(row['size'])} px, char {index}: "
                                f"reader {glyph['x']:.6f}, browser {browser_x:.6f}")
            if reader_matched:
                reader_matched = reader_drift.add(row, index, glyph["x"], len(text))
            if browser_matched:
                browser_matched = browser_drift.add(row, index, browser_x, len(text))
    return result, reader_drift, browser_drift


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("export_dir")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--keep", action="store_true", help="keep the pages and print where")
    parser.add_argument("--only", action="append", help="check only this document (e.g. scale1_free)")
    parser.add_argument("--save", metavar="DIR", help="also write the browser's positions to DIR/{document}.browser.json")
    args = parser.parse_args()
    if not shutil.which(args.chromium):
        print(f"browser_check: no browser at {args.chromium}", file=sys.stderr)
        return 2

    work_dir = tempfile.mkdtemp(prefix="browser-check-")
    overall = Comparison()
    try:
        for scale in SCALES:
            for mode in MODES:
                name = f"scale{scale}_{mode.lower()}"
                if args.only and name not in args.only:
                    continue
                with open(os.path.join(args.export_dir, name + ".json"), encoding="utf-8") as f:
                    export = json.load(f)
                with open(os.path.join(args.export_dir, export["document"]), encoding="utf-8", newline="") as f:
                    document = f.read()
                positions = measure_in_browser(args.chromium, document, work_dir, name)
                if args.save:
                    with open(os.path.join(args.save, name + ".browser.json"), "w", encoding="utf-8") as f:
                        json.dump(positions, f)
                result, reader_drift, browser_drift = compare_document(export, positions, name)
                overall.add(result)
                print(f"{name}: {result.rows} rows, {result.characters} characters compared; "
                      f"reader vs browser max {fixed(result.max_difference, 4)} px, mean {fixed(result.mean(), 4)} px; "
                      f"left out: {result.left_out_font} rows with characters the font lacks "
                      f"({'whole rows' if mode == 'Pinned' else 'from the first such character on'}), "
                      f"{result.left_out_count} rows whose characters differ in number")
                print(f"  worst: {result.worst}")
                print("  " + reader_drift.summary("painter to reader " + mode))
                print("  " + browser_drift.summary("painter to browser " + mode))
                sys.stdout.flush()
    except (CheckError, OSError, ValueError, KeyError) as error:
        print(f"browser_check: {error}", file=sys.stderr)
        return 2
    finally:
        if args.keep:
            print(f"pages kept in {work_dir}")
        else:
            shutil.rmtree(work_dir, ignore_errors=True)

    met = overall.met()
    print(f"all documents: {overall.rows} rows, {overall.characters} characters; reader vs browser "
          f"max {fixed(overall.max_difference, 4)} px (goal {MAX_DIFFERENCE}), mean {fixed(overall.mean(), 4)} px "
          f"(goal {MEAN_DIFFERENCE}): {'met' if met else 'NOT met'}")
    print(f"  worst: {overall.worst}")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
