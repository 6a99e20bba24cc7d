#!/usr/bin/env python3
"""Closing: the time from the window's close button to the end of the program's process.

Runs like bench.py (same build, server, display and page; see bench/README.md) and prints its own
small table."""
import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402
from bench import Bench, Table, log, ms  # noqa: E402

TARGET_S = 0.5


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--ca-dir", required=True)
    parser.add_argument("--origin", required=True)
    parser.add_argument("--quick", action="store_true")
    options, _ = parser.parse_known_args()
    bench = Bench(argparse.Namespace(build=options.build, ca_dir=options.ca_dir, origin=options.origin,
                                     quick=options.quick, no_relay=True, measures=[]))
    try:
        times = []
        for run in range(5 if options.quick else 15):
            launched = bench.launch("program", bench.home())
            window = harness.find_window(bench.display)
            time.sleep(0.5)  # the page settled, as a person's close would find it
            started = time.monotonic()
            harness.close_window(bench.display, window)
            launched.process.wait(timeout=30)
            times.append(time.monotonic() - started)
            log("close %d: %s (status %d)" % (run + 1, ms(times[-1]), launched.process.returncode))
        table = Table()
        median = statistics.median(times)
        table.add("close", "%s median, %s max" % (ms(median), ms(max(times))), "", None, "%s" % ms(TARGET_S),
                  median <= TARGET_S)
        table.note("close button (WM_DELETE_WINDOW) to the end of the process, %d runs; load average %s" % (
            len(times), " ".join("%.1f" % value for value in os.getloadavg())))
        table.print()
    finally:
        bench.close()


if __name__ == "__main__":
    main()
