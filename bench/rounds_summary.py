#!/usr/bin/env python3
"""The table of bench/rounds.sh: reads the raw outputs of its rounds and prints
one Markdown table (figure | before | after | floor | ratio), medians over the
rounds with their range; also the time a run of rounds is expected to take.

  rounds_summary.py table OUTDIR      print the table (and write OUTDIR/table.md)
  rounds_summary.py estimate OUTDIR   seconds a round and the whole run will take

OUTDIR holds what rounds.sh writes: config.tsv (key, value), plan.tsv (the
processes of one round) and runs.tsv (one line per process run: round, job,
side, exit code, seconds, JSON file, log file).
"""

import json
import math
import os
import re
import statistics
import sys

UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}

# Rough seconds one process takes, from the figures of the large roads on the
# development machine: (fixed, per 1,000 invoices or documents).
EXPECTED = {
    "salesread": (2.0, 0.72),   # the read, its floors (one of them a second read that records the
                                # statements it sends, then their replay), the store's checksum
    "latency": (0.0, 0.40),     # the read with a simulated round trip per statement, fetching by
                                # batches (at 1.3 statements a document it takes 1.2 s per 1,000)
    "twocore": (2.0, 0.45),     # the read and its plain-SELECT floors held to two cores, the
                                # store's checksum
    "window": (3.0, 0.60),      # the read with and without window (and the quarter's database moved)
    "taxora": (3.0, 0.10),      # the store filled, the export and the walk (2 s each at least)
    "extf": (5.0, 0.06),        # the store filled, the export and the walk (and at 100k the scan)
    "oss": (2.0, 0.42),         # the demo ERP built (never cached), the quarter
}


# --- reading -----------------------------------------------------------------


def read_tsv(path):
    rows = []
    if not os.path.exists(path):
        return rows
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    if not lines:
        return rows
    header = lines[0].split("\t")
    for line in lines[1:]:
        if line.strip():
            rows.append(dict(zip(header, line.split("\t"))))
    return rows


def read_config(outdir):
    return {r["key"]: r["value"] for r in read_tsv(os.path.join(outdir, "config.tsv"))}


