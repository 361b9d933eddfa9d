"""The soak's row check: a row the console dropped is told from one the cable took or one sent
while no recording ran."""

import importlib.util
import pathlib

import pytest

_path = pathlib.Path(__file__).resolve().parents[2] / "bench" / "soak" / "row_check.py"
_spec = importlib.util.spec_from_file_location("row_check", _path)
row_check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(row_check)


@pytest.mark.parametrize("segments, recorded, expected", [
    # all recorded
    ([[10, 20, 30]], [10, 20, 30], {}),
    # sent before the recording began and after it ended
    ([[5, 10, 20, 30, 40]], [10, 20, 30], {"before": 1, "after": 1}),
    # the tail before an unplug went with the cable; the gap before it is a real loss
    ([[10, 20, 30, 40], [50, 60]], [10, 30, 50, 60], {"lost": 1, "cut": 1}),
    # a gap at the end of the last stretch is "after", not cut: no unplug followed it
    ([[10, 20], [30, 40]], [10, 30], {"cut": 1, "after": 1}),
    # doubled and never-sent rows
    ([[10, 20, 30]], [10, 20, 20, 30, 25], {"doubled": 1, "unsent": 1}),
    # nothing recorded: everything counts as before
    ([[10, 20]], [], {"before": 2}),
])
def test_row_check_counts(segments, recorded, expected):
    r = row_check.check(segments, recorded)
    for key in ("before", "after", "cut", "lost", "doubled", "unsent"):
        assert r[key] == expected.get(key, 0), key


def test_row_check_reads_files_and_names_a_bad_line(tmp_path):
    sent = tmp_path / "sent.txt"
    sent.write_text("10\n20\nunplug\n30\n")
    rec = tmp_path / "a.ztxt"
    rec.write_text("SysTime\tTime\tTHot\n00:00:00.010\t10\t1\n00:00:00.030\t30\t1\n")
    assert row_check.main(["row_check", str(sent), str(rec)]) == 0
    sent.write_text("10\nx2\n")
    with pytest.raises(ValueError, match="sent.txt:2"):
        row_check.read_sent(str(sent))
    assert row_check.main(["row_check", str(sent), str(rec)]) == 2
