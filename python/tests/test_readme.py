"""The README's example runs as written."""
import os
import re
import subprocess
import sys

from conftest import REPOSITORY


def test_readme_example_runs():
    readme = (REPOSITORY / "README.md").read_text()
    (example,) = re.findall(r"```python\n(.*?)```", readme, re.S)
    environment = dict(os.environ, MPLBACKEND="Agg")
    run = subprocess.run([sys.executable, "-c", example], cwd=REPOSITORY, env=environment,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert run.returncode == 0, run.stderr
