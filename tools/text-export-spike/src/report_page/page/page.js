// The report page's script: decodes the embedded data (report_page.hpp describes it), draws the
// worst rows as overlays, keeps the table of all rows (only its visible part is in the document)
// and shows one row under every mode side by side.
'use strict';
(() => {
  const data = JSON.parse(document.getElementById('report-data').textContent);
  const readerCount = data.readers.length;
  document.body.style.setProperty('--readers', readerCount);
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
  const missing = new Set(data.missing);
  const causesOf = (bits) => data.causes.filter((c, i) => bits & (1 << i));
  const bandOf = (v) => { const b = [0.01, 0.1, 0.5, 2, 8].findIndex((e) => v < e); return v < 0 ? 'none' : b < 0 ? 5 : b; };

  // Per scale: each row's characters and where they start, the painter's x and widths in px, and
  // per mode and reader each row's largest drift (-1 when nothing was measured).
  for (const scale of data.scales) {
    const n = scale.text.length;
    scale.chars = new Array(n);
    scale.start = new Int32Array(n + 1);
    for (let i = 0; i < n; ++i) {
      scale.chars[i] = Array.from(data.texts[scale.text[i]]);
      scale.start[i + 1] = scale.start[i] + scale.chars[i].length;
    }
    scale.x = new Float64Array(scale.px.length);
    for (let i = 0; i < n; ++i) {
      let x = 10000;
      for (let k = scale.start[i]; k < scale.start[i + 1]; ++k) scale.x[k] = (x += scale.px[k]) / 1000;
    }
    for (const mode of scale.modes) {
      for (const reader of mode.readers) {
        reader.laterSet = new Set(reader.later);
        reader.xfixMap = new Map();
        for (let i = 0; i + 1 < reader.xfix.length; i += 2) reader.xfixMap.set(reader.xfix[i], reader.xfix[i + 1]);
        reader.max = new Float32Array(n).fill(-1);
        for (let i = 0; i < n; ++i) {
          for (let k = scale.start[i]; k < scale.start[i + 1]; ++k) {
            if (reader.dx[k] !== null) reader.max[i] = Math.max(reader.max[i], Math.abs(reader.dx[k]) / 1000);
          }
        }
      }
    }
  }

  // A reader's x of character k (measured), in px.
  const readerX = (scale, reader, k) => scale.x[k] + (reader.xfixMap.get(k) ?? reader.dx[k]) / 1000;

  // A marker of one reader's kind at (x, y).
  const mark = (shape, x, y) => {
    switch (shape) {
      case 'triangle': return `<path d="mode${x - 4},${y - 4}h8l-4,7z"/>`;
      case 'circle': return `<circle cx="${x}" cy="${y}" r="3.5"/>`;
      case 'square': return `<rect x="${x - 3.5}" y="${y - 3.5}" width="7" height="7"/>`;
      case 'diamond': return `<path d="mode${x},${y - 5}l5,5l-5,5l-5,-5z"/>`;
      default: return `<path d="mode${x - 4},${y - 4}l8,8m0,-8l-8,8" stroke-width="2"/>`;
    }
  };

  // The painter's x range of a row and every reader's, in every mode: [lo, hi] in px.
  const rangeOf = (scale, row) => {
    const a = scale.start[row], b = scale.start[row + 1];
    let lo = 10, hi = 10;
    for (let k = a; k < b; ++k) hi = Math.max(hi, scale.x[k] + scale.pw[k] / 1000);
    for (const mode of scale.modes) {
      for (const reader of mode.readers) {
        for (let k = a; k < b; ++k) {
          if (reader.dx[k] !== null) { lo = Math.min(lo, readerX(scale, reader, k)); hi = Math.max(hi, readerX(scale, reader, k)); }
        }
        if (reader.end[row] !== null) hi = Math.max(hi, painterEnd(scale, row) + reader.end[row] / 1000);
      }
    }
    return [lo, hi];
  };
  const painterEnd = (scale, row) => {
    const b = scale.start[row + 1];
    return b > scale.start[row] ? scale.x[b - 1] + scale.pw[b - 1] / 1000 : 10;
  };

  // One row in one mode on one baseline: the painter's glyph boxes with its text, and each
  // reader's marks at its x of each character, a bar back to the painter's x, a bar at its end.
  const overlay = (s, m, row, range, fit) => {
    const scale = data.scales[s], mode = scale.modes[m], size = scale.size[row];
    const a = scale.start[row], b = scale.start[row + 1];
    const zoom = Math.min(8, Math.max(1.5, 44 / size)), em = size * zoom, pad = 0.4 * size;
    const svgX = (v) => ((v - range[0] + pad) * zoom).toFixed(1);
    const top = 6, base = top + 0.95 * em, lanes = base + 0.3 * em + 8, height = lanes + 14 * readerCount + 4;
    const width = (range[1] - range[0] + 2 * pad) * zoom;
    let out = `<svg class="overlay" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${width.toFixed(0)} ${height.toFixed(0)}"` +
      (fit ? ' width="100%"' : ` width="${width.toFixed(0)}"`) + ` data-scale="${s}" data-mode="${m}" data-row="${row}">`;
    out += `<line class="baseline" x1="0" x2="${width}" y1="${base}" y2="${base}"/>`;
    out += `<line class="painter-end" x1="${svgX(painterEnd(scale, row))}" x2="${svgX(painterEnd(scale, row))}" y1="${top}" y2="${height}"/>`;
    let text = '';
    for (let k = a; k < b; ++k) {
      const i = k - a;
      const tip = [`#${i} "${scale.chars[row][i]}": painter ${pos(scale.x[k])}`];
      mode.readers.forEach((reader, r) => tip.push(reader.dx[k] === null ? `${data.readers[r]} ${reader.laterSet.has(k) ? 'in the cluster before' : 'not drawn'}`
        : `${data.readers[r]} ${pos(readerX(scale, reader, k))} (drift ${fix(Math.abs(reader.dx[k]) / 1000)})`));
      out += `<rect class="pbox ${i % 2 ? 'odd' : ''}" x="${svgX(scale.x[k])}" y="${top}" width="${Math.max(scale.pw[k] / 1000 * zoom, 1).toFixed(1)}" ` +
        `height="${(1.25 * em).toFixed(1)}"><title>${esc(tip.join(' · '))}</title></rect>`;
      // A character no font has: the painter drew its replacement glyph, a box, and so does the page
      // (a viewer's font would draw something the painter never did).
      if (missing.has(scale.chars[row][i])) {
        out += `<rect class="notdef" x="${(+svgX(scale.x[k]) + 0.1 * em).toFixed(1)}" y="${(base - 0.7 * em).toFixed(1)}" ` +
          `width="${Math.max(scale.pw[k] / 1000 * zoom - 0.2 * em, 2).toFixed(1)}" height="${(0.7 * em).toFixed(1)}"/>`;
      } else {
        text += `<tspan x="${svgX(scale.x[k])}">${esc(scale.chars[row][i])}</tspan>`;
      }
    }
    out += `<text class="ptext" y="${base}" font-size="${em.toFixed(1)}">${text}</text>`;
    mode.readers.forEach((reader, r) => {
      const y = lanes + 14 * r + 7, shape = SHAPES[r % SHAPES.length];
      out += `<g class="marks" data-reader="${esc(data.readers[r])}" data-mark="${shape}" fill="${data.colours[r]}" stroke="${data.colours[r]}">`;
      for (let k = a; k < b; ++k) {
        if (reader.dx[k] === null) continue;
        const x = svgX(readerX(scale, reader, k));
        out += `<line class="tick" x1="${x}" x2="${x}" y1="${top}" y2="${y}"/>`;
        out += `<line class="drift" x1="${svgX(scale.x[k])}" x2="${x}" y1="${y}" y2="${y}"/>` + mark(shape, +x, y);
      }
      if (reader.end[row] !== null) {
        const x = svgX(painterEnd(scale, row) + reader.end[row] / 1000);
        out += `<line class="end" x1="${x}" x2="${x}" y1="${y - 6}" y2="${y + 6}"/>`;
      }
      out += '</g>';
    });
    return out + '</svg>';
  };

  // Every character's drift per reader under a row: "·" later in a cluster, "–" not drawn.
  const charTable = (s, m, row) => {
    const scale = data.scales[s], a = scale.start[row];
    let out = '<table class="chars"><tr><th></th>' + scale.chars[row].map((c) => `<td>${esc(c)}</td>`).join('') + '</tr>';
    scale.modes[m].readers.forEach((reader, r) => {
      out += `<tr><th style="color:${data.colours[r]}">${esc(data.readers[r])}</th>`;
      for (let k = a; k < scale.start[row + 1]; ++k) {
        const d = reader.dx[k] === null ? -1 : Math.abs(reader.dx[k]) / 1000;
        out += d < 0 ? `<td>${reader.laterSet.has(k) ? '·' : '–'}</td>` : `<td class="band-${bandOf(d)}">${d.toFixed(3)}</td>`;
      }
      out += '</tr>';
    });
    return out + '</table>';
  };

  const rowTitle = (s, m, row) => {
    const scale = data.scales[s];
    const causes = causesOf(scale.modes[m].causes[row]);
    return `<q><bdi>${esc(data.texts[scale.text[row]])}</bdi></q> <span class="meta">${scale.size[row]} px · scale ${scale.scale} · ` +
      `${causes.length ? 'causes: ' + causes.join(', ') : 'no cause'}</span>`;
  };

  $('overlay-legend').innerHTML = '<span><svg width="22" height="14"><rect class="pbox" x="1" y="1" width="20" height="12"/></svg>' +
    'painter glyph (left to right edge)</span>' + data.readers.map((name, r) => `<span><svg width="14" height="14" fill="${data.colours[r]}" ` +
    `stroke="${data.colours[r]}">${mark(SHAPES[r % SHAPES.length], 7, 7)}</svg>${esc(name)}</span>`).join('') +
    '<span><svg width="14" height="14"><line class="painter-end" x1="7" x2="7" y1="0" y2="14"/></svg>painter row end</span>';

  // The worst rows of a scale and mode, by the largest drift of one reader.
  const drawWorst = () => {
    const s = +$('worst-scale').value, m = +$('worst-mode').value, r = +$('worst-reader').value;
    const scale = data.scales[s], max = scale.modes[m].readers[r].max;
    const rows = Array.from(max.keys()).sort((a, b) => max[b] - max[a] || a - b).slice(0, data.worst);
    $('worst').innerHTML = rows.map((row, n) => `<div class="worst-row"><h3>#${n + 1} · ${fix(max[row])} px · ${rowTitle(s, m, row)} ` +
      `<button data-scale="${s}" data-row="${row}">every mode</button></h3><div class="scroll">${overlay(s, m, row, rangeOf(scale, row), false)}</div>` +
      `<div class="scroll">${charTable(s, m, row)}</div></div>`).join('');
  };

  // One row in every mode, side by side, on the same x range.
  const showCompare = (s, row) => {
    const scale = data.scales[s], range = rangeOf(scale, row);
    $('compare').innerHTML = `<h3>${rowTitle(s, 0, row).replace(/ · causes:.*<\/span>/, '</span>')}</h3><div class="compare-grid">` +
      scale.modes.map((mode, m) => `<div><h4>${esc(data.modes[m])} · ${causesOf(mode.causes[row]).join(', ') || 'no cause'}</h4><p class="meta">` +
        mode.readers.map((reader, r) => `${esc(data.readers[r])} max ${fix(reader.max[row])} px`).join(' · ') + `</p>${overlay(s, m, row, range, true)}` +
        `<div class="scroll">${charTable(s, m, row)}</div></div>`).join('') + '</div>';
  };

  // The table of all rows: entries code = (row * scales + scale) * modes + mode, filtered and
  // sorted; only the rows in view are in the document. Any number of scales and modes fits.
  const MODES = data.modes.length, SCALES = data.scales.length;
  const entries = [];
  data.scales.forEach((scale, s) => scale.modes.forEach((mode, m) => {
    for (let row = 0; row < scale.text.length; ++row) entries.push((row * SCALES + s) * MODES + m);
  }));
  const parts = (e) => [Math.floor(e / MODES) % SCALES, e % MODES, Math.floor(e / (MODES * SCALES))];
  let shown = entries.slice(), sortKey = 'r0', sortDown = true;
  const key = (e) => {
    const [s, m, row] = parts(e), scale = data.scales[s];
    if (sortKey === 'text') return data.texts[scale.text[row]];
    if (sortKey === 'size') return scale.size[row];
    if (sortKey === 'scale') return s * MODES + m;
    return scale.modes[m].readers[+sortKey.slice(1)].max[row];
  };
  const columns = [['scale', 'scale · mode'], ['text', 'text'], ['size', 'size'], ['causes', 'causes']]
    .concat(data.readers.map((name, r) => [`r${r}`, name]));
  const drawHead = () => {
    $('rows-head').innerHTML = columns.map(([k, label]) => `<span class="c-${k.replace(/\d+$/, '')}` +
      `${k === sortKey ? (sortDown ? ' down' : ' up') : ''}" data-sort="${k}">${esc(label)}</span>`).join('');
  };
  const drawRows = () => {
    const first = Math.floor($('rows').scrollTop / ROW_HEIGHT), count = Math.ceil(VIEW_HEIGHT / ROW_HEIGHT) + 2;
    let html = '';
    for (let i = first; i < Math.min(shown.length, first + count); ++i) {
      const [s, m, row] = parts(shown[i]), scale = data.scales[s];
      html += `<div class="vrow" style="top:${i * ROW_HEIGHT}px" data-scale="${s}" data-row="${row}"><span class="c-scale">${scale.scale} · ` +
        `${data.modes[m]}</span><span class="c-text">${esc(data.texts[scale.text[row]])}</span><span class="c-size">${scale.size[row]}</span>` +
        `<span class="c-causes">${causesOf(scale.modes[m].causes[row]).join(' ')}</span>` + scale.modes[m].readers.map((reader) =>
        `<span class="c-r band-${bandOf(reader.max[row])}">${fix(reader.max[row])}</span>`).join('') + '</div>';
    }
    $('rows-spacer').style.height = `${shown.length * ROW_HEIGHT}px`;
    $('rows-spacer').innerHTML = html;
  };
  let lower = null;  // the texts in lower case, once a text filter asks
  const refilter = () => {
    const fs = +$('filter-scale').value, fm = +$('filter-mode').value, fc = +$('filter-cause').value;
    const text = $('filter-text').value.toLowerCase();
    if (text && !lower) lower = data.texts.map((t) => t.toLowerCase());
    const found = entries.filter((e) => {
      const [s, m, row] = parts(e), scale = data.scales[s], bits = scale.modes[m].causes[row];
      return (fs < 0 || s === fs) && (fm < 0 || m === fm) && (fc < 0 || (fc === data.causes.length ? bits === 0 : bits & (1 << fc))) &&
        (!text || lower[scale.text[row]].includes(text));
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
