"use strict";
// A small time plot on a canvas: several series over the last `span` seconds, the y axis fitted
// to the data with ticks at round values, and a legend.
const PLOT_COLORS = ["#f0883e", "#58a6ff", "#f0b429", "#a5d6ff", "#3fb950", "#d2a8ff"];

function niceStep(range, ticks) {
  const raw = range / ticks;
  const mag = Math.pow(10, Math.floor(Math.log10(raw)));
  const n = raw / mag;
  return (n < 1.5 ? 1 : n < 3 ? 2 : n < 7 ? 5 : 10) * mag;
}

function drawPlot(canvas, series, now, span, unit) {
  const dpr = window.devicePixelRatio || 1;
  const w = canvas.clientWidth, h = canvas.clientHeight;
  if (canvas.width !== Math.round(w * dpr) || canvas.height !== Math.round(h * dpr)) {
    canvas.width = Math.round(w * dpr);
    canvas.height = Math.round(h * dpr);
  }
  const g = canvas.getContext("2d");
  g.setTransform(dpr, 0, 0, dpr, 0, 0);
  g.clearRect(0, 0, w, h);
  const left = 56, right = 10, top = 18, bottom = 20;
  const pw = w - left - right, ph = h - top - bottom;

  let lo = Infinity, hi = -Infinity;
  for (const s of series)
    for (let i = 0; i < s.t.length; i++) {
      if (s.t[i] < now - span) continue;
      const v = s.v[i];
      if (v === null || !isFinite(v)) continue;
      lo = Math.min(lo, v); hi = Math.max(hi, v);
    }
  if (!isFinite(lo)) { lo = 0; hi = 1; }
  if (hi - lo < 1e-6) { lo -= 0.5; hi += 0.5; }
  const step = niceStep(hi - lo, 4);
  lo = Math.floor(lo / step) * step; hi = Math.ceil(hi / step) * step;
  const x = t => left + (t - (now - span)) / span * pw;
  const y = v => top + (hi - v) / (hi - lo) * ph;

  g.font = "11px DejaVu Sans, sans-serif";
  g.strokeStyle = "#2d353d"; g.fillStyle = "#8b959e"; g.lineWidth = 1;
  g.textAlign = "right"; g.textBaseline = "middle";
  const decimals = Math.max(0, -Math.floor(Math.log10(step)));
  for (let v = lo; v <= hi + step / 2; v += step) {
    g.beginPath(); g.moveTo(left, Math.round(y(v)) + 0.5); g.lineTo(left + pw, Math.round(y(v)) + 0.5); g.stroke();
    g.fillText(v.toFixed(decimals), left - 4, y(v));
  }
  g.textAlign = "center"; g.textBaseline = "top";
  for (let m = 0; m <= span / 60; m += 2) g.fillText(m === 0 ? "now" : "-" + m + " min", x(now - m * 60), top + ph + 4);
  g.textAlign = "left"; g.fillText(unit, 2, 2);

  let lx = left + 8;
  series.forEach((s, k) => {
    g.strokeStyle = PLOT_COLORS[k % PLOT_COLORS.length];
    g.lineWidth = 1.5;
    g.beginPath();
    let pen = false;
    for (let i = 0; i < s.t.length; i++) {
      const v = s.v[i];
      if (v === null || !isFinite(v) || s.t[i] < now - span) { pen = false; continue; }
      if (pen) g.lineTo(x(s.t[i]), y(v)); else g.moveTo(x(s.t[i]), y(v));
      pen = true;
    }
    g.stroke();
    g.fillStyle = g.strokeStyle;
    g.fillRect(lx, 6, 10, 3);
    g.fillStyle = "#e6e9ec";
    g.fillText(s.name, lx + 14, 2);
    lx += 24 + g.measureText(s.name).width;
  });
}
