"""The Python examples of the README and of docs/python.md run as written."""
import os
import re
import subprocess
import sys

import pytest

from conftest import REPOSITORY


@pytest.mark.parametrize("page", ["README.md", "docs/python.md"])
def test_examples_run(page):
    examples = re.findall(r"```python\n(.*?)```", (REPOSITORY / page).read_text(), re.S)
    assert examples, f"{page} has no Python example"
    environment = dict(os.environ, MPLBACKEND="Agg")
    for example in examples:
        run = subprocess.run([sys.executable, "-c", example], cwd=REPOSITORY, env=environment,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        assert run.returncode == 0, run.stderr