def load_json(path):
    """The benchmark entries of a JSON output, also of one cut short by a crash."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return None
    if not text.strip():
        return None
    for tail in ("", "\n]\n}", "\n}\n]\n}"):
        try:
            return json.loads(text + tail).get("benchmarks", [])
        except ValueError:
            pass
    # Cut inside an entry: keep the entries that are whole.
    cut = text.rfind("\n    },")
    if cut > 0:
        try:
            return json.loads(text[: cut + 6] + "\n]\n}").get("benchmarks", [])
        except ValueError:
            pass
    return None


# bench_salesread's closing table: a line per size (invoices, documents, the read's seconds
# (its processor seconds), the same of the floors ODBC, QODBC and stmts, ..., the store
# checksum and its verdict) and a line for the read with latency. Processor seconds are the
# whole process's (every thread) over the case's work; a floor that did not run shows 0.
REPORT_LINE = re.compile(r"^\s*(\d+)\s+\d+" + r"\s+([\d.]+) \(\s*([\d.]+)\)" * 4
                         + r".*\s[0-9a-f]{16} (as recorded|DIFFERS|not recorded)\s*$")
CHECKSUM_LINE = re.compile(r"^\s*(\d+)\s+\d+\s+([\d.]+) \(\s*[\d.]+\).*\s[0-9a-f]{16} (as recorded|DIFFERS|not recorded)\s*$")
# The cases behind the columns of a line of REPORT_LINE, in their order.
REPORT_CASES = ("read", "odbc", "qodbc", "stmts")
CASE_PREFIX = {"read": "BM_SalesRead/", "odbc": "BM_ODBCSelect/", "qodbc": "BM_PlainSelect/",
               "stmts": "BM_ReadStatements/"}
LATENCY_LINE = re.compile(r"^latency .*?(\d+) invoices: read ([\d.]+) s.*store checksum [0-9a-f]+ (as recorded|DIFFERS|not recorded)")


def salesread_report(log):
    """{(kind, size): (read seconds, verdict)} of the closing table, kind "read" or "latency";
    and {("cpu", size): {case: processor seconds}} of the cases in REPORT_CASES."""
    found = {}
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = LATENCY_LINE.match(line)
                if m:
                    found[("latency", int(m.group(1)))] = (float(m.group(2)), m.group(3))
                    continue
                m = REPORT_LINE.match(line)
                if m:
                    size = int(m.group(1))
                    found[("read", size)] = (float(m.group(2)), m.group(10))
                    found[("cpu", size)] = {case: float(m.group(3 + 2 * i)) for i, case in enumerate(REPORT_CASES)}
                    continue
                m = CHECKSUM_LINE.match(line)
                if m:
                    found[("read", int(m.group(1)))] = (float(m.group(2)), m.group(3))
    except OSError:
        pass
    return found


class Run:
    """One process: its benchmark entries by name, and how it ended."""

    FAILED = "failed"
    MISSING = "-"

    def __init__(self, row):
        self.rc = row.get("rc", "")
        self.entries = []
        self.broken = False
        if self.rc not in ("missing", "skipped"):
            entries = load_json(row.get("json", ""))
            if entries is None:
                self.broken = True
                entries = []
            self.entries = [e for e in entries if e.get("run_type", "iteration") == "iteration"]
        self.log = row.get("log", "")
        self._report = None

    def report(self):
        if self._report is None:
            self._report = salesread_report(self.log)
        return self._report

    def ended_well(self):
        # A salesread run ends with 1 when a store checksum differs; its figures stand.
        return self.rc in ("0", "1") and not self.broken

    def entry(self, prefix):
        for e in self.entries:
            if e.get("name", "").startswith(prefix):
                return e
        return None

    def value(self, prefix, field):
        """A figure, or FAILED / MISSING. field "seconds" is the entry's real time."""
        if self.rc in ("missing", "skipped"):
            return self.MISSING
        e = self.entry(prefix)
        if e is None:
            # Not run: not there in this binary, unless the process failed before it.
            return self.MISSING if self.ended_well() or (self.rc == "0" and self.broken) else self.FAILED
        if e.get("error_occurred") or e.get("skipped"):
            return self.FAILED
        if field == "seconds":
            t = e.get("real_time")
            if t is None:
                return self.FAILED
            return float(t) * UNIT_SECONDS.get(e.get("time_unit", "ns"), 1e-9)
        if field not in e:
            return self.MISSING
        return float(e[field])

    @staticmethod
    def read_prefix(kind, size):
        return ("BM_SalesRead/" if kind == "read" else "BM_SalesReadLatency/") + f"{size}/"

    def read_seconds(self, kind, size):
        """The sales read's seconds as the bench times it (the read alone, without connecting
        the reader before it and freeing it after); the case's real time where the bench's
        closing table has no such line."""
        seconds = self.value(self.read_prefix(kind, size), "seconds")
        if not is_number(seconds):
            return seconds
        found = self.report().get((kind, size))
        return found[0] if found and found[0] > 0 else seconds

    def cpu_seconds(self, case, size):
        """The processor seconds of a case of the sales read's process (case of REPORT_CASES) as
        the bench's closing table gives them; FAILED where the case failed, MISSING where it did
        not run or the table has no such column."""
        seconds = self.value(CASE_PREFIX[case] + f"{size}/", "seconds")
        if not is_number(seconds):
            return seconds
        cpu = self.report().get(("cpu", size), {}).get(case, 0.0)
        return cpu if cpu > 0 else self.MISSING

    def verdict(self, kind, size):
        """The store checksum's verdict after the read (kind "read" or "latency") of that size."""
        if self.rc in ("missing", "skipped"):
            return self.MISSING
        # The checksum of a read that failed says nothing about the read.
        if self.value(self.read_prefix(kind, size), "seconds") == self.FAILED:
            return self.FAILED
        found = self.report().get((kind, size))
        if found:
            return found[1]
        # A closing table of another shape: the bench still says when a checksum differs.
        if self.rc == "1" and self.log_says("differs"):
            return "DIFFERS"
        return self.FAILED if not self.ended_well() else self.MISSING

    def log_says(self, word):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return word in f.read().lower()
        except OSError:
            return False


# --- cells -------------------------------------------------------------------


def is_number(v):
    return isinstance(v, float) and not math.isnan(v)


def fmt_seconds(v):
    return f"{v:.2f}" if v < 100 else f"{v:.1f}"


def fmt_mb(v):
    return f"{v:.0f}" if abs(v) >= 100 else f"{v:.1f}"


