// The report page's script: decodes the embedded data (report_page.hpp describes it), draws the
// worst rows as overlays, keeps the table of all rows (only its visible part is in the document)
// and shows one row under every mode side by side.
'use strict';
(() => {
  const D = JSON.parse(document.getElementById('report-data').textContent);
  const R = D.readers.length;
  document.body.style.setProperty('--readers', R);
  const SHAPES = ['triangle', 'circle', 'square', 'diamond', 'cross'];
  const ROW_HEIGHT = 24;  // as the style sheet's .vrow
  const VIEW_HEIGHT = 480;  // and its .viewport
  const $ = (id) => document.getElementById(id);
  const esc = (s) => String(s).replace(/[&<>"]/g, (c) => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'})[c]);
  // A drift (or a row's largest, -1 when nothing was measured) and a position, in px with three
  // decimals. Both come from whole thousandths, rounded as drift.json rounds, so toFixed only
  // writes them out.
  const fix = (v) => (v < 0 ? '–' : v.toFixed(3));
  const pos = (v) => v.toFixed(3);
  const options = (select, names) => { select.innerHTML = names.map((n, i) => `<option value="${i}">${esc(n)}</option>`).join(''); };
  const causesOf = (bits) => D.causes.filter((c, i) => bits & (1 << i));
  const bandOf = (v) => { const b = [0.01, 0.1, 0.5, 2, 8].findIndex((e) => v < e); return v < 0 ? 'none' : b < 0 ? 5 : b; };

  // Per scale: each row's characters and where they start, the painter's x and widths in px, and
  // per mode and reader each row's largest drift (-1 when nothing was measured).
  for (const S of D.scales) {
    const n = S.text.length;
    S.chars = new Array(n);
    S.start = new Int32Array(n + 1);
    for (let i = 0; i < n; ++i) {
      S.chars[i] = Array.from(D.texts[S.text[i]]);
      S.start[i + 1] = S.start[i] + S.chars[i].length;
    }
    S.x = new Float64Array(S.px.length);
    for (let i = 0; i < n; ++i) {
      let x = 10000;
      for (let k = S.start[i]; k < S.start[i + 1]; ++k) S.x[k] = (x += S.px[k]) / 1000;
    }
    for (const M of S.modes) {
      for (const Rd of M.readers) {
        Rd.laterSet = new Set(Rd.later);
        Rd.xfixMap = new Map();
        for (let i = 0; i + 1 < Rd.xfix.length; i += 2) Rd.xfixMap.set(Rd.xfix[i], Rd.xfix[i + 1]);
        Rd.max = new Float32Array(n).fill(-1);
        for (let i = 0; i < n; ++i) {
          for (let k = S.start[i]; k < S.start[i + 1]; ++k) {
            if (Rd.dx[k] !== null) Rd.max[i] = Math.max(Rd.max[i], Math.abs(Rd.dx[k]) / 1000);
          }
        }
      }
    }
  }

  // A reader's x of character k (measured), in px.
  const readerX = (S, Rd, k) => S.x[k] + (Rd.xfixMap.get(k) ?? Rd.dx[k]) / 1000;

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
  const rangeOf = (S, row) => {
    const a = S.start[row], b = S.start[row + 1];
    let lo = 10, hi = 10;
    for (let k = a; k < b; ++k) hi = Math.max(hi, S.x[k] + S.pw[k] / 1000);
    for (const M of S.modes) {
      for (const Rd of M.readers) {
        for (let k = a; k < b; ++k) {
          if (Rd.dx[k] !== null) { lo = Math.min(lo, readerX(S, Rd, k)); hi = Math.max(hi, readerX(S, Rd, k)); }
        }
        if (Rd.end[row] !== null) hi = Math.max(hi, painterEnd(S, row) + Rd.end[row] / 1000);
      }
    }
    return [lo, hi];
  };
  const painterEnd = (S, row) => {
    const b = S.start[row + 1];
    return b > S.start[row] ? S.x[b - 1] + S.pw[b - 1] / 1000 : 10;
  };

  // One row in one mode on one baseline: the painter's glyph boxes with its text, and each
  // reader's marks at its x of each character, a bar back to the painter's x, a bar at its end.
  const overlay = (s, m, row, range, fit) => {
    const S = D.scales[s], M = S.modes[m], size = S.size[row];
    const a = S.start[row], b = S.start[row + 1];
    const k = Math.min(8, Math.max(1.5, 44 / size)), em = size * k, pad = 0.4 * size;
    const X = (v) => ((v - range[0] + pad) * k).toFixed(1);
    const top = 6, base = top + 0.95 * em, lanes = base + 0.3 * em + 8, height = lanes + 14 * R + 4;
    const width = (range[1] - range[0] + 2 * pad) * k;
    let out = `<svg class="overlay" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${width.toFixed(0)} ${height.toFixed(0)}"` +
      (fit ? ' width="100%"' : ` width="${width.toFixed(0)}"`) + ` data-scale="${s}" data-mode="${m}" data-row="${row}">`;
    out += `<line class="baseline" x1="0" x2="${width}" y1="${base}" y2="${base}"/>`;
    out += `<line class="painter-end" x1="${X(painterEnd(S, row))}" x2="${X(painterEnd(S, row))}" y1="${top}" y2="${height}"/>`;
    let text = '';
    for (let k2 = a; k2 < b; ++k2) {
      const i = k2 - a;
      const tip = [`#${i} "${S.chars[row][i]}": painter ${pos(S.x[k2])}`];
      M.readers.forEach((Rd, r) => tip.push(Rd.dx[k2] === null ? `${D.readers[r]} ${Rd.laterSet.has(k2) ? 'in the cluster before' : 'not drawn'}`
        : `${D.readers[r]} ${pos(readerX(S, Rd, k2))} (drift ${fix(Math.abs(Rd.dx[k2]) / 1000)})`));
      out += `<rect class="pbox ${i % 2 ? 'odd' : ''}" x="${X(S.x[k2])}" y="${top}" width="${Math.max(S.pw[k2] / 1000 * k, 1).toFixed(1)}" ` +
        `height="${(1.25 * em).toFixed(1)}"><title>${esc(tip.join(' · '))}</title></rect>`;
      text += `<tspan x="${X(S.x[k2])}">${esc(S.chars[row][i])}</tspan>`;
    }
    out += `<text class="ptext" y="${base}" font-size="${em.toFixed(1)}">${text}</text>`;
    M.readers.forEach((Rd, r) => {
      const y = lanes + 14 * r + 7, shape = SHAPES[r % SHAPES.length];
      out += `<g class="marks" data-reader="${esc(D.readers[r])}" data-mark="${shape}" fill="${D.colours[r]}" stroke="${D.colours[r]}">`;
      for (let k2 = a; k2 < b; ++k2) {
        if (Rd.dx[k2] === null) continue;
        const x = X(readerX(S, Rd, k2));
        out += `<line class="tick" x1="${x}" x2="${x}" y1="${top}" y2="${y}"/>`;
        out += `<line class="drift" x1="${X(S.x[k2])}" x2="${x}" y1="${y}" y2="${y}"/>` + mark(shape, +x, y);
      }
      if (Rd.end[row] !== null) {
        const x = X(painterEnd(S, row) + Rd.end[row] / 1000);
        out += `<line class="end" x1="${x}" x2="${x}" y1="${y - 6}" y2="${y + 6}"/>`;
      }
      out += '</g>';
    });
    return out + '</svg>';
  };

  // Every character's drift per reader under a row: "·" later in a cluster, "–" not drawn.
  const charTable = (s, m, row) => {
    const S = D.scales[s], a = S.start[row];
    let out = '<table class="chars"><tr><th></th>' + S.chars[row].map((c) => `<td>${esc(c)}</td>`).join('') + '</tr>';
    S.modes[m].readers.forEach((Rd, r) => {
      out += `<tr><th style="color:${D.colours[r]}">${esc(D.readers[r])}</th>`;
      for (let k = a; k < S.start[row + 1]; ++k) {
        const d = Rd.dx[k] === null ? -1 : Math.abs(Rd.dx[k]) / 1000;
        out += d < 0 ? `<td>${Rd.laterSet.has(k) ? '·' : '–'}</td>` : `<td class="band-${bandOf(d)}">${d.toFixed(3)}</td>`;
      }
      out += '</tr>';
    });
    return out + '</table>';
  };

  const rowTitle = (s, m, row) => {
    const S = D.scales[s];
    const causes = causesOf(S.modes[m].causes[row]);
    return `<q><bdi>${esc(D.texts[S.text[row]])}</bdi></q> <span class="meta">${S.size[row]} px · scale ${S.scale} · ` +
      `${causes.length ? 'causes: ' + causes.join(', ') : 'no cause'}</span>`;
  };

  $('overlay-legend').innerHTML = '<span><svg width="22" height="14"><rect class="pbox" x="1" y="1" width="20" height="12"/></svg>' +
    'painter glyph (left to right edge)</span>' + D.readers.map((name, r) => `<span><svg width="14" height="14" fill="${D.colours[r]}" ` +
    `stroke="${D.colours[r]}">${mark(SHAPES[r % SHAPES.length], 7, 7)}</svg>${esc(name)}</span>`).join('') +
    '<span><svg width="14" height="14"><line class="painter-end" x1="7" x2="7" y1="0" y2="14"/></svg>painter row end</span>';

  // The worst rows of a scale and mode, by the largest drift of one reader.
  const drawWorst = () => {
    const s = +$('worst-scale').value, m = +$('worst-mode').value, r = +$('worst-reader').value;
    const S = D.scales[s], max = S.modes[m].readers[r].max;
    const rows = Array.from(max.keys()).sort((a, b) => max[b] - max[a] || a - b).slice(0, D.worst);
    $('worst').innerHTML = rows.map((row, n) => `<div class="worst-row"><h3>#${n + 1} · ${fix(max[row])} px · ${rowTitle(s, m, row)} ` +
      `<button data-scale="${s}" data-row="${row}">every mode</button></h3><div class="scroll">${overlay(s, m, row, rangeOf(S, row), false)}</div>` +
      `<div class="scroll">${charTable(s, m, row)}</div></div>`).join('');
  };

  // One row in every mode, side by side, on the same x range.
  const showCompare = (s, row) => {
    const S = D.scales[s], range = rangeOf(S, row);
    $('compare').innerHTML = `<h3>${rowTitle(s, 0, row).replace(/ · causes:.*<\/span>/, '</span>')}</h3><div class="compare-grid">` +
      S.modes.map((M, m) => `<div><h4>${esc(D.modes[m])} · ${causesOf(M.causes[row]).join(', ') || 'no cause'}</h4><p class="meta">` +
        M.readers.map((Rd, r) => `${esc(D.readers[r])} max ${fix(Rd.max[row])} px`).join(' · ') + `</p>${overlay(s, m, row, range, true)}` +
        `<div class="scroll">${charTable(s, m, row)}</div></div>`).join('') + '</div>';
  };

  // The table of all rows: entries code = (row * scales + scale) * modes + mode, filtered and
  // sorted; only the rows in view are in the document. Any number of scales and modes fits.
  const MODES = D.modes.length, SCALES = D.scales.length;
  const entries = [];
  D.scales.forEach((S, s) => S.modes.forEach((M, m) => {
    for (let row = 0; row < S.text.length; ++row) entries.push((row * SCALES + s) * MODES + m);
  }));
  const parts = (e) => [Math.floor(e / MODES) % SCALES, e % MODES, Math.floor(e / (MODES * SCALES))];
  let shown = entries.slice(), sortKey = 'r0', sortDown = true;
  const key = (e) => {
    const [s, m, row] = parts(e), S = D.scales[s];
    if (sortKey === 'text') return D.texts[S.text[row]];
    if (sortKey === 'size') return S.size[row];
    if (sortKey === 'scale') return s * MODES + m;
    return S.modes[m].readers[+sortKey.slice(1)].max[row];
  };
  const columns = [['scale', 'scale · mode'], ['text', 'text'], ['size', 'size'], ['causes', 'causes']]
    .concat(D.readers.map((name, r) => [`r${r}`, name]));
  const drawHead = () => {
    $('rows-head').innerHTML = columns.map(([k, label]) => `<span class="c-${k.replace(/\d+$/, '')}` +
      `${k === sortKey ? (sortDown ? ' down' : ' up') : ''}" data-sort="${k}">${esc(label)}</span>`).join('');
  };
  const drawRows = () => {
    const first = Math.floor($('rows').scrollTop / ROW_HEIGHT), count = Math.ceil(VIEW_HEIGHT / ROW_HEIGHT) + 2;
    let html = '';
    for (let i = first; i < Math.min(shown.length, first + count); ++i) {
      const [s, m, row] = parts(shown[i]), S = D.scales[s];
      html += `<div class="vrow" style="top:${i * ROW_HEIGHT}px" data-scale="${s}" data-row="${row}"><span class="c-scale">${S.scale} · ` +
        `${D.modes[m]}</span><span class="c-text">${esc(D.texts[S.text[row]])}</span><span class="c-size">${S.size[row]}</span>` +
        `<span class="c-causes">${causesOf(S.modes[m].causes[row]).join(' ')}</span>` + S.modes[m].readers.map((Rd) =>
        `<span class="c-r band-${bandOf(Rd.max[row])}">${fix(Rd.max[row])}</span>`).join('') + '</div>';
    }
    $('rows-spacer').style.height = `${shown.length * ROW_HEIGHT}px`;
    $('rows-spacer').innerHTML = html;
  };
  let lower = null;  // the texts in lower case, once a text filter asks
  const refilter = () => {
    const fs = +$('filter-scale').value, fm = +$('filter-mode').value, fc = +$('filter-cause').value;
    const text = $('filter-text').value.toLowerCase();
    if (text && !lower) lower = D.texts.map((t) => t.toLowerCase());
    const found = entries.filter((e) => {
      const [s, m, row] = parts(e), S = D.scales[s], bits = S.modes[m].causes[row];
      return (fs < 0 || s === fs) && (fm < 0 || m === fm) && (fc < 0 || (fc === D.causes.length ? bits === 0 : bits & (1 << fc))) &&
        (!text || lower[S.text[row]].includes(text));
    });
    const keys = found.map(key), sign = sortDown ? -1 : 1;
    const order = Uint32Array.from(found.keys());
    order.sort((a, b) => (keys[a] < keys[b] ? -sign : keys[a] > keys[b] ? sign : found[a] - found[b]));
    shown = Array.from(order, (i) => found[i]);
    $('rows-count').textContent = `${shown.length.toLocaleString('en')} of ${entries.length.toLocaleString('en')} rows`;
    if ($('rows').scrollTop) $('rows').scrollTop = 0;
    drawHead();
    drawRows();
  };

  options($('worst-scale'), D.scales.map((S) => `${S.scale}`));
  options($('worst-mode'), D.modes);
  options($('worst-reader'), D.readers);
  for (const id of ['worst-scale', 'worst-mode', 'worst-reader']) $(id).addEventListener('change', drawWorst);
  options($('filter-scale'), ['all'].concat(D.scales.map((S) => `${S.scale}`)));
  options($('filter-mode'), ['all'].concat(D.modes));
  options($('filter-cause'), ['any'].concat(D.causes, ['none']));
  for (const id of ['filter-scale', 'filter-mode', 'filter-cause']) {
    for (const o of $(id).options) o.value = +o.value - 1;
    $(id).addEventListener('change', refilter);
  }
  $('filter-text').addEventListener('input', refilter);
  $('rows').addEventListener('scroll', () => requestAnimationFrame(drawRows));
  $('rows-head').addEventListener('click', (event) => {
    const k = event.target.closest('[data-sort]')?.dataset.sort;
    if (!k || k === 'causes') return;
    sortDown = k === sortKey ? !sortDown : k !== 'text';
    sortKey = k;
    refilter();
  });
  const pick = (event) => {
    const target = event.target.closest('[data-row]');
    if (!target || target.tagName === 'svg') return;
    showCompare(+target.dataset.scale, +target.dataset.row);
    $('compare-section').scrollIntoView();
  };
  $('rows').addEventListener('click', pick);
  $('worst').addEventListener('click', pick);

  drawWorst();
  refilter();
  // When the first views are drawn, and when the first frame with them is on the screen.
  document.body.dataset.readyMs = performance.now().toFixed(0);
  requestAnimationFrame(() => setTimeout(() => { document.body.dataset.shownMs = performance.now().toFixed(0); }));
})();
