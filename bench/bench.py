#!/usr/bin/env python3
"""Runs the benchmarks and prints each figure beside its baseline, the ratio and the target.

The program and the baseline window run under Xvfb in a private session bus (the end-to-end
harness's Display and Home), against bench/server.py on the program's compiled-in service origin.
Routines are measured directly by the C++ programs in bench/. See bench/README.md.
"""
import argparse
import hashlib
import json
import os
import queue
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from harness import Display, Home  # noqa: E402
from delay_relay import DelayRelay  # noqa: E402
from server import BenchServer, webp_body  # noqa: E402

MIB = 1024 * 1024
MANGA_PAGE_BYTES = 300 * 1024
# Cached downloads of measure 7 in each of its runs.
CACHED_PER_RUN = 3

MEASURES = ("startup", "bridge", "fetch", "dirsize", "manga")


def log(text):
    print(text, file=sys.stderr, flush=True)


def median(values):
    return statistics.median(values)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


# --- processes and their memory -------------------------------------------------------------

def parent_of(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def process_tree(root):
    """The process and all its descendants (the WebKit processes, their sandbox helpers)."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            parent = parent_of(int(entry))
            if parent is not None:
                children.setdefault(parent, []).append(int(entry))
    tree, pending = [], [root]
    while pending:
        pid = pending.pop()
        tree.append(pid)
        pending.extend(children.get(pid, []))
    return tree


def read_kb(path, field):
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as comm:
            return comm.read().strip()
    except OSError:
        return None


def tree_memory(root):
    """RSS, anonymous memory and PSS summed over the tree, in kB; anonymous memory by process; names."""
    totals = {"rss": 0, "anon": 0, "pss": 0}
    by_process = {}
    names = []
    for pid in process_tree(root):
        resident = read_kb("/proc/%d/status" % pid, "VmRSS")
        if resident is None:
            continue
        rollup = "/proc/%d/smaps_rollup" % pid
        anonymous = read_kb(rollup, "Anonymous")
        proportional = read_kb(rollup, "Pss")
        totals["rss"] += resident
        totals["anon"] += anonymous if anonymous is not None else resident
        totals["pss"] += proportional if proportional is not None else resident
        name = "ui" if pid == root else process_name(pid) or "?"
        by_process[name] = by_process.get(name, 0) + (anonymous if anonymous is not None else resident)
        names.append(process_name(pid) or "?")
    return totals, by_process, names


def quiet_machine(idle=0.9, window=0.2, limit=5.0):
    """Writes back what earlier steps wrote, then waits, at most `limit` seconds, until the
    processors were at least `idle` idle over `window` seconds: what a step started (drawing,
    writing back) ends before the next step is timed, and no step runs beside the flusher writing
    back another's files. Only the processors this benchmark may run on count: under `taskset -c
    0,1` on a larger machine, two busy processors among many idle ones are no quiet machine."""
    os.sync()
    allowed = {"cpu%d" % cpu for cpu in os.sched_getaffinity(0)}

    def busy_and_total():
        busy = total = 0
        with open("/proc/stat") as stat:
            for line in stat:
                name, *values = line.split()
                if name in allowed:
                    fields = [int(value) for value in values]
                    busy += sum(fields) - fields[3] - fields[4]  # idle and iowait are not busy
                    total += sum(fields)
        return busy, total
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        busy, total = busy_and_total()
        time.sleep(window)
        busy_after, total_after = busy_and_total()
        if total_after > total and (busy_after - busy) / (total_after - total) <= 1 - idle:
            return


def own_cpu():
    """CPU seconds so far of this process, whose threads include the HTTPS server's."""
    times = os.times()
    return times.user + times.system


def children_cpu():
    """CPU seconds so far of the processes this one started and waited for."""
    times = os.times()
    return times.children_user + times.children_system


def tree_cpu(root):
    """CPU seconds so far of each process in the tree, summed by name; the root is "ui"."""
    tick = os.sysconf("SC_CLK_TCK")
    cpu = {}
    for pid in process_tree(root):
        try:
            with open("/proc/%d/stat" % pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        name = "ui" if pid == root else process_name(pid) or "?"
        cpu[name] = cpu.get(name, 0) + (int(fields[11]) + int(fields[12])) / tick
    return cpu


class ProgramEnded(RuntimeError):
    pass


class Launched:
    """A window program started on the page; `loaded_s` is process start to the page's report."""

    def __init__(self, command, env, server):
        start = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            received, value = server.report(90)
            if not value.get("loaded"):
                raise RuntimeError("expected the page's load report, got %r" % value)
        except BaseException:
            self.quit()
            raise
        self.loaded_s = received - start
        self.loaded_cpu = tree_cpu(self.process.pid)
        self.session = value["session"]
        self.api = value["api"]
        self.relay = value.get("relay")

    @property
    def pid(self):
        return self.process.pid

    def quit(self):
        """Ends the program as a desktop session does; nothing happens when it has already ended."""
        tree = process_tree(self.pid) if self.process.poll() is None else [self.pid]
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        # The web and network processes end with their parent; wait so they cost the next run nothing.
        deadline = time.monotonic() + 10
        for pid in tree[1:]:
            while os.path.exists("/proc/%d" % pid) and parent_of(pid) is not None and time.monotonic() < deadline:
                time.sleep(0.05)


# --- the table ------------------------------------------------------------------------------

class Table:
    def __init__(self):
        self.rows = []
        self.notes = []

    def add(self, measure, figure, baseline, ratio, target, met=None):
        verdict = "" if met is None else ("met" if met else "MISSED")
        self.rows.append((measure, figure, baseline, "" if ratio is None else "%.2fx" % ratio, target, verdict))

    def note(self, text):
        self.notes.append(text)

    def print(self):
        header = ("measure", "figure", "baseline", "ratio", "target", "")
        widths = [max(len(str(row[i])) for row in self.rows + [header]) for i in range(len(header))]
        line = lambda row: "  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip()
        print(line(header))
        print(line(["-" * width for width in widths]))
        for row in self.rows:
            print(line(row))
        for text in self.notes:
            print("  * " + text)


def ms(seconds):
    return "%.0f ms" % (seconds * 1000)


def mb(kb):
    return "%.1f MB" % (kb / 1024)


# --- the measures ---------------------------------------------------------------------------

class Bench:
    def __init__(self, options):
        self.options = options
        self.build = os.path.abspath(options.build)
        self.ca_dir = os.path.abspath(options.ca_dir)
        self.origin = options.origin
        self.program = os.path.join(self.build, "quarn-desktop")
        self.baseline = os.path.join(self.build, "bench", "baseline_view")
        self.start_url = self.origin + "/desktop?desktop=1"
        self.server = self.serve(urllib.parse.urlsplit(self.origin).port)
        self.display = Display()
        self.displays = []  # more displays, each with its session bus, for programs running side by side
        self.homes = []
        self.launched = []
        self.table = Table()
        self.scratch = tempfile.mkdtemp(prefix="quarn-bench-")

    def serve(self, port):
        """The benchmark server on `port` of the origin's host (0: any free port)."""
        server = BenchServer(urllib.parse.urlsplit(self.origin).hostname, port, os.path.join(self.ca_dir, "server.pem"),
                             os.path.join(self.ca_dir, "server.key"))
        with open(os.path.join(HERE, "page.js")) as script:
            server.page_html = ("<!doctype html><meta charset=utf-8><title>bench</title><script>%s</script>"
                                % script.read()).encode()
        return server

    def close(self):
        for launched in self.launched:
            launched.quit()
        for home in self.homes:
            home.close()
        self.display.close()
        for display in self.displays:
            display.close()
        self.server.close()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def home(self):
        home = Home()
        self.homes.append(home)
        return home

    def launch(self, which, home, display=None, extra_env=None):
        """Starts "program", "baseline" (the bare echo handler) or "relay" (echo through an isolated world)."""
        command = [self.program] if which == "program" else [self.baseline, self.start_url,
                                                              os.path.join(self.ca_dir, "ca.pem")]
        if which == "relay":
            command.append("relay")
        # Now and then a window never loads its page (seen with the bare baseline window too on a busy
        # machine); that start is ended and made again rather than losing the whole run.
        for attempt in range(3):
            try:
                launched = Launched(command, dict(home.env(display or self.display), **(extra_env or {})), self.server)
                break
            except RuntimeError as failure:
                if attempt == 2:
                    raise
                log("%s: %s; starting it again" % (which, failure))
        self.launched.append(launched)
        expected = "object" if which == "program" else "undefined"
        if launched.api != expected:
            raise RuntimeError("%s: QuarnDesktop is %s on the page" % (which, launched.api))
        if (launched.relay == "function") != (which == "relay"):
            raise RuntimeError("%s: echoRelay is %s on the page" % (which, launched.relay))
        return launched

    def task(self, launched, name, **fields):
        return self.server.run_task(launched.session, dict(fields, name=name))

    # 1. Start-up to load-finished, and idle memory of the process tree.
    def startup(self, delay_label=""):
        runs, settle = self.options.startup_runs, self.options.settle
        programs = ("program", "baseline")
        homes = {which: self.home() for which in programs}
        loaded = {which: [] for which in programs}
        memory = {which: {"rss": [], "anon": [], "pss": []} for which in programs}
        cpu = {which: {} for which in programs}
        private = {which: {} for which in programs}
        names = {}
        for run in range(runs + 1):  # the first round fills the website data and caches, and is not counted
            for which in programs if run % 2 else reversed(programs):
                launched = self.launch(which, homes[which])
                time.sleep(settle)
                totals, by_process, names[which] = tree_memory(launched.pid)
                launched.quit()
                log("startup %d %s: %.3f s, %s" % (run, which, launched.loaded_s, totals))
                if run == 0:
                    continue
                loaded[which].append(launched.loaded_s)
                for key, value in totals.items():
                    memory[which][key].append(value)
                for name, kb in by_process.items():
                    private[which].setdefault(name, []).append(kb)
                for name, seconds in launched.loaded_cpu.items():
                    cpu[which].setdefault(name, []).append(seconds)
        ours, base = median(loaded["program"]), median(loaded["baseline"])
        self.table.add("1 start-up to page load report%s (median of %d)" % (delay_label, runs), ms(ours),
                       ms(base), ours / base, "<= 1.0x", ours / base <= 1.0)
        if delay_label:  # the run with a slower network gives its start-up row only
            return
        for key, label, target in (("rss", "RSS", "<= 1.15x"), ("anon", "anonymous memory", "<= 1.15x"),
                                   ("pss", "PSS (for reference)", "")):
            ours, base = median(memory["program"][key]), median(memory["baseline"][key])
            self.table.add("1 idle memory, %s of the process tree" % label, mb(ours), mb(base), ours / base, target,
                           ours / base <= 1.15 if target else None)
        self.table.note("start-up: process start to the page's POST on its load event, same page and TLS step "
                        "for both; memory %.0f s after that; trees: program %s, baseline %s"
                        % (settle, "+".join(sorted(names["program"])), "+".join(sorted(names["baseline"]))))
        breakdown = lambda which: ", ".join("%s %.0f ms" % (name, median(values) * 1000)
                                            for name, values in sorted(cpu[which].items()) if median(values) > 0)
        self.table.note("CPU used by the load report (medians): program %s; baseline %s"
                        % (breakdown("program"), breakdown("baseline")))
        by_name = lambda which: ", ".join("%s %s" % (name, mb(median(values)))
                                          for name, values in sorted(private[which].items()) if median(values) > 1024)
        self.table.note("anonymous memory by process (medians): program %s; baseline %s" % (by_name("program"),
                                                                                by_name("baseline")))
        self.table.note("PSS and private file pages move with whatever else on the machine maps the same "
                        "libraries (other WebKit programs), so RSS and anonymous memory are the figures compared")
        self.startup_delayed()

    # 1 again with 20 ms added to every round trip, where the network side's early start shows: the
    # server moves to another port, and the origin's port is taken by a relay that holds the bytes of
    # each direction 10 ms (delay_relay.py; the kernel here has no delaying queue to do it).
    def startup_delayed(self):
        port = urllib.parse.urlsplit(self.origin).port
        self.server.close()
        self.server = self.serve(0)
        relay = DelayRelay(port, self.server.server_address[1], 0.010)
        log("== startup with a 20 ms round trip")
        try:
            self.startup(" (20 ms round trip)")
        finally:
            relay.close()
            self.server.close()
            self.server = self.serve(port)

    # 2, 3, 4, 6. The bridge, cache hits, concurrent misses and memory under load, in one session each.
    def bridge(self):
        program_home = self.home()
        program = self.launch("program", program_home)
        baseline = self.launch("baseline", self.home())
        try:
            relay = None if self.options.no_relay else self.launch("relay", self.home())
        except RuntimeError as failure:
            relay = None
            self.table.note("the relay baseline window never loaded its page (%s): its row is missing" % failure)
        try:
            resolution = self.task(program, "resolution")
            if not resolution["isolated"]:
                raise RuntimeError("the page is not cross-origin isolated: performance.now() steps by %s ms"
                                   % resolution["step_ms"])
            self.table.note("round trips timed in the page with performance.now(), cross-origin isolated: steps "
                            "of %.3f ms; sequential calls run in blocks of %d, each side's blocks in turn, "
                            "so that the machine's changing load falls on all" % (resolution["step_ms"],
                                                                                   self.options.block))
            self.round_trips(program, baseline, relay)
            self.cache_hit(program, program_home)
            self.misses(program)
            self.memory_under_load(program)
        finally:
            program.quit()
            baseline.quit()
            if relay:
                relay.quit()

    def interleaved(self, runs, count):
        """Runs each (label, launched, command, args, check) in blocks, in turn, until `count` calls each;
        gives every label's pooled durations, and the median of its least disturbed block."""
        samples = {label: [] for label, *_ in runs}
        best = {label: float("inf") for label, *_ in runs}
        for label, launched, command, args, check in runs:  # warm-up
            self.task(launched, "sequential", command=command, args=args, count=100)
        for _ in range(max(1, count // self.options.block)):
            for label, launched, command, args, check in runs:
                result = self.task(launched, "sequential", command=command, args=args, count=self.options.block)
                if not check(result["first"]):
                    raise RuntimeError("%s answered %r" % (label, result["first"]))
                samples[label].extend(result["times"])
                best[label] = min(best[label], median(result["times"]))
                log("%s %s: median %.3f ms" % (label, command, median(result["times"])))
        return samples, best

    def round_trips(self, program, baseline, relay):
        count = self.options.calls
        runs = [
            ("program", program, "app_version", None, lambda value: isinstance(value, str) and value[:1].isdigit()),
            ("baseline", baseline, "app_version", None, lambda value: value == "app_version"),
        ]
        if relay:
            runs.append(("relay", relay, "app_version", None, lambda value: value == "app_version"))
        samples, best = self.interleaved(runs, count)
        ours, base = median(samples["program"]), median(samples["baseline"])
        self.table.add("2 app_version round trip, median (%d calls)" % len(samples["program"]), "%.3f ms" % ours,
                       "%.3f ms" % base, ours / base, "<= 1.3x", ours / base <= 1.3)
        ours99 = percentile(samples["program"], 0.99)
        if relay:
            floor, floor99 = median(samples["relay"]), percentile(samples["relay"], 0.99)
            self.table.add("2 the same, beside echo through an isolated-world relay: median (99th percentile)",
                           "%.3f ms (%.3f ms)" % (ours, ours99), "%.3f ms (%.3f ms) relay" % (floor, floor99),
                           ours / floor, "<= 1.15x", ours / floor <= 1.15)
        self.table.add("2 app_version round trip, least disturbed block's median", "%.3f ms" % best["program"],
                       "%.3f ms" % best["baseline"], best["program"] / best["baseline"], "")
        ours_mean, base_mean = statistics.fmean(samples["program"]), statistics.fmean(samples["baseline"])
        self.table.add("2 app_version round trip, mean (finer than the timer's step)", "%.3f ms" % ours_mean,
                       "%.3f ms" % base_mean, ours_mean / base_mean, "")
        base99 = percentile(samples["baseline"], 0.99)
        self.table.add("2 app_version round trip, 99th percentile", "%.3f ms" % ours99, "%.3f ms" % base99,
                       ours99 / base99, "")
        concurrent = {"program": [], "baseline": []}
        for _ in range(3):
            for which, launched in (("program", program), ("baseline", baseline)):
                result = self.task(launched, "concurrent", calls=[["app_version", None]] * 1000)
                if result["answered"] != 1000 or result["ok"] != 1000:
                    raise RuntimeError("%s: %d of 1000 answered, %d ok: %s" % (
                        which, result["answered"], result["ok"], result["failures"]))
                concurrent[which].append(result["ms"] / 1000)
        ours, base = median(concurrent["program"]), median(concurrent["baseline"])
        self.table.add("2 1000 concurrent app_version, all answered (median of 3)", ms(ours), ms(base), ours / base,
                       "all answered", True)

    def image_request(self, manga, bucket, photos, page):
        return {"request": {"mangaId": manga, "host": self.server.host, "bucket": bucket, "photosId": photos,
                            "page": page}}

    def cache_hit(self, program, home):
        bucket, photos = "s307200", "cached"
        key = "hit:%s:%s:%s" % (self.server.host, bucket, photos)
        folder = os.path.join(home.app_cache, "images", hashlib.sha256(key.encode()).hexdigest())
        os.makedirs(folder)
        cached = os.path.join(folder, "page-1.webp")
        with open(cached, "wb") as image:
            image.write(webp_body(307200))
        self.server.reset_counters()
        # get_cache_info also runs as a task of its own, and does next to nothing here (a cache of one
        # file): it shows what the task itself costs.
        samples, best = self.interleaved([
            ("app_version", program, "app_version", None, lambda value: isinstance(value, str)),
            ("download_page", program, "download_page", self.image_request("hit", bucket, photos, 1),
             lambda value: value == cached),
            ("get_cache_info", program, "get_cache_info", None, lambda value: isinstance(value, dict)),
        ], self.options.calls // 5)
        if self.server.image_requests:
            raise RuntimeError("a cache hit reached the server")
        hit, version, task = (median(samples[name]) for name in ("download_page", "app_version", "get_cache_info"))
        self.table.add("3 download_page from cache, median (%d calls)" % len(samples["download_page"]),
                       "%.3f ms" % hit, "%.3f ms app_version" % version, hit / version, "<= 1.5x",
                       hit / version <= 1.5)
        self.table.add("3 download_page from cache, least disturbed block's median", "%.3f ms" % best["download_page"],
                       "%.3f ms app_version" % best["app_version"], best["download_page"] / best["app_version"], "")
        self.table.add("d get_cache_info through the bridge, median (also a task)", "%.3f ms" % task,
                       "%.3f ms app_version" % version, task / version, "")

    def misses(self, program):
        bucket = "d200-s307200"
        singles = []
        for run in range(5):
            result = self.task(program, "concurrent", calls=[["download_page",
                                                              self.image_request("miss", bucket, "single", run + 1)]])
            if result["ok"] != 1:
                raise RuntimeError("download_page failed: %s" % result["failures"])
            singles.append(result["ms"] / 1000)
        bursts, widths, curls = [], [], []
        for run in range(5):
            self.server.reset_counters()
            calls = [["download_page", self.image_request("miss", bucket, "burst%d" % run, page)]
                     for page in range(1, 65)]
            result = self.task(program, "concurrent", calls=calls)
            if result["ok"] != 64:
                raise RuntimeError("%d of 64 misses succeeded: %s" % (result["ok"], result["failures"]))
            bursts.append(result["ms"] / 1000)
            widths.append(self.server.max_in_flight)
            curls.append(self.curl_parallel()[0])  # interleaved, so that the load falls on both
        one, many, curl = median(singles), median(bursts), median(curls)
        self.table.add("4 64 concurrent download_page misses, 200 ms server wait (median of %d)" % len(bursts),
                       ms(many), ms(curl) + " curl, 64 connections at once", many / curl, "<= 1.1x",
                       many / curl <= 1.1)
        self.table.add("4 the same, beside one miss", ms(many), ms(one) + " one miss", many / one, "")
        self.table.note("misses: up to %s of the 64 requests were at the server at once (per burst: %s)"
                        % (max(widths), ", ".join(map(str, widths))))

    def memory_under_load(self, program):
        pid = program.pid
        idle = read_kb("/proc/%d/status" % pid, "VmRSS")
        with open("/proc/%d/clear_refs" % pid, "w") as clear:
            clear.write("5")  # the peak (VmHWM) starts again from now
        peak = [idle]
        running = threading.Event()
        running.set()

        def sample():
            while running.is_set():
                value = read_kb("/proc/%d/status" % pid, "VmRSS")
                if value:
                    peak[0] = max(peak[0], value)
                time.sleep(0.005)

        sampler = threading.Thread(target=sample)
        sampler.start()
        calls = [["download_page", self.image_request("held", "h64-s5242880", "hold", page)] for page in range(1, 65)]
        try:
            result = self.task(program, "concurrent", calls=calls)
        finally:
            running.clear()
            sampler.join()
        if result["ok"] != 64:
            raise RuntimeError("%d of 64 large downloads succeeded: %s" % (result["ok"], result["failures"]))
        high_water = read_kb("/proc/%d/status" % pid, "VmHWM") or 0
        top = max(peak[0], high_water)
        images_kb = 64 * 5 * 1024
        self.table.add("6 peak RSS growth, 64 calls each holding a 5 MB image", "+%s (peak %s)" % (
            mb(top - idle), mb(top)), "%s idle; images %s" % (mb(idle), mb(images_kb)), (top - idle) / images_kb,
            "<= 32 MB", top - idle <= 32 * 1024)

        idle = read_kb("/proc/%d/status" % pid, "VmRSS")
        with open("/proc/%d/clear_refs" % pid, "w") as clear:
            clear.write("5")
        result = self.task(program, "concurrent", calls=[["download_page", self.image_request(
            "large", "s%d" % (100 * MIB), "alone", 1)]])
        if result["ok"] != 1:
            raise RuntimeError("the 100 MiB download failed: %s" % result["failures"])
        top = max(idle, read_kb("/proc/%d/status" % pid, "VmHWM") or 0)
        self.table.add("6 peak RSS growth, one 100 MiB image alone", "+%s" % mb(top - idle),
                       "image %s" % mb(100 * 1024), (top - idle) / (100 * 1024), "<= 16 MB", top - idle <= 16 * 1024)
        self.table.note("memory under load: the program's own process (the web view's are apart); the server "
                        "answers the 64 only once all have arrived, so all bodies are in flight together; "
                        "ratio = growth over idle / the images' size")

    # Why misses cost what they do: download_page without the bridge, and curl's cost per connection.
    def fetch(self):
        output = subprocess.run([os.path.join(self.build, "bench", "fetch_bench"), self.server.host, "s1024",
                                 "d200-s307200", "2000", "40", "64"], check=True, capture_output=True, text=True)
        result = json.loads(output.stdout)
        per_connection = self.curl_per_connection()
        self.table.add("d download_page from cache, direct (no bridge), median", "%.1f us" % (
            result["hit_median_s"] * 1e6), "", None, "")
        self.table.add("d one miss of a 1 KB image, direct: wall / CPU", "%s / %s CPU" % (
            ms(result["miss_median_s"]), ms(result["miss_cpu_s"])), "curl, new connection each: %s test CA, "
            "%s test CA + Mozilla roots" % (ms(per_connection["test CA"]), ms(per_connection["roots"])),
            result["miss_median_s"] / per_connection["test CA"], "")
        self.table.add("d 64 threads each missing, 200 ms wait, direct", ms(result["many_slow_s"]), ms(
            result["one_slow_s"]) + " one miss", result["many_slow_s"] / result["one_slow_s"], "")
        parallel_s, width = self.curl_parallel()
        self.table.add("d the server: curl, 64 new connections at once, 200 ms wait", ms(parallel_s),
                       "%d of 64 at the server at once" % width, None, "")
        self.table.add("d peak memory growth of one miss of a 1 KB image", mb(result["miss_peak_growth_kb"]), "",
                       None, "")

    def curl_parallel(self):
        """How long the server takes to answer 64 connections made at once, and how many it held at once."""
        config = os.path.join(self.scratch, "parallel.config")
        with open(config, "w") as f:
            for page in range(1, 65):
                f.write('url = "https://%s/d200-s307200/parallel/%d.webp"\noutput = "/dev/null"\n'
                        % (self.server.host, page))
        self.server.reset_counters()
        start = time.monotonic()
        subprocess.run(["curl", "-s", "--fail", "--http1.1", "--parallel", "--parallel-immediate", "--parallel-max",
                        "64", "--cacert", os.path.join(self.ca_dir, "ca.pem"), "-K", config], check=True)
        return time.monotonic() - start, self.server.max_in_flight

    def curl_per_connection(self, count=40):
        """Seconds per request for curl when every request opens a new connection, by trusted roots."""
        roots = os.path.join(self.scratch, "roots.pem")
        with open(roots, "wb") as out:
            for name in sorted(os.listdir("/usr/share/ca-certificates/mozilla")):
                with open(os.path.join("/usr/share/ca-certificates/mozilla", name), "rb") as root:
                    out.write(root.read() + b"\n")
            with open(os.path.join(self.ca_dir, "ca.pem"), "rb") as ca:
                out.write(ca.read())
        config = os.path.join(self.scratch, "close.config")
        with open(config, "w") as f:
            for page in range(count):
                f.write('url = "https://%s/s1024/close/%d.webp"\noutput = "/dev/null"\n' % (self.server.host, page))
        seconds = {}
        for name, cafile in (("test CA", os.path.join(self.ca_dir, "ca.pem")), ("roots", roots)):
            runs = []
            for _ in range(3):
                start = time.monotonic()
                subprocess.run(["curl", "-s", "--fail", "--http1.1", "-H", "Connection: close", "--cacert", cafile,
                                "-K", config], check=True)
                runs.append((time.monotonic() - start) / count)
            seconds[name] = median(runs)
        return seconds

    # 5. get_cache_info on 100,000 files in 1,000 folders, beside du.
    def dirsize(self):
        folders, files = 1000, 100
        cache = os.path.join(self.scratch, "cache")
        output = subprocess.run([os.path.join(self.build, "bench", "dir_size_bench"), cache, str(folders),
                                 str(files), str(self.options.dir_runs)], check=True, capture_output=True, text=True)
        result = json.loads(output.stdout)
        ours, du = median(result["ours_s"]), median(result["du_s"])
        self.table.add("5 get_cache_info, %d files in %d folders (median of %d)" % (folders * files, folders,
                                                                                      len(result["ours_s"])),
                       ms(ours), ms(du) + " du", ours / du, "<= 1.0x", ours / du <= 1.0)
        self.table.note("cache size: get_cache_info %d bytes, du %d bytes (du also counts the %d folders' own "
                        "sizes), files %d bytes; tree made in %.1f s" % (result["ours_bytes"], result["du_bytes"],
                                                                         folders + 1, result["file_bytes"],
                                                                         result["made_s"]))
        if result["ours_bytes"] != result["file_bytes"]:
            raise RuntimeError("get_cache_info counted %d bytes, the files hold %d" % (result["ours_bytes"],
                                                                                       result["file_bytes"]))
        shutil.rmtree(cache, ignore_errors=True)

    # 7. download_manga of 200 pages of 300 KB the way the web app calls it: from the page, through
    # QuarnDesktop.invoke, with a "download-progress" listener drawing a progress bar; beside curl -K
    # on the same URLs, runs interleaved. Then with every page cached, beside cp of the same cached
    # files. The same where every page exists only as .jpg, so that each page's first candidate
    # answers 404. The routine called directly, without the window, for diagnosis.
    def manga(self):
        pages, runs = 200, self.options.manga_runs
        for variant, bucket, extension, target in (("", "s%d" % MANGA_PAGE_BYTES, "webp", 1.2),
                                                   (" only as .jpg (.webp 404 first)", "j1-s%d" % MANGA_PAGE_BYTES,
                                                    "jpg", 1.3)):
            # Two programs at once need two session buses: a second one on the same bus would hand its
            # launch to the first and exit.
            sessions = {"listener": self.manga_session(self.display)}
            if not variant:
                # For diagnosis: the page without a listener, and the page drawing its bar with the
                # engine's accelerated compositing off (under Xvfb it composites in software).
                self.displays += [Display(), Display()]
                sessions["no listener"] = self.manga_session(self.displays[-2])
                sessions["compositing off"] = self.manga_session(self.displays[-1],
                                                                 {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"})
            timings = {key: [] for key in ("curl", "curl with the 404s", "listener", "no listener", "compositing off",
                                           "not drawing", "silent", "cached", "cp", "direct cold", "direct cached",
                                           "answer", "last event", "server for curl", "server for the program",
                                           "curl's CPU")}
            cpu = {"listener": {}, "not drawing": {}}  # by process, for the two listeners
            growths = []
            ended = {}  # diagnostic programs that ended midway
            restarted = []  # why the measured program was started again
            try:
                for run in range(runs):  # each step in turn, so that the machine's changing load falls on all
                    quiet_machine()
                    served, spent = own_cpu(), children_cpu()
                    timings["curl"].append(self.curl_pages(bucket, pages, extension))
                    timings["server for curl"].append(own_cpu() - served)
                    timings["curl's CPU"].append(children_cpu() - spent)
                    if variant:  # the same requests as the routine's: each page's .webp first
                        quiet_machine()
                        timings["curl with the 404s"].append(self.curl_pages(bucket, pages, extension, "webp"))
                    for name, (program, home) in list(sessions.items()):
                        if name in ended:
                            continue
                        request = self.manga_request(bucket, "run%d" % run, pages)
                        quiet_machine()
                        before, served = self.window_cpu(program), own_cpu()
                        try:
                            result = self.manga_in_page(program, request, name != "no listener")
                        except ProgramEnded as failure:
                            if name != "listener":
                                ended[name] = "%s in run %d" % (failure, run)
                                continue
                            restarted.append("%s in run %d" % (failure, run))
                            # The measured program starts again, on a fresh cache, and the run is made again.
                            log("manga%s run %d: %s; starting the program again" % (variant, run, failure))
                            program.quit()
                            sessions[name] = program, home = self.manga_session(self.display)
                            result = self.manga_in_page(program, request, True)
                        timings[name].append(result["ms"] / 1000)
                        log("manga%s run %d, %s: %.2f s (curl %.2f s)" % (variant, run, name, result["ms"] / 1000,
                                                                         timings["curl"][-1]))
                        if name != "listener":
                            self.discard(home, request, result)
                            continue
                        timings["server for the program"].append(own_cpu() - served)
                        for process, seconds in self.window_cpu(program).items():
                            cpu["listener"].setdefault(process, []).append(seconds - before.get(process, 0))
                        timings["answer"].append(result["answer_ms"] / 1000)
                        timings["last event"].append(result["last_event_ms"] / 1000)
                        if variant:
                            self.discard(home, request, result)
                            continue
                        # The listener only counting, not drawing, beside no listener in the same
                        # program (its page's relay stops asking for events with the last listener):
                        # what the events themselves cost, apart from how one program instance differs
                        # from another. Each goes first in every other run.
                        for silent in (False, True) if run % 2 == 0 else (True, False):
                            name = "silent" if silent else "not drawing"
                            one = self.manga_request(bucket, ("silent%d" if silent else "undrawn%d") % run, pages)
                            quiet_machine()
                            before = self.window_cpu(program)
                            one_result = self.manga_in_page(program, one, not silent, False)
                            timings[name].append(one_result["ms"] / 1000)
                            self.discard(home, one, one_result)
                            if not silent:
                                for process, seconds in self.window_cpu(program).items():
                                    cpu["not drawing"].setdefault(process, []).append(seconds - before.get(process, 0))
                        # Every page cached now: the same call again into a fresh folder, beside cp. A
                        # few times a run: at some 30 ms a download, a few milliseconds of the machine's
                        # noise moved a median of five by a tenth.
                        # Each of the two after a quiet spell, taking turns at going first: cp came
                        # straight after the program's copy, and a plain copy right after another ran
                        # up to 8 % faster than one after a pause of a few seconds (a virtual machine
                        # hands the memory freed meanwhile back to its host).
                        for repeat in range(CACHED_PER_RUN):
                            shutil.rmtree(result["answer"]["value"]["path"])
                            for step in ("program", "cp") if (run + repeat) % 2 == 0 else ("cp", "program"):
                                quiet_machine()
                                if step == "cp":
                                    timings["cp"].append(self.cp_cached(home, request["request"], pages))
                                    continue
                                cached_result = self.manga_in_page(program, request, True)
                                timings["cached"].append(cached_result["ms"] / 1000)
                            log("manga run %d, cached: %.3f s (cp %.3f s)" % (run, timings["cached"][-1],
                                                                              timings["cp"][-1]))
                        self.discard(home, request, cached_result)
                    quiet_machine()
                    direct = self.manga_direct(bucket, pages)
                    log("manga%s run %d, called directly: %.2f s" % (variant, run, direct["cold"][0]["s"]))
                    timings["direct cold"].append(direct["cold"][0]["s"])
                    timings["direct cached"].append(direct["cached"][0]["s"])
                    # The process's first pass also opens the HTTP and TLS libraries (once per process,
                    # some 12 MB of their pages): the growth is read from the passes after it.
                    growths += [one["peak_kb"] - one["rss_before_kb"] for one in direct["cold"][1:] + direct["cached"][1:]]
            finally:
                for program, _ in sessions.values():
                    program.quit()
            for name, why in ended.items():
                self.table.note("the diagnostic program \"%s\" stopped: %s; its row has the runs before" % (name, why))
            for why in restarted:
                self.table.note("download_manga%s: the measured program stopped (%s); it was started again and "
                                "the run made again" % (variant, why))
            self.manga_rows(variant, target, pages, runs, {key: median(values) for key, values in timings.items()
                                                           if values}, cpu, growths)

    def window_cpu(self, program):
        """CPU seconds so far of the program's processes by name, and of the display server showing them."""
        cpu = tree_cpu(program.pid)
        cpu["Xvfb"] = sum(tree_cpu(self.display.xvfb.pid).values())
        return cpu

    def manga_session(self, display, extra_env=None):
        home = self.home()
        return self.launch("program", home, display, extra_env), home

    def manga_request(self, bucket, photos, pages):
        return {"request": {"mangaId": "m-" + photos, "host": self.server.host, "bucket": bucket, "photosId": photos,
                            "title": "Bench manga", "pages": pages}}

    def manga_in_page(self, program, request, listen, draw=True):
        """One download_manga from the page; checks the answer and that every event came, in order."""
        self.server.task_queue(program.session).put(dict(name="manga", request=request["request"], listen=listen,
                                                         draw=draw))
        deadline = time.monotonic() + 300
        while True:  # a program that ends meanwhile (the engine crashed) answers nothing: no use waiting
            try:
                _, value = self.server.reports.get(timeout=1)
                break
            except queue.Empty:
                if program.process.poll() is not None:
                    raise ProgramEnded("the program ended with status %s" % program.process.returncode)
                # On a starved machine the engine's watchdog ends a web process that stalls too long.
                if "WebKitWebProces" not in [process_name(pid) for pid in process_tree(program.pid)]:
                    raise ProgramEnded("its web process ended")
                if time.monotonic() > deadline:
                    raise RuntimeError("no report from the page within 300 s")
        if value.get("task") != "manga" or "error" in value["result"]:
            raise RuntimeError("unexpected report %r" % value)
        result = value["result"]
        pages = request["request"]["pages"]
        if not result["answer"]["ok"] or result["answer"]["value"]["pages"] != pages:
            raise RuntimeError("download_manga from the page: %r" % result["answer"])
        expected = [{"current": page, "total": pages} for page in range(1, pages + 1)] if listen else []
        if result["events"] != expected:
            raise RuntimeError("the page saw %d events, not 1..%d in order" % (len(result["events"]), pages))
        return result

    @staticmethod
    def manga_cache(home, request):
        """The image cache folder of a download's pages."""
        key = "%s:%s:%s:%s" % (request["mangaId"], request["host"], request["bucket"], request["photosId"])
        return os.path.join(home.app_cache, "images", hashlib.sha256(key.encode()).hexdigest())

    def discard(self, home, request, result):
        """Removes what a download wrote, once it is measured. On a virtual machine that hands its
        free memory back to the host (free page reporting), a page cache that grows by every
        download takes memory the host must fault in again, and from about 2 GB on each later
        download's writes spent three times the system time: the figures depended on how far into
        the run they came."""
        shutil.rmtree(result["answer"]["value"]["path"], ignore_errors=True)
        shutil.rmtree(self.manga_cache(home, request["request"]), ignore_errors=True)

    def cp_cached(self, home, request, pages):
        """Seconds for cp to copy the request's cached pages into a fresh folder beside the download."""
        cached = self.manga_cache(home, request)
        files = sorted(os.path.join(cached, name) for name in os.listdir(cached))
        if len(files) != pages:
            raise RuntimeError("expected %d cached pages, found %d" % (pages, len(files)))
        target = os.path.join(home.downloads, "cp-floor")
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        start = time.monotonic()
        subprocess.run(["cp", "--reflink=auto", "-t", target] + files, check=True)
        seconds = time.monotonic() - start
        shutil.rmtree(target)
        return seconds

    def manga_direct(self, bucket, pages):
        """download_manga called directly (manga_bench), twice cold and cached in turn."""
        env = self.home().env(self.display)  # an xdg-open stub first on PATH
        output = subprocess.run([os.path.join(self.build, "bench", "manga_bench"), self.server.host, bucket,
                                 str(pages), "2"], check=True, capture_output=True, text=True, env=env)
        return json.loads(output.stdout)

    def manga_rows(self, variant, target, pages, runs, t, cpu, growths):
        rate = lambda seconds: "%.0f pages/s (%.2f s)" % (pages / seconds, seconds)
        cold, curl = t["listener"], t["curl"]
        self.table.add("7 download_manga %d x 300 KB%s from the page, progress listener, cold (median of %d)"
                       % (pages, variant, runs), rate(cold), rate(curl) + " curl -K", cold / curl,
                       "<= %.1fx of curl" % target, cold / curl <= target)
        if not variant:
            for name, label in (("not drawing", "a listener that does not draw"), ("no listener", "no listener"),
                                ("compositing off", "the bar drawn with the engine's compositing off")):
                if name not in t:
                    continue
                self.table.add("d the same, %s" % label, rate(t[name]), rate(curl) + " curl -K", t[name] / curl, "")
            self.table.add("7 download-progress: a listener that does not draw over none, in one program (median of %d)"
                           % runs, rate(t["not drawing"]), rate(t["silent"]) + " no listener",
                           t["not drawing"] / t["silent"], "<= 1.1x", t["not drawing"] / t["silent"] <= 1.1)
            self.table.add("7 download_manga from the page, every page cached (median of %d)" % (runs * CACHED_PER_RUN),
                           rate(t["cached"]),
                           rate(t["cp"]) + " cp --reflink=auto", t["cached"] / t["cp"], "<= 1.2x of cp",
                           t["cached"] / t["cp"] <= 1.2)
            self.table.add("7 cold over cached (cp's floor allows %.1fx)" % (cold / t["cp"]),
                           "%.1fx faster" % (cold / t["cached"]), rate(cold) + " cold", None,
                           ">= %.1fx (floor / 1.2)" % (cold / t["cp"] / 1.2), cold / t["cached"] >= cold / t["cp"] / 1.2)
        self.table.add("d download_manga%s called directly (no window), cold" % variant, rate(t["direct cold"]),
                       rate(curl) + " curl -K", t["direct cold"] / curl, "")
        if "curl with the 404s" in t:
            with_404s = t["curl with the 404s"]
            self.table.add("d the same requests for curl: each page's .webp (404) and then its .jpg",
                           rate(with_404s), rate(curl) + " curl -K, .jpg only", with_404s / curl, "")
            self.table.add("d download_manga%s from the page, beside that curl" % variant, rate(cold),
                           rate(with_404s) + " curl -K with the 404s", cold / with_404s, "")
            self.table.add("d download_manga%s called directly, beside that curl" % variant, rate(t["direct cold"]),
                           rate(with_404s) + " curl -K with the 404s", t["direct cold"] / with_404s, "")
        if not variant:
            self.table.add("d download_manga called directly, every page cached", rate(t["direct cached"]),
                           rate(t["cp"]) + " cp", t["direct cached"] / t["cp"], "")
            growth = median(growths)
            self.table.add("7 peak memory growth during a download, direct (median)", mb(growth),
                           "one image %s" % mb(MANGA_PAGE_BYTES / 1024), growth / (MANGA_PAGE_BYTES / 1024),
                           "near one image")
            self.table.note("download_manga peak growth per direct pass, cold then cached, each the second of its "
                            "kind in its process (the first also opens the HTTP and TLS libraries): %s"
                            % ", ".join(mb(kb) for kb in growths))
        by_process = lambda spent: ", ".join("%s %.0f ms" % (name, median(values) * 1000)
                                             for name, values in sorted(spent.items()) if median(values) > 0)
        self.table.note("download_manga%s from the page: answer after %s, last progress event after %s (medians); "
                        "CPU per cold download by process, the display server included (medians): %s" % (
                            variant, ms(t["answer"]), ms(t["last event"]), by_process(cpu["listener"])))
        if cpu["not drawing"]:
            self.table.note("download_manga: the same with a listener that does not draw: %s"
                            % by_process(cpu["not drawing"]))
        # The server is Python, bound to one processor at a time: what it spends on each request
        # (a 404 included) bounds both clients.
        self.table.note("download_manga%s: CPU per cold download (medians): curl -K %s, the HTTPS server for it %s, "
                        "for the program %s" % (variant, ms(t["curl's CPU"]), ms(t["server for curl"]),
                                                ms(t["server for the program"])))

    def curl_pages(self, bucket, pages, extension, missing_first=None):
        """Seconds for curl -K to fetch the pages' URLs over one connection into files; with
        `missing_first`, each page's URL with that extension is asked for first and its answer dropped."""
        config = os.path.join(self.scratch, "curl.config")
        target = os.path.join(self.scratch, "curl")
        with open(config, "w") as f:
            for page in range(1, pages + 1):
                if missing_first:
                    f.write('url = "https://%s/%s/photos/%d.%s"\noutput = "/dev/null"\n'
                            % (self.server.host, bucket, page, missing_first))
                f.write('url = "https://%s/%s/photos/%d.%s"\noutput = "%s/%03d.%s"\n'
                        % (self.server.host, bucket, page, extension, target, page, extension))
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        start = time.monotonic()
        # Without --fail for the answers that are meant to fail; the count of files below still checks.
        subprocess.run(["curl", "-s", "--http1.1"] + ([] if missing_first else ["--fail"])
                       + ["--cacert", os.path.join(self.ca_dir, "ca.pem"), "-K", config], check=True)
        seconds = time.monotonic() - start
        if len(os.listdir(target)) != pages:
            raise RuntimeError("curl fetched %d of %d pages" % (len(os.listdir(target)), pages))
        return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the bench build folder")
    parser.add_argument("--ca-dir", required=True, help="folder with ca.pem, server.pem and server.key")
    parser.add_argument("--origin", required=True, help="the service origin the program was built with")
    parser.add_argument("--quick", action="store_true", help="fewer repetitions, for trying the benchmarks out")
    parser.add_argument("--no-relay", action="store_true", help="leave out the relay baseline of measure 2, whose "
                        "window now and then stops answering on a busy machine")
    parser.add_argument("measures", nargs="*", help="run only these of %s (default: all)" % ", ".join(MEASURES))
    options = parser.parse_args()
    for measure in options.measures:
        if measure not in MEASURES:
            parser.error("unknown measure %s" % measure)
    full = not options.quick
    options.startup_runs = 10 if full else 2
    options.settle = 3.0 if full else 2.0
    options.block = 500
    options.calls = 10000 if full else 2000
    options.dir_runs = 9 if full else 3
    options.manga_runs = 5 if full else 2
    measures = options.measures or MEASURES

    bench = Bench(options)
    started = time.monotonic()
    load_before = os.getloadavg()[0]
    try:
        for measure in MEASURES:
            if measure in measures:
                log("== %s" % measure)
                getattr(bench, measure)()
    finally:
        bench.close()
    print()
    bench.table.print()
    allowed = len(os.sched_getaffinity(0))
    cores = "%d cores" % allowed if allowed == os.cpu_count() else "%d of %d cores" % (allowed, os.cpu_count())
    print("\n(%s; %.0f s; load average %.1f at the start, %.1f at the end, on %s)" % (
        "quick run" if options.quick else "full run", time.monotonic() - started, load_before, os.getloadavg()[0],
        cores))


if __name__ == "__main__":
    main()