def fmt_rate(v):
    return f"{v / 1000:.1f}k"


def fmt_ratio(v):
    return f"{v:.2f}"


def fmt_count(v):
    return f"{v:,.0f}"


def fmt_kb(v):
    return f"{v:.2f}"


def cell(values, fmt):
    """min / median / max of the numbers; "failed" or "-" where there are none."""
    numbers = [v for v in values if is_number(v)]
    failed = sum(1 for v in values if v == Run.FAILED)
    if not numbers:
        return "failed" if failed else "-"
    lo, med, hi = min(numbers), statistics.median(numbers), max(numbers)
    if len(numbers) == 1:
        text = fmt(med)
    elif fmt(lo) == fmt(hi):
        text = fmt(med) + " (every round)" if len(numbers) == len(values) else fmt(med) + f" ({len(numbers)} rounds)"
    else:
        text = f"{fmt(lo)} / {fmt(med)} / {fmt(hi)}"
    if failed:
        text += f" ({failed} failed)"
    return text


def ratios(values, floors):
    """A ratio per round: value and floor from the same process."""
    out = []
    for v, f in zip(values, floors):
        if is_number(v) and is_number(f) and f > 0:
            out.append(v / f)
        elif v == Run.FAILED or f == Run.FAILED:
            out.append(Run.FAILED)
        else:
            out.append(Run.MISSING)
    return out


def verdict_cell(verdicts):
    known = [v for v in verdicts if v not in (Run.MISSING, Run.FAILED)]
    failed = sum(1 for v in verdicts if v == Run.FAILED)
    if not known:
        return "failed" if failed else "-"
    parts = []
    for name in ("as recorded", "DIFFERS", "not recorded"):
        n = known.count(name)
        if n:
            parts.append(f"{name} {n}/{len(verdicts)}")
    if failed:
        parts.append(f"failed {failed}/{len(verdicts)}")
    return ", ".join(parts)


def thousands(n):
    return f"{int(n):,}"


# --- the table ---------------------------------------------------------------


