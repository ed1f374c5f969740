// The report page's script: decodes the embedded data (report_page.hpp describes it), draws the
// worst rows as overlays, keeps the table of all rows (only its visible part is in the document;
// each sort order is made once, natively, and filtering walks it) and shows one row under every
// mode, loading the row's detail from detail/ beside the page when the page does not hold it.
'use strict';
(() => {
  document.body.dataset.startMs = performance.now().toFixed(0);
  const data = JSON.parse(document.getElementById('report-data').textContent);
  const readerCount = data.readers.length, MODES = data.modes.length, SCALES = data.scales.length;
  document.body.style.setProperty('--readers', readerCount);
  const SHAPES = ['triangle', 'circle', 'square', 'diamond', 'cross'];
  const ROW_HEIGHT = 24;  // as the style sheet's .vrow
  const VIEW_HEIGHT = 480;  // and its .viewport (less a scroll bar's height, where the rows are wider)
  const MAX_SPACER = 15e6;  // px: no taller element is laid out; beyond it the rows map onto it
  const FIRST_WORST = 4;  // worst rows drawn at once; the others follow a few at a time
  const $ = (id) => document.getElementById(id);
  const esc = (s) => String(s).replace(/[&<>"]/g, (c) => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'})[c]);
  // A drift in milli-px (a row's largest: -1 when nothing was measured) and a position in px, with
  // three decimals. Both come from whole thousandths, rounded as drift.json rounds, so toFixed only
  // writes them out.
  const fix = (v) => (v < 0 ? '–' : (v / 1000).toFixed(3));
  const pos = (v) => v.toFixed(3);
  const options = (select, names) => { select.innerHTML = names.map((n, i) => `<option value="${i}">${esc(n)}</option>`).join(''); };
  const missing = new Set(data.missing);
  const causesOf = (bits) => data.causes.filter((c, i) => bits & (1 << i));
  const bandOf = (v) => { const b = [0.01, 0.1, 0.5, 2, 8].findIndex((e) => v < e); return v < 0 ? 'none' : b < 0 ? 5 : b; };
  const plural = (n, one) => `${n.toLocaleString('en')} ${one}${n === 1 ? '' : 's'}`;

  // The detail of a row: its characters, the painter's x and glyph widths in px, and per mode and
  // reader the signed drifts (milli-px, null where not measured), the positions' own differences
  // where they differ from those, the later characters of clusters and the end.
  const inPage = data.scales.map((scale) => scale.detail);
  for (const scale of data.scales) scale.detail = new Map();
  const addBlock = (s, block) => {
    const scale = data.scales[s];
    const starts = [0];
    for (const n of block.n) starts.push(starts[starts.length - 1] + n);
    const details = block.rows.map((row, j) => {
      const a = starts[j], n = block.n[j];
      const x = new Float64Array(n), pw = new Float64Array(n);
      let at = 10000;
      for (let i = 0; i < n; ++i) { at += block.px[a + i]; x[i] = at / 1000; pw[i] = block.pw[a + i] / 1000; }
      return {chars: Array.from(data.texts[scale.text[row]]), x, pw, modes: block.modes.map((mode) => ({
        readers: mode.readers.map((reader) => ({dx: reader.dx.slice(a, a + n), xfix: new Map(), later: new Set(), end: reader.end[j]}))}))};
    });
    // The character indexes of "xfix" and "later" run over the block, ascending.
    const rowAt = (k, j) => { while (starts[j + 1] <= k) ++j; return j; };
    block.modes.forEach((mode, m) => mode.readers.forEach((reader, r) => {
      for (let i = 0, j = 0; i + 1 < reader.xfix.length; i += 2) {
        j = rowAt(reader.xfix[i], j);
        details[j].modes[m].readers[r].xfix.set(reader.xfix[i] - starts[j], reader.xfix[i + 1]);
      }
      for (let i = 0, j = 0; i < reader.later.length; ++i) {
        j = rowAt(reader.later[i], j);
        details[j].modes[m].readers[r].later.add(reader.later[i] - starts[j]);
      }
    }));
    block.rows.forEach((row, j) => scale.detail.set(row, details[j]));
  };
  inPage.forEach((block, s) => addBlock(s, block));

  // The detail files beside the page: each defines its rows by calling reportDetail.
  const loading = new Map();
  window.reportDetail = (s, k, block) => addBlock(s, block);
  const fileOf = (s, row) => {
    const chunks = data.scales[s].chunks;
    let lo = 0, hi = chunks.length - 1;
    if (hi < 0 || row < chunks[0]) return null;
    while (lo < hi) { const mid = (lo + hi + 1) >> 1; if (chunks[mid] <= row) lo = mid; else hi = mid - 1; }
    return `detail/${s}-${lo}.js`;
  };
  // The detail of a row, once it is there: at once when the page holds it, else from its file.
  const detailOf = (s, row) => {
    const scale = data.scales[s];
    if (scale.detail.has(row)) return Promise.resolve(scale.detail.get(row));
    const file = fileOf(s, row);
    if (!file) return Promise.reject(new Error('the page names no detail file for it'));
    if (!loading.has(file)) {
      loading.set(file, new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = file;
        script.onload = resolve;
        script.onerror = () => { loading.delete(file); script.remove(); reject(new Error(`${file} beside this page did not load`)); };
        document.head.appendChild(script);
      }));
    }
    return loading.get(file).then(() => scale.detail.get(row) ?? Promise.reject(new Error(`${file} does not hold it`)));
  };

  // A reader's x of character i (measured), in px.
  const readerX = (d, reader, i) => d.x[i] + (reader.xfix.get(i) ?? reader.dx[i]) / 1000;
  const painterEnd = (d) => (d.x.length ? d.x[d.x.length - 1] + d.pw[d.x.length - 1] : 10);

  // A marker of one reader's kind at (x, y).
  const mark = (shape, x, y) => {
    switch (shape) {
      case 'triangle': return `<path d="M${x - 4},${y - 4}h8l-4,7z"/>`;
      case 'circle': return `<circle cx="${x}" cy="${y}" r="3.5"/>`;
      case 'square': return `<rect x="${x - 3.5}" y="${y - 3.5}" width="7" height="7"/>`;
      case 'diamond': return `<path d="M${x},${y - 5}l5,5l-5,5l-5,-5z"/>`;
      default: return `<path d="M${x - 4},${y - 4}l8,8m0,-8l-8,8" stroke-width="2"/>`;
    }
  };

  // The painter's x range of a row and every reader's, in every mode: [lo, hi] in px.
  const rangeOf = (d) => {
    let lo = 10, hi = 10;
    for (let i = 0; i < d.x.length; ++i) hi = Math.max(hi, d.x[i] + d.pw[i]);
    for (const mode of d.modes) {
      for (const reader of mode.readers) {
        for (let i = 0; i < d.x.length; ++i) {
          if (reader.dx[i] !== null) { const x = readerX(d, reader, i); lo = Math.min(lo, x); hi = Math.max(hi, x); }
        }
        if (reader.end !== null) hi = Math.max(hi, painterEnd(d) + reader.end / 1000);
      }
    }
    return [lo, hi];
  };

  // One row in one mode on one baseline, at its full size: the painter's glyph boxes with its
  // text, and each reader's marks at its x of each character, a bar back to the painter's x, a bar
  // at its end.
  const overlay = (s, m, row, d, range) => {
    const scale = data.scales[s], mode = d.modes[m], size = scale.size[row], n = d.x.length;
    const zoom = Math.min(8, Math.max(1.5, 44 / size)), em = size * zoom, pad = 0.4 * size;
    const svgX = (v) => ((v - range[0] + pad) * zoom).toFixed(1);
    const top = 6, base = top + 0.95 * em, lanes = base + 0.3 * em + 8, height = lanes + 14 * readerCount + 4;
    const width = (range[1] - range[0] + 2 * pad) * zoom;
    let out = `<svg class="overlay" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${width.toFixed(0)} ${height.toFixed(0)}" ` +
      `width="${width.toFixed(0)}" height="${height.toFixed(0)}" data-scale="${s}" data-mode="${m}" data-row="${row}">`;
    out += `<line class="baseline" x1="0" x2="${width}" y1="${base}" y2="${base}"/>`;
    out += `<line class="painter-end" x1="${svgX(painterEnd(d))}" x2="${svgX(painterEnd(d))}" y1="${top}" y2="${height}"/>`;
    let text = '';
    for (let i = 0; i < n; ++i) {
      const tip = [`#${i} "${d.chars[i]}": painter ${pos(d.x[i])}`];
      mode.readers.forEach((reader, r) => tip.push(reader.dx[i] === null ? `${data.readers[r]} ${reader.later.has(i) ? 'in the cluster before' : 'not drawn'}`
        : `${data.readers[r]} ${pos(readerX(d, reader, i))} (drift ${fix(Math.abs(reader.dx[i]))})`));
      out += `<rect class="pbox ${i % 2 ? 'odd' : ''}" x="${svgX(d.x[i])}" y="${top}" width="${Math.max(d.pw[i] * zoom, 1).toFixed(1)}" ` +
        `height="${(1.25 * em).toFixed(1)}"><title>${esc(tip.join(' · '))}</title></rect>`;
      // A character no font has: the painter drew its replacement glyph, a box, and so does the page
      // (a viewer's font would draw something the painter never did).
      if (missing.has(d.chars[i])) {
        out += `<rect class="notdef" x="${(+svgX(d.x[i]) + 0.1 * em).toFixed(1)}" y="${(base - 0.7 * em).toFixed(1)}" ` +
          `width="${Math.max(d.pw[i] * zoom - 0.2 * em, 2).toFixed(1)}" height="${(0.7 * em).toFixed(1)}"/>`;
      } else {
        text += `<tspan x="${svgX(d.x[i])}">${esc(d.chars[i])}</tspan>`;
      }
    }
    out += `<text class="ptext" y="${base}" font-size="${em.toFixed(1)}">${text}</text>`;
    mode.readers.forEach((reader, r) => {
      const y = lanes + 14 * r + 7, shape = SHAPES[r % SHAPES.length];
      out += `<g class="marks" data-reader="${esc(data.readers[r])}" data-mark="${shape}" fill="${data.colours[r]}" stroke="${data.colours[r]}">`;
      for (let i = 0; i < n; ++i) {
        if (reader.dx[i] === null) continue;
        const x = svgX(readerX(d, reader, i));
        out += `<line class="tick" x1="${x}" x2="${x}" y1="${top}" y2="${y}"/>`;
        out += `<line class="drift" x1="${svgX(d.x[i])}" x2="${x}" y1="${y}" y2="${y}"/>` + mark(shape, +x, y);
      }
      if (reader.end !== null) {
        const x = svgX(painterEnd(d) + reader.end / 1000);
        out += `<line class="end" x1="${x}" x2="${x}" y1="${y - 6}" y2="${y + 6}"/>`;
      }
      out += '</g>';
    });
    return out + '</svg>';
  };

  // Every character's drift per reader under a row: "·" later in a cluster, "–" not drawn.
  const charTable = (m, d) => {
    let out = '<table class="chars"><tr><th></th>' + d.chars.map((c) => `<td>${esc(c)}</td>`).join('') + '</tr>';
    d.modes[m].readers.forEach((reader, r) => {
      out += `<tr><th style="color:${data.colours[r]}">${esc(data.readers[r])}</th>`;
      for (let i = 0; i < d.x.length; ++i) {
        const v = reader.dx[i] === null ? -1 : Math.abs(reader.dx[i]);
        out += v < 0 ? `<td>${reader.later.has(i) ? '·' : '–'}</td>` : `<td class="band-${bandOf(v / 1000)}">${fix(v)}</td>`;
      }
      out += '</tr>';
    });
    return out + '</table>';
  };

  const rowTitle = (s, m, row, withCauses = true) => {
    const scale = data.scales[s];
    const causes = causesOf(scale.modes[m].causes[row]);
    return `<q><bdi>${esc(data.texts[scale.text[row]])}</bdi></q> <span class="meta">${scale.size[row]} px · scale ${scale.scale}` +
      (withCauses ? ` · ${causes.length ? 'causes: ' + causes.join(', ') : 'no cause'}` : '') + '</span>';
  };

  $('overlay-legend').innerHTML = '<span><svg width="22" height="14" aria-hidden="true"><rect class="pbox" x="1" y="1" width="20" height="12"/></svg>' +
    'painter glyph (left to right edge)</span>' + data.readers.map((name, r) => `<span><svg width="14" height="14" aria-hidden="true" ` +
    `fill="${data.colours[r]}" stroke="${data.colours[r]}">${mark(SHAPES[r % SHAPES.length], 7, 7)}</svg>${esc(name)}</span>`).join('') +
    '<span><svg width="14" height="14" aria-hidden="true"><line class="painter-end" x1="7" x2="7" y1="0" y2="14"/></svg>painter row end</span>';

  // Runs f once the next frame is drawn.
  const afterFrame = (f) => requestAnimationFrame(() => setTimeout(f, 0));

  // The worst rows of a scale and mode, by the largest drift of one reader (ranked by the run):
  // the first few at once, the others a few at a time after, each few after a frame (so that the
  // page stays quick meanwhile), unless the choice changes.
  // Where even the worst row does not drift, one sentence says so.
  let worstDrawing = 0;
  const drawWorst = () => {
    const s = +$('worst-scale').value, m = +$('worst-mode').value, r = +$('worst-reader').value;
    const scale = data.scales[s], top = scale.modes[m].top[r], max = scale.modes[m].max[r];
    const box = $('worst'), drawing = ++worstDrawing;
    if (!starting) box.scrollTop = 0;
    box.dataset.scale = s;
    box.dataset.mode = m;
    box.dataset.reader = r;
    const where = `at scale ${esc(scale.scale)} in mode ${esc(data.modes[m])}`, reader = esc(data.readers[r]);
    if (!top.length || max[top[0]] <= 0) {
      box.innerHTML = `<p class="nothing-drifts">${!top.length ? `No rows ${where}.` : max[top[0]] < 0
        ? `Nothing measured: ${reader} measured no character ${where}.`
        : `Nothing drifts ${where}: ${reader} puts every measured character of all ${plural(max.length, 'row')} where the ` +
          'painter put it (0.000 px at three decimals).'}</p>`;
      box.dataset.complete = 'true';
      return;
    }
    const item = (row, n) => {
      const d = scale.detail.get(row);
      return `<div class="worst-row"><h3>#${n + 1} · ${fix(max[row])} px · ${rowTitle(s, m, row)} ` +
        `<button type="button" data-scale="${s}" data-row="${row}">every mode</button></h3><div class="scroll">${overlay(s, m, row, d, rangeOf(d))}</div>` +
        `<div class="scroll">${charTable(m, d)}</div></div>`;
    };
    let html = '';
    for (let n = 0; n < Math.min(FIRST_WORST, top.length); ++n) html += item(top[n], n);
    box.innerHTML = html;
    box.dataset.complete = top.length <= FIRST_WORST ? 'true' : 'false';
    const more = (from) => {
      if (drawing !== worstDrawing) return;
      let part = '';
      const to = Math.min(top.length, from + 6);
      for (let n = from; n < to; ++n) part += item(top[n], n);
      box.insertAdjacentHTML('beforeend', part);
      if (to < top.length) afterFrame(() => more(to)); else box.dataset.complete = 'true';
    };
    if (top.length > FIRST_WORST) afterFrame(() => more(FIRST_WORST));
  };

  // One row in every mode, one under the other on the same x range at full size, each in a
  // scroll box of its own; the boxes scroll sideways together.
  let compareWanted = '';
  const drawCompare = (s, row, d) => {
    const scale = data.scales[s], range = rangeOf(d);
    $('compare').innerHTML = `<h3 tabindex="-1">${rowTitle(s, 0, row, false)}</h3><div class="compare-modes">` +
      scale.modes.map((mode, m) => `<div class="compare-mode"><h4>${esc(data.modes[m])} · ${causesOf(mode.causes[row]).join(', ') || 'no cause'}</h4>` +
        '<p class="meta">' + mode.max.map((max, r) => `${esc(data.readers[r])} max ${fix(max[row])} px`).join(' · ') + '</p>' +
        `<div class="scroll overlay-scroll">${overlay(s, m, row, d, range)}</div><div class="scroll">${charTable(m, d)}</div></div>`).join('') +
      '</div>';
    const boxes = [...$('compare').querySelectorAll('.overlay-scroll')];
    let leading = null;
    for (const box of boxes) {
      box.addEventListener('scroll', () => {
        if (leading && leading !== box) return;
        leading = box;
        for (const other of boxes) if (other !== box) other.scrollLeft = box.scrollLeft;
        requestAnimationFrame(() => { leading = null; });
      });
    }
  };
  const showCompare = (s, row, focus) => {
    const wanted = compareWanted = `${s}:${row}`;
    const shown = () => {
      if (focus) $('compare').querySelector('h3').focus({preventScroll: true});
      $('compare-section').scrollIntoView();
    };
    const d = data.scales[s].detail.get(row);
    if (d) {
      drawCompare(s, row, d);
      shown();
      return;
    }
    $('compare').innerHTML = `<h3 tabindex="-1">${rowTitle(s, 0, row, false)}</h3><p class="note" role="status">Loading the row's detail…</p>`;
    shown();
    detailOf(s, row).then((detail) => {
      if (compareWanted === wanted) drawCompare(s, row, detail);
      if (focus && compareWanted === wanted) $('compare').querySelector('h3').focus({preventScroll: true});
    }, (error) => {
      if (compareWanted !== wanted) return;
      $('compare').querySelector('p').textContent = `The detail of this row is not to be had: ${error.message}. ` +
        'drift.json beside this page has every row.';
    });
  };

  // The table of all rows: every entry is a row in one scale and mode, in the order row, scale,
  // mode (ties of a sort keep it); `shown` holds the entries filtered and sorted, of which only
  // those in view are in the document. Any number of scales and modes fits.
  let entries = 0, longest = 0;
  for (const scale of data.scales) { entries += scale.text.length * MODES; longest = Math.max(longest, scale.text.length); }
  const entryScale = new Uint8Array(entries), entryMode = new Uint8Array(entries), entryRow = new Uint32Array(entries);
  for (let row = 0, e = 0; row < longest; ++row) {
    for (let s = 0; s < SCALES; ++s) {
      if (row >= data.scales[s].text.length) continue;
      for (let m = 0; m < MODES; ++m, ++e) { entryScale[e] = s; entryMode[e] = m; entryRow[e] = row; }
    }
  }
  // Per scale and mode (s * MODES + m): the rows' causes and each reader's largest drifts.
  const causesBy = [], maxBy = [];
  for (const scale of data.scales) for (const mode of scale.modes) { causesBy.push(mode.causes); maxBy.push(mode.max); }

  // The order of every entry by a key, made once per key and direction: keys and entries packed
  // into one number each and sorted natively; ties in entry order.
  const orders = new Map();
  let sizeRank = null;
  const keyOf = (key) => {
    const keys = new Float64Array(entries);
    if (key === 'scale') {
      for (let e = 0; e < entries; ++e) keys[e] = entryScale[e] * MODES + entryMode[e];
    } else if (key === 'text') {
      for (let e = 0; e < entries; ++e) keys[e] = data.scales[entryScale[e]].text[entryRow[e]];
    } else if (key === 'size') {
      if (!sizeRank) {
        const sizes = [...new Set(data.scales.flatMap((scale) => scale.size))].sort((a, b) => a - b);
        sizeRank = new Map(sizes.map((size, i) => [size, i]));
      }
      for (let e = 0; e < entries; ++e) keys[e] = sizeRank.get(data.scales[entryScale[e]].size[entryRow[e]]);
    } else {
      const r = +key.slice(1);
      for (let e = 0; e < entries; ++e) keys[e] = maxBy[entryScale[e] * MODES + entryMode[e]][r][entryRow[e]] + 1;
    }
    return keys;
  };
  const orderOf = (key, down, made = null) => {
    const name = `${key} ${down}`;
    if (orders.has(name)) return orders.get(name);
    const keys = made ?? keyOf(key);
    let most = 0;
    for (let e = 0; e < entries; ++e) most = Math.max(most, keys[e]);
    const order = new Uint32Array(entries);
    if ((most + 1) * entries < 2 ** 53) {
      for (let e = 0; e < entries; ++e) keys[e] = (down ? most - keys[e] : keys[e]) * entries + e;
      keys.sort();
      for (let i = 0; i < entries; ++i) order[i] = keys[i] % entries;
    } else {
      for (let e = 0; e < entries; ++e) order[e] = e;
      order.sort((a, b) => (keys[a] !== keys[b] ? (keys[a] < keys[b]) === down ? 1 : -1 : a - b));
    }
    orders.set(name, order);
    return order;
  };

  // While the page starts: only the first rows of the order, found in one pass, so that the first
  // frame comes sooner; the whole order is made after it (or as soon as more rows are wanted).
  let partial = null;  // {key, down, keys, count}: `shown` holds only `count` entries
  const firstRows = (key, down, count) => {
    const keys = keyOf(key);
    let most = 0;
    for (let e = 0; e < entries; ++e) most = Math.max(most, keys[e]);
    if ((most + 1) * entries >= 2 ** 53) return null;
    const best = [];  // the smallest packed keys, ascending
    for (let e = 0; e < entries; ++e) {
      const packed = (down ? most - keys[e] : keys[e]) * entries + e;
      if (best.length === count && packed >= best[count - 1]) continue;
      let at = best.length;
      while (at > 0 && best[at - 1] > packed) --at;
      best.splice(at, 0, packed);
      if (best.length > count) best.pop();
    }
    partial = {key, down, keys, count: best.length};
    return Uint32Array.from(best, (packed) => packed % entries);
  };
  const completeOrder = () => {
    if (!partial) return;
    const {key, down, keys} = partial;
    partial = null;
    shown = orderOf(key, down, keys);
  };

  const columns = [['scale', 'scale · mode'], ['text', 'text'], ['size', 'size'], ['causes', 'causes']]
    .concat(data.readers.map((name, r) => [`r${r}`, name]));
  const rowsBox = $('rows'), spacer = $('rows-spacer'), head = $('rows-head');
  let shown = new Uint32Array(0), sortKey = 'r0', sortDown = true, cursor = 0;
  head.innerHTML = columns.map(([k, label]) => `<span class="c-${k.replace(/\d+$/, '')}" role="columnheader"` +
    (k === 'causes' ? '' : ` tabindex="0" data-sort="${k}" aria-sort="none" title="sort by ${esc(label)}"`) + `>${esc(label)}</span>`).join('');
  const markHead = () => {
    for (const h of head.querySelectorAll('[data-sort]')) {
      const on = h.dataset.sort === sortKey;
      h.classList.toggle('down', on && sortDown);
      h.classList.toggle('up', on && !sortDown);
      h.setAttribute('aria-sort', on ? (sortDown ? 'descending' : 'ascending') : 'none');
    }
  };

  // Where the view stands: the rows map onto the spacer one to one, or in proportion when they are
  // more than it can be tall.
  // While the page starts, nothing is read of its layout: it is not made yet, and reading it would
  // make it once more before the first frame.
  let starting = true;
  const geometry = () => {
    const total = shown.length * ROW_HEIGHT, height = Math.min(total, MAX_SPACER), view = starting ? VIEW_HEIGHT : rowsBox.clientHeight;
    const ratio = total > height && height > view ? (total - view) / (height - view) : 1;
    return {height, ratio, view};
  };
  const drawRows = () => {
    const {height, ratio, view} = geometry();
    const top = starting ? 0 : rowsBox.scrollTop, virtual = top * ratio;
    const first = Math.max(0, Math.floor(virtual / ROW_HEIGHT)), count = Math.ceil(view / ROW_HEIGHT) + 2;
    const last = Math.min(shown.length, first + count);
    if (partial && last > partial.count) completeOrder();
    const hadFocus = spacer.contains(document.activeElement);
    const active = cursor >= first && cursor < last ? cursor : first;
    let html = '';
    for (let i = first; i < last; ++i) {
      const e = shown[i], s = entryScale[e], m = entryMode[e], row = entryRow[e], scale = data.scales[s];
      html += `<div class="vrow" role="row" aria-rowindex="${i + 2}" tabindex="${i === active ? 0 : -1}" data-index="${i}" ` +
        `style="top:${(i * ROW_HEIGHT + top - virtual).toFixed(0)}px" data-scale="${s}" data-mode="${m}" data-row="${row}">` +
        `<span class="c-scale" role="cell">${scale.scale} · ${esc(data.modes[m])}</span>` +
        `<span class="c-text" role="cell">${esc(data.texts[scale.text[row]])}</span><span class="c-size" role="cell">${scale.size[row]}</span>` +
        `<span class="c-causes" role="cell">${causesOf(scale.modes[m].causes[row]).join(' ')}</span>` +
        scale.modes[m].max.map((max) => `<span class="c-r band-${bandOf(max[row] / 1000)}" role="cell">${fix(max[row])}</span>`).join('') + '</div>';
    }
    spacer.style.height = `${height}px`;
    spacer.innerHTML = html;
    if (hadFocus) spacer.querySelector(`[data-index="${active}"]`)?.focus({preventScroll: true});
  };
  let drawPending = false;
  rowsBox.addEventListener('scroll', () => {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(() => { drawPending = false; drawRows(); });
  });

  let lower = null, textFilter = '', textMatch = null;  // the texts in lower case, once a text filter asks
  const refilter = () => {
    const fs = +$('filter-scale').value, fm = +$('filter-mode').value, fc = +$('filter-cause').value;
    const text = $('filter-text').value.toLowerCase();
    if (text && text !== textFilter) {
      if (!lower) lower = data.texts.map((t) => t.toLowerCase());
      textMatch = Uint8Array.from(lower, (t) => (t.includes(text) ? 1 : 0));
    }
    textFilter = text;
    partial = null;
    const unfiltered = fs < 0 && fm < 0 && fc < 0 && !text;
    const first = starting && unfiltered && !orders.has(`${sortKey} ${sortDown}`) ? firstRows(sortKey, sortDown, 64) : null;
    if (first) {
      shown = new Uint32Array(entries);
      shown.set(first);
      afterFrame(completeOrder);
    } else if (unfiltered) {
      shown = orderOf(sortKey, sortDown);
    } else {
      const order = orderOf(sortKey, sortDown);
      const found = new Uint32Array(entries), none = data.causes.length;
      let n = 0;
      for (let i = 0; i < entries; ++i) {
        const e = order[i], s = entryScale[e], m = entryMode[e];
        if ((fs >= 0 && s !== fs) || (fm >= 0 && m !== fm)) continue;
        if (fc >= 0) {
          const bits = causesBy[s * MODES + m][entryRow[e]];
          if (fc === none ? bits !== 0 : !(bits & (1 << fc))) continue;
        }
        if (text && !textMatch[data.scales[s].text[entryRow[e]]]) continue;
        found[n++] = e;
      }
      shown = found.subarray(0, n);
    }
    $('rows-count').textContent = `${shown.length.toLocaleString('en')} of ${entries.toLocaleString('en')} rows`;
    rowsBox.setAttribute('aria-rowcount', String(shown.length + 1));
    cursor = 0;
    if (!starting && rowsBox.scrollTop) rowsBox.scrollTop = 0;
    markHead();
    drawRows();
  };
  const sortBy = (k) => {
    sortDown = k === sortKey ? !sortDown : k !== 'text';
    sortKey = k;
    refilter();
  };

  // Keyboard: a heading sorts with Enter or Space; in the table the arrow keys, Page Up, Page
  // Down, Home and End move between rows (the view follows), Enter or Space opens a row.
  const moveTo = (i) => {
    if (!shown.length) return;
    cursor = Math.max(0, Math.min(shown.length - 1, i));
    const {ratio} = geometry();
    const headHeight = head.offsetHeight, view = rowsBox.clientHeight - headHeight;
    const virtual = rowsBox.scrollTop * ratio, at = cursor * ROW_HEIGHT;
    if (at < virtual) rowsBox.scrollTop = at / ratio;
    else if (at + ROW_HEIGHT > virtual + view) rowsBox.scrollTop = (at + ROW_HEIGHT - view) / ratio;
    drawRows();
    spacer.querySelector(`[data-index="${cursor}"]`)?.focus({preventScroll: true});
  };
  head.addEventListener('click', (event) => {
    const k = event.target.closest('[data-sort]')?.dataset.sort;
    if (k) sortBy(k);
  });
  head.addEventListener('keydown', (event) => {
    const k = event.target.closest('[data-sort]')?.dataset.sort;
    if (!k || (event.key !== 'Enter' && event.key !== ' ')) return;
    event.preventDefault();
    sortBy(k);
  });
  spacer.addEventListener('focusin', (event) => {
    const target = event.target.closest('[data-index]');
    if (target) cursor = +target.dataset.index;
  });
  spacer.addEventListener('keydown', (event) => {
    const target = event.target.closest('[data-index]');
    if (!target) return;
    const i = +target.dataset.index, page = Math.max(1, Math.floor((rowsBox.clientHeight - head.offsetHeight) / ROW_HEIGHT) - 1);
    const moves = {ArrowDown: i + 1, ArrowUp: i - 1, PageDown: i + page, PageUp: i - page, Home: 0, End: shown.length - 1};
    if (event.key in moves) {
      event.preventDefault();
      moveTo(moves[event.key]);
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      showCompare(+target.dataset.scale, +target.dataset.row, true);
    }
  });
  // A row's detail file starts loading as the pointer goes down on the row, ahead of the click.
  spacer.addEventListener('pointerdown', (event) => {
    const target = event.target.closest('[data-index]');
    if (target) detailOf(+target.dataset.scale, +target.dataset.row).catch(() => {});
  });
  spacer.addEventListener('click', (event) => {
    const target = event.target.closest('[data-index]');
    if (target) showCompare(+target.dataset.scale, +target.dataset.row, false);
  });
  $('worst').addEventListener('click', (event) => {
    const target = event.target.closest('button[data-row]');
    if (target) showCompare(+target.dataset.scale, +target.dataset.row, true);
  });

  options($('worst-scale'), data.scales.map((scale) => `${scale.scale}`));
  options($('worst-mode'), data.modes);
  options($('worst-reader'), data.readers);
  for (const id of ['worst-scale', 'worst-mode', 'worst-reader']) $(id).addEventListener('change', drawWorst);
  options($('filter-scale'), ['all'].concat(data.scales.map((scale) => `${scale.scale}`)));
  options($('filter-mode'), ['all'].concat(data.modes));
  options($('filter-cause'), ['any'].concat(data.causes, ['none']));
  for (const id of ['filter-scale', 'filter-mode', 'filter-cause']) {
    for (const o of $(id).options) o.value = +o.value - 1;
    $(id).addEventListener('change', refilter);
  }
  $('filter-text').addEventListener('input', refilter);

  // When the first frame with the first views is on the screen (asked first, so that it is told
  // before the worst rows drawn after that frame), and when the first views are drawn.
  afterFrame(() => { document.body.dataset.shownMs = performance.now().toFixed(0); });
  drawWorst();
  refilter();
  starting = false;
  document.body.dataset.readyMs = performance.now().toFixed(0);
})();
