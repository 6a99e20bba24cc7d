"""Prints the tests of an end-to-end test file, one `Class.method` a line, as unittest finds them:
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


path = os.path.abspath(sys.argv[1])
sys.path.insert(0, os.path.dirname(path))
module = importlib.import_module(os.path.splitext(os.path.basename(path))[0])
print("\n".join(test_ids(unittest.defaultTestLoader.loadTestsFromModule(module))))
