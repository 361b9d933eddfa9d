"use strict";
// The bench page: readouts and states from the pushed events, trends of the last ten minutes
// (fetched once, then grown from the events), and the results table when a run adds a row.
const SPAN = 600;
const trend = {};  // channel -> {t: [...], v: [...]}, t in this browser's seconds
let lastResults = -1;

function seconds() { return Date.now() / 1000; }

function channelValues(s) {
  const eff = (v, i) => (v === null || i === null || Math.abs(i) < 0.001) ? null : v;
  return {
    THot: s.THot, TCold: s.TCold, TSetPointHot: s.TSetPointHot, TSetPointCold: s.TSetPointCold,
    dT: s.THot === null || s.TCold === null ? null : s.THot - s.TCold,
    QHot: s.QHot, QCold: s.QCold, UGen: s.UGen, IGen: s.IGen, PowerGen: s.PowerGen, PowerLoad: s.PowerLoad,
    EfficiencyGen: eff(s.EfficiencyGen, s.IGen), EfficiencyLoad: eff(s.EfficiencyLoad, s.ILoad),
  };
}

function addTrend(t, values) {
  for (const [name, v] of Object.entries(values)) {
    const c = trend[name] || (trend[name] = {t: [], v: []});
    c.t.push(t); c.v.push(v);
    let drop = 0;
    while (drop < c.t.length && c.t[drop] < t - SPAN) drop++;
    if (drop > 0) { c.t.splice(0, drop); c.v.splice(0, drop); }
  }
}

const DECIMALS = {THot: 2, TCold: 2, dT: 2, QHot: 3, QCold: 3, UGen: 4, IGen: 4, PowerGen: 4, EfficiencyGen: 1};

function showSnapshot(s) {
  const values = channelValues(s);
  for (const el of document.querySelectorAll(".readout")) {
    const key = el.dataset.key;
    const v = values[key];
    el.querySelector("output").textContent = v === null || v === undefined ? "-" : v.toFixed(DECIMALS[key]);
  }
  if (s.connected) addTrend(seconds(), values);
  setLink(s.connected);
}

function setBadge(id, text, cls) {
  const el = document.getElementById(id);
  el.textContent = text;
  el.className = "badge" + (cls ? " " + cls : "");
}

function setLink(connected) { setBadge("link-state", connected ? "board connected" : "no board", connected ? "on" : "off"); }

function showStatus(st) {
  document.getElementById("bench-name").textContent = st.name + (st.serial && st.serial !== st.name ? " (" + st.serial + ")" : "");
  setLink(st.connected);
  setBadge("mode", "mode " + (st.mode || "-"));
  setBadge("recording", st.recording.active ? "recording " + st.recording.rows + " rows" : "not recording", st.recording.active ? "rec" : "");
  document.getElementById("recording").title = st.recording.file || "";
  setBadge("clients", st.clients + (st.clients === 1 ? " client" : " clients"));
  const sw = st.sweep;
  document.getElementById("sweep-state").textContent = sw.state + (sw.state === "RUNNING" ? " point " + sw.point + " of " + sw.of : "") + (sw.reason ? ": " + sw.reason : "");
  const sb = document.getElementById("sweep-bar");
  sb.max = sw.of || 1; sb.value = sw.state === "RUNNING" ? sw.point : sw.state === "DONE" ? sb.max : 0;
  const cp = st.campaign;
  document.getElementById("campaign-state").textContent = cp.state + (cp.state === "RUNNING" ? " step " + cp.step + " of " + cp.of : "") + (cp.reason ? ": " + cp.reason : "");
  const cb = document.getElementById("campaign-bar");
  cb.max = cp.of || 1; cb.value = cp.state === "RUNNING" ? cp.step - 1 : cp.state === "DONE" ? cb.max : 0;
  document.getElementById("campaign-text").textContent = cp.progress || "";
  if (st.results !== lastResults) { lastResults = st.results; loadResults(); }
}

function cell(row, tag, text) { const c = document.createElement(tag); c.textContent = text; row.appendChild(c); }

async function loadResults() {
  const rows = await (await fetch("/api/v1/results")).json();
  const table = document.getElementById("results-table");
  table.tHead.replaceChildren(); table.tBodies[0].replaceChildren();
  document.getElementById("results-empty").hidden = rows.length > 0;
  if (rows.length === 0) return;
  const head = table.tHead.insertRow();
  const keys = Object.keys(rows[0]);
  for (const k of keys) cell(head, "th", k);
  for (const r of rows) {
    const tr = table.tBodies[0].insertRow();
    for (const k of keys) cell(tr, "td", r[k] === null ? "" : typeof r[k] === "number" ? +r[k].toPrecision(6) : r[k]);
  }
}

async function loadTrend() {
  const data = await (await fetch("/api/v1/trend?seconds=" + SPAN)).json();
  const now = seconds();
  for (const [name, c] of Object.entries(data.channels)) {
    const mid = c.low.map((lo, i) => lo === null || c.high[i] === null ? null : (lo + c.high[i]) / 2);
    const old = trend[name] || {t: [], v: []};
    trend[name] = {t: data.time.map(t => now + t).concat(old.t), v: mid.concat(old.v)};
  }
}

function draw() {
  const now = seconds();
  for (const canvas of document.querySelectorAll("#trends canvas")) {
    const series = canvas.dataset.channels.split(",").map(n => ({name: n, t: (trend[n] || {t: []}).t, v: (trend[n] || {v: []}).v}));
    drawPlot(canvas, series, now, SPAN, canvas.dataset.unit);
  }
}

function connect() {
  const events = new EventSource("/api/v1/events");
  events.addEventListener("snapshot", e => showSnapshot(JSON.parse(e.data)));
  events.addEventListener("status", e => showStatus(JSON.parse(e.data)));
  events.onerror = () => setBadge("link-state", "page disconnected, retrying", "off");
}

loadTrend().finally(() => { connect(); setInterval(draw, 1000); draw(); });
