"""Prints the tests of end-to-end test files, one `file Class.method` a line, as unittest finds them:
CTest runs each on its own, so that the long files spread over the parallel slots."""
import importlib
import os
import sys
import unittest


def test_ids(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from test_ids(item)
        else:
            yield item.id().split(".", 1)[1]


for path in sys.argv[1:]:
    path = os.path.abspath(path)
    sys.path.insert(0, os.path.dirname(path))
    name = os.path.splitext(os.path.basename(path))[0]
    module = importlib.import_module(name)
    cases = list(test_ids(unittest.defaultTestLoader.loadTestsFromModule(module)))
    if not cases:
        sys.exit("%s holds no tests" % path)
    for case in cases:
        print(name, case)
