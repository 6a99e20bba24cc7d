#!/usr/bin/env python3
"""Sign-in hand-over: from a second launch with a sign-in link to the running window's load of the
completion page.

Runs like bench.py (same build, server, display and page; see bench/README.md) and prints its own
small table."""
import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from bench import Bench, Table, log, ms  # noqa: E402

TARGET_S = 0.5
COMPLETE = "/desktop/google/complete"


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
        home = bench.home()
        running = bench.launch("program", home)
        times, handed, printed = [], [], []
        for run in range(5 if options.quick else 15):
            time.sleep(0.5)  # the page settled, as a person coming back from the browser finds it
            started = time.monotonic()
            second = subprocess.Popen([bench.program, "quarn://auth?ticket=bench%d" % run], env=home.env(bench.display),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            ended = []
            waiter = threading.Thread(target=lambda: (second.wait(), ended.append(time.monotonic())))
            waiter.start()
            received, value = bench.server.report(60)
            if value.get("path") != COMPLETE:
                raise RuntimeError("expected the completion page's load report, got %r" % value)
            times.append(received - started)
            printed.append(second.stderr.read())
            waiter.join(30)
            handed.append(ended[0] - started)
            log("sign-in %d: %s, the second launch ended after %s (status %d)" % (
                run + 1, ms(times[-1]), ms(handed[-1]), second.returncode))
        running.quit()
        table = Table()
        median = statistics.median(times)
        table.add("sign-in link", "%s median, %s max" % (ms(median), ms(max(times))), "", None, ms(TARGET_S),
                  median <= TARGET_S)
        table.add("  second launch's own run", "%s median" % ms(statistics.median(handed)), "", None, "")
        table.note("second launch's start to the running window's load report of %s, %d runs; the second "
                   "launches printed %s; load average %s" % (
                       COMPLETE, len(times), "nothing" if not any(printed) else repr(printed[0][:200]),
                       " ".join("%.1f" % value for value in os.getloadavg())))
        table.print()
    finally:
        bench.close()


if __name__ == "__main__":
    main()
