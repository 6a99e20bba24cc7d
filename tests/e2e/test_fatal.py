"""Start-up failures end the process with status 101 and their message, and open no window."""
import harness
from harness import E2ETest


class FatalStartTest(E2ETest):
    def run_failing(self, extra_env):
        program = self.start(extra_env=extra_env)
        status, _, err = program.wait()
        windows = self.display.run_x("xdotool", "search", "--name", "^Quarn$").stdout.split()
        return status, err, windows

    def test_each_fatal_path(self):
        cases = [
            ({"QUARN_TEST_FAULT": "thread-create"}, r"^unable to create thread with 8MiB stack: .+ \(os error \d+\)\n$"),
            ({"QUARN_TEST_FAULT": "context-crash"},
             r"^thread 'generated-context' crashed: .+\nthe generated context crashed during creation\n$"),
            ({"QUARN_TEST_FAULT": "shell-run"}, r"^error while running Quarn Desktop: .+\n$"),
            ({"DISPLAY": ""}, r"^error while running Quarn Desktop: cannot open display: \n$"),
        ]
        for extra_env, message in cases:
            with self.subTest(extra_env):
                status, err, windows = self.run_failing(extra_env)
                self.assertEqual(status, 101)
                self.assertRegex(err, message)
                self.assertEqual(windows, [])
        self.assertEqual(self.server.requests, [], "no page was ever asked for")


if __name__ == "__main__":
    harness.main()
