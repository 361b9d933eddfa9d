"""The bench page in a real headless Chromium against `kelvara-cli serve` and the simulated board:
live readouts that agree with the JSON API, a sweep started over SCPI shown to its results row,
and a screenshot of it for the README."""

import base64
import json
import os
import time

import pytest

import chromium
from conftest import BUILD

pytestmark = pytest.mark.skipif(chromium.program() is None, reason="chromium is not installed (scripts/setup)")

# Resolves once every readout shows a number (efficiency is "-" while no current flows), the link badge says the board is there, the trend
# holds `lines` lines and the results table `rows` rows; rejects after `limit` ms (a bound on
# failure, not a timing anything depends on).
WAIT_FOR = """
new Promise((resolve, reject) => {
  const ready = () => [...document.querySelectorAll('.readout:not([data-key=EfficiencyGen]) output')].every(o => /^-?\\d/.test(o.textContent))
      && document.getElementById('link-state').textContent === 'board connected'
      && (trend.THot ? trend.THot.t.length : 0) >= %(lines)d
      && document.getElementById('results-table').tBodies[0].rows.length >= %(rows)d
      && document.getElementById('sweep-state').textContent.startsWith('%(sweep)s');
  if (ready()) return resolve(true);
  const observer = new MutationObserver(() => { if (ready()) { observer.disconnect(); resolve(true); } });
  observer.observe(document.body, {subtree: true, childList: true, characterData: true});
  setTimeout(() => { observer.disconnect(); reject(new Error('not shown: ' + document.body.innerText.slice(0, 600))); }, %(limit)d);
})
"""

# Resolves with the THot readout's first two different texts: the page follows the bench.
THOT_CHANGES = """
new Promise((resolve, reject) => {
  const out = document.querySelector('.readout[data-key="THot"] output');
  const first = out.textContent;
  const observer = new MutationObserver(() => {
    if (out.textContent !== first) { observer.disconnect(); resolve([first, out.textContent]); }
  });
  observer.observe(out, {subtree: true, childList: true, characterData: true});
  setTimeout(() => { observer.disconnect(); reject(new Error('THot stayed ' + first)); }, %(limit)d);
})
"""

READOUTS = """Object.fromEntries([...document.querySelectorAll('.readout')]
    .map(r => [r.dataset.key, r.querySelector('output').textContent]))"""


def expected_readouts(s):
    """What the page must show for the snapshot `s` (the API's JSON), by the page's decimals."""
    dt = s["THot"] - s["TCold"]
    eff = None if abs(s["IGen"]) < 0.001 else s["EfficiencyGen"]
    return {"THot": f"{s['THot']:.2f}", "TCold": f"{s['TCold']:.2f}", "dT": f"{dt:.2f}", "QHot": f"{s['QHot']:.3f}",
            "QCold": f"{s['QCold']:.3f}", "UGen": f"{s['UGen']:.4f}", "IGen": f"{s['IGen']:.4f}",
            "PowerGen": f"{s['PowerGen']:.4f}", "EfficiencyGen": "-" if eff is None else f"{eff:.1f}"}


@pytest.fixture
def browser(tmp_path):
    b = chromium.Browser(str(tmp_path / "browser"))
    yield b
    b.close()


def test_the_page_shows_the_live_bench_and_a_sweep_to_its_results(own_bench, browser):
    bench = own_bench()
    page = browser.open(f"http://127.0.0.1:{bench.http_port}/")
    browser.evaluate(page, WAIT_FOR % {"lines": 3, "rows": 0, "sweep": "IDLE", "limit": 20000}, 30)
    first, then = browser.evaluate(page, THOT_CHANGES % {"limit": 15000}, 25)
    assert first != then

    # The readouts are the API's snapshot. A line may land between the two reads, so they are
    # read again until they meet; a wrong column or scale never meets.
    deadline = time.monotonic() + 15
    while True:
        snapshot = bench.get_json("/api/v1/snapshot")
        shown = browser.evaluate(page, READOUTS)
        if shown == expected_readouts(snapshot) or time.monotonic() > deadline:
            break
    assert snapshot["connected"] is True
    assert shown == expected_readouts(snapshot)

    with bench.client() as c:
        c.write("SOUR:TEMP HOT,70")
        c.write("OUTP:REG HOT,ON")
        c.write("SWE:STAR 4,1")
        assert c.errors() == []
    browser.evaluate(page, WAIT_FOR % {"lines": 10, "rows": 1, "sweep": "DONE", "limit": 60000}, 70)
    table = browser.evaluate(page, """(() => { const t = document.getElementById('results-table');
        return {header: [...t.tHead.rows[0].cells].map(c => c.textContent),
                row: [...t.tBodies[0].rows[0].cells].map(c => c.textContent)}; })()""")
    results = bench.get_json("/api/v1/results")
    assert len(results) == 1
    with bench.client() as c:
        file_header = c.query("SWE:RES:HEAD?").split(",")
    # The table's columns stand as results.csv has them, not sorted by name.
    assert table["header"] == file_header
    assert list(results[0]) == file_header
    assert "Rint_ohm" in table["header"]
    rint = table["row"][table["header"].index("Rint_ohm")]
    assert float(rint) == pytest.approx(results[0]["Rint_ohm"], rel=1e-5)

    png = base64.b64decode(browser.call("Page.captureScreenshot", {"format": "png"}, page)["data"])
    assert png.startswith(b"\x89PNG")
    (BUILD / "web-page.png").write_bytes(png)