class Table:
    def __init__(self, outdir):
        self.outdir = outdir
        self.config = read_config(outdir)
        self.rounds = sorted({int(r["round"]) for r in read_tsv(os.path.join(outdir, "runs.tsv"))})
        # runs[(job, side)][round] = Run
        self.runs = {}
        for row in read_tsv(os.path.join(outdir, "runs.tsv")):
            self.runs.setdefault((row["job"], row["side"]), {})[int(row["round"])] = Run(row)
        self.rows = []

    def series(self, job, side, fn):
        """fn(Run) for every round; MISSING where the job did not run in that round."""
        runs = self.runs.get((job, side), {})
        return [fn(runs[r]) if r in runs else Run.MISSING for r in self.rounds]

    def has(self, job):
        return (job, "before") in self.runs or (job, "after") in self.runs

    def add(self, figure, before, after, floor=None, ratio=None, before_ratio=None, fmt=fmt_seconds):
        self.rows.append(
            [
                figure,
                cell(before, fmt) if before is not None else "-",
                cell(after, fmt) if after is not None else "-",
                cell(floor, fmt) if floor is not None else "-",
                cell(ratio, fmt_ratio) if ratio is not None else "-",
                cell(before_ratio, fmt_ratio) if before_ratio is not None else "-",
            ]
        )

    def add_text(self, figure, before, after):
        self.rows.append([figure, before, after, "-", "-", "-"])

    def documents(self, job, prefix):
        for side in ("after", "before"):
            docs = [v for v in self.series(job, side, lambda r: r.value(prefix, "documents")) if is_number(v) and v > 0]
            if docs:
                return statistics.median(docs)
        return None

    # The sales read of each size: read, floors, memory, statements, checksums.
    def salesread(self, size):
        job = f"salesread.{size}"
        read, odbc, qodbc = f"BM_SalesRead/{size}/", f"BM_ODBCSelect/{size}/", f"BM_PlainSelect/{size}/"
        stmts = f"BM_ReadStatements/{size}/"
        val = lambda side, prefix, field="seconds": self.series(job, side, lambda r: r.value(prefix, field))
        docs = self.documents(job, read)
        name = f"sales read {thousands(size)} invoices" + (f" ({thousands(docs)} documents)" if docs else "")
        seconds = lambda side: self.series(job, side, lambda r: r.read_seconds("read", size))
        b_read, a_read = seconds("before"), seconds("after")
        self.add(f"{name}, s; floor: the plain SELECTs through the read's ODBC layer", b_read, a_read,
                 val("after", odbc), ratios(a_read, val("after", odbc)), ratios(b_read, val("before", odbc)))
        self.add(f"{name}, s; floor: the plain SELECTs through QODBC", b_read, a_read,
                 val("after", qodbc), ratios(a_read, val("after", qodbc)), ratios(b_read, val("before", qodbc)))
        self.add(f"{name}, s; floor: the read's own statements through the read's own ODBC layer", b_read, a_read,
                 val("after", stmts), ratios(a_read, val("after", stmts)), ratios(b_read, val("before", stmts)))
        # The same in processor seconds of the whole process (every thread), each over its case.
        cpu = lambda side, case: self.series(job, side, lambda r: r.cpu_seconds(case, size))
        b_cpu, a_cpu = cpu("before", "read"), cpu("after", "read")
        for case, floor in (("stmts", "the read's own statements through the read's own ODBC layer (\"stmts\")"),
                            ("odbc", "the plain SELECTs through the read's ODBC layer"),
                            ("qodbc", "the plain SELECTs through QODBC")):
            self.add(f"{name}, processor s; floor: {floor}, processor s", b_cpu, a_cpu, cpu("after", case),
                     ratios(a_cpu, cpu("after", case)), ratios(b_cpu, cpu("before", case)))
        self.add(f"{name}, peak MB", val("before", read, "peak_MB"), val("after", read, "peak_MB"), fmt=fmt_mb)
        self.add(f"{name}, `statements`", val("before", read, "statements"), val("after", read, "statements"),
                 fmt=fmt_count)
        self.add_text(f"{name}, store checksum",
                      verdict_cell(self.series(job, "before", lambda r: r.verdict("read", size))),
                      verdict_cell(self.series(job, "after", lambda r: r.verdict("read", size))))

    # The sales read held to two cores (taskset): the read's real time against the plain
    # SELECTs' of the same two-core process.
    def twocore(self, size):
        job = f"twocore.{size}"
        cpus = self.config.get("two_core_cpus", "0,1")
        val = lambda side, p: self.series(job, side, lambda r: r.value(p, "seconds"))
        odbc, qodbc = f"BM_ODBCSelect/{size}/", f"BM_PlainSelect/{size}/"
        seconds = lambda side: self.series(job, side, lambda r: r.read_seconds("read", size))
        b, a = seconds("before"), seconds("after")
        name = f"sales read {thousands(size)} invoices on two cores (taskset -c {cpus})"
        self.add(f"{name}, s; floor: the plain SELECTs through the read's ODBC layer, on the same two cores", b, a,
                 val("after", odbc), ratios(a, val("after", odbc)), ratios(b, val("before", odbc)))
        self.add(f"{name}, s; floor: the plain SELECTs through QODBC, on the same two cores", b, a,
                 val("after", qodbc), ratios(a, val("after", qodbc)), ratios(b, val("before", qodbc)))
        self.add_text(f"{name}, store checksum",
                      verdict_cell(self.series(job, "before", lambda r: r.verdict("read", size))),
                      verdict_cell(self.series(job, "after", lambda r: r.verdict("read", size))))

    def latency(self, size):
        job = f"salesread.{size}"
        prefix = f"BM_SalesReadLatency/{size}/"
        val = lambda side, p, field="seconds": self.series(job, side, lambda r: r.value(p, field))
        us = self.config.get("latency_us", "500")
        seconds = lambda side, kind: self.series(job, side, lambda r: r.read_seconds(kind, size))
        b, a = seconds("before", "latency"), seconds("after", "latency")
        b_plain, a_plain = seconds("before", "read"), seconds("after", "read")
        self.add(f"sales read {thousands(size)} invoices with {int(us) / 1000:g} ms latency per statement "
                 "execution, s; floor: the same read without latency", b, a, a_plain, ratios(a, a_plain),
                 ratios(b, b_plain))
        self.add_text(f"sales read {thousands(size)} invoices with latency, store checksum",
                      verdict_cell(self.series(job, "before", lambda r: r.verdict("latency", size))),
                      verdict_cell(self.series(job, "after", lambda r: r.verdict("latency", size))))

    def window(self, size):
        job = f"window.{size}"
        val = lambda side, p: self.series(job, side, lambda r: r.value(p, "seconds"))
        w, alone = "BM_ReadYear/window/", "BM_ReadYear/no_window/"
        b, a = val("before", w), val("after", w)
        self.add(f"read of a year through the windows, {thousands(size)} invoices, s; floor: the same read "
                 "without window", b, a, val("after", alone), ratios(a, val("after", alone)),
                 ratios(b, val("before", alone)))

    def taxora(self, size):
        job = f"taxora.{size}"
        val = lambda side, p, f: self.series(job, side, lambda r: r.value(p, f))
        export, walk = f"BM_TaxoraExport/{size}/", f"BM_StoreWalk/{size}/"
        # Documents per second of real time: both read and write in threads of their own, so
        # the rate Google Benchmark gives from the calling thread's processor time would count
        # only part of the work (older binaries do not time these cases in real time).
        rate = lambda side, p: [size / s if is_number(s) and s > 0 else s for s in val(side, p, "seconds")]
        b, a = rate("before", export), rate("after", export)
        self.add(f"Taxora CSV, {thousands(size)} documents, documents/s (real time); floor: the store walk", b, a,
                 rate("after", walk), ratios(a, rate("after", walk)), ratios(b, rate("before", walk)), fmt=fmt_rate)
        mb = lambda side: [v / 1024 if is_number(v) else v for v in val(side, export, "extra_peak_kB")]
        self.add(f"Taxora CSV, {thousands(size)} documents, extra resident MB", mb("before"), mb("after"),
                 fmt=fmt_mb)

    def extf(self, size):
        job = f"extf.{size}"
        val = lambda side, p, f: self.series(job, side, lambda r: r.value(p, f))
        export, walk, scan = (f"BM_EXTFExport/{size}/12/0/", f"BM_StoreWalk/{size}/12/0/", f"BM_StoreScan/{size}/12/0/")
        rate = "items_per_second"
        b, a = val("before", export, rate), val("after", export, rate)
        name = f"EXTF, {thousands(size)} documents in 12 months"
        self.add(f"{name}, documents/s; floor: the store walk (the export's reading threads)", b, a,
                 val("after", walk, rate), ratios(a, val("after", walk, rate)), ratios(b, val("before", walk, rate)),
                 fmt=fmt_rate)
        if any(is_number(v) for side in ("before", "after") for v in val(side, scan, rate)):
            self.add(f"{name}, documents/s; floor: the plain scan (sqlite3, one thread)", b, a,
                     val("after", scan, rate), ratios(a, val("after", scan, rate)),
                     ratios(b, val("before", scan, rate)), fmt=fmt_rate)
        mb = lambda side: [v / 1024 if is_number(v) else v for v in val(side, export, "extra_peak_kB")]
        self.add(f"{name}, extra resident MB", mb("before"), mb("after"), fmt=fmt_mb)

    def oss(self, sizes):
        for size in sizes:
            job = f"oss.{size}"
            val = lambda side, f: self.series(job, side, lambda r: r.value("BM_OSSQuarter", f))
            docs = self.documents(job, "BM_OSSQuarter")
            name = f"OSS quarter, {thousands(size)} invoices" + (f" ({thousands(docs)} documents)" if docs else "")
            self.add(f"{name}, s", val("before", "seconds"), val("after", "seconds"))
            self.add(f"{name}, peak MB", val("before", "peak_MB"), val("after", "peak_MB"), fmt=fmt_mb)
        if len(sizes) < 2:
            return
        small, large = min(sizes), max(sizes)

        # Peak growth between the smallest and the largest quarter, per round (both from that round).
        def growth(side):
            out = []
            peaks = lambda s: self.series(f"oss.{s}", side, lambda r: r.value("BM_OSSQuarter", "peak_MB"))
            docs = lambda s: self.series(f"oss.{s}", side, lambda r: r.value("BM_OSSQuarter", "documents"))
            for ps, pl, ds, dl in zip(peaks(small), peaks(large), docs(small), docs(large)):
                if not (is_number(ps) and is_number(pl)):
                    out.append(Run.FAILED if Run.FAILED in (ps, pl) else Run.MISSING)
                    continue
                if is_number(ds) and is_number(dl) and dl > ds:
                    out.append((pl - ps) * 1024 / (dl - ds))
                else:
                    out.append((pl - ps) * 1024 / (large - small))
                    self.growth_per_invoice = True
            return out

        self.growth_per_invoice = False
        b, a = growth("before"), growth("after")
        unit = "invoice" if self.growth_per_invoice else "document"
        self.add(f"OSS quarter, peak growth in KB per {unit} from {thousands(small)} to {thousands(large)} invoices",
                 b, a, fmt=fmt_kb)

    def build(self):
        sizes = lambda kind: sorted({int(job.split(".")[1]) for job, _ in self.runs if job.startswith(kind + ".")})
        for size in sizes("salesread"):
            self.salesread(size)
        for size in sizes("twocore"):
            self.twocore(size)
        for size in sizes("salesread"):
            if any(r.entry(f"BM_SalesReadLatency/{size}/") for side in ("before", "after")
                   for r in self.runs.get((f"salesread.{size}", side), {}).values()):
                self.latency(size)
        for size in sizes("window"):
            self.window(size)
        for size in sizes("taxora"):
            self.taxora(size)
        for size in sizes("extf"):
            self.extf(size)
        if sizes("oss"):
            self.oss(sizes("oss"))

    def markdown(self):
        self.build()
        c = self.config
        head = [
            f"Rounds: {len(self.rounds)} of {c.get('rounds', '?')} "
            f"(started {c.get('started', '?')}, table of {c.get('now', '?')})",
            f"before: {c.get('before', '-')}",
            f"after: {c.get('after', '-')}",
            "",
            "| figure | before (min / median / max) | after (min / median / max) | floor (min / median / max) "
            "| ratio after/floor (min / median / max) | ratio before/floor (its own run) |",
            "|---|---|---|---|---|---|",
        ]
        body = ["| " + " | ".join(row) + " |" for row in self.rows]
        notes = [
            "",
            "Each round runs every figure's before binary, then its after binary, each in a process of its own. "
            "A cell gives min / median / max over the rounds (one value when only one round gave it). "
            "The floor is measured in the after binary's process, next to the figure; a ratio is taken per "
            "round from one process and its range given over the rounds (after/floor: the after figure over the "
            "floor of the same process; before/floor: the before figure over the floor that the before binary "
            "measured in its own process). For seconds lower is better (a ratio of 2 = twice the floor's time); "
            "for documents/s the ratio is the export's speed as a part of the floor's (1 = as fast as the floor). "
            "Seconds are the case's real time as Google Benchmark reports it; the sales read's are the read "
            "alone as bench_salesread times it (without connecting the reader before it). "
            "The sales read's processor seconds are the whole process's (every thread's) over the read alone, "
            "and the floors' over theirs, as bench_salesread's closing table gives them (to 0.01 s). "
            "The read \"on two cores\" runs in a process of its own held to those cores by taskset (the read "
            "and its plain-SELECT floors only, without latency), its floors measured in that same process. "
            "\"-\" = the binary has no such benchmark or counter (or it was not run); \"failed\" = the process "
            "or the benchmark failed (see the log in the raw folder).",
        ]
        if c.get("two_core_note"):
            notes.append("")
            notes.append(f"The sales read on two cores was {c['two_core_note']}.")
        return "\n".join(head + body + notes) + "\n"


# --- the expected time -------------------------------------------------------


def expected_seconds(outdir):
    """Seconds of one round by plan.tsv (kind, size, side, present, latency size)."""
    total = 0.0
    for row in read_tsv(os.path.join(outdir, "plan.tsv")):
        if row.get("present") != "1":
            continue
        kind, size = row["kind"], int(row["size"])
        fixed, per_k = EXPECTED.get(kind, (5.0, 0.3))
        total += fixed + per_k * size / 1000.0
        # Both sides run the read with latency (a before binary without that case: less).
        if kind == "salesread" and row.get("latency") == "1":
            total += EXPECTED["latency"][1] * size / 1000.0
        if kind == "extf" and size == 100000:
            total += 5  # the plain scan of the store
    return total


def main(argv):
    if len(argv) != 3 or argv[1] not in ("table", "estimate"):
        sys.stderr.write(__doc__)
        return 2
    outdir = argv[2]
    if argv[1] == "estimate":
        print(f"{expected_seconds(outdir):.0f}")
        return 0
    text = Table(outdir).markdown()
    with open(os.path.join(outdir, "table.md"), "w", encoding="utf-8") as f:
        f.write(text)
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
