"""What the bench scripts share: where modplay and the corpus are, the corpus's modules,
a scratch folder in memory, the small C helpers, and a child process's peak resident
memory."""
import os
import re
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODPLAY = os.environ.get("MODPLAY", os.path.join(ROOT, "build/release/tools/modplay/modplay"))
CORPUS = os.environ.get("CORPUS", os.path.expanduser("~/.cache/module-corpus"))


def modules():
    """Every file under the corpus's modules folder, sorted; empty when it is not fetched."""
    found = []
    for root, _, files in os.walk(os.path.join(CORPUS, "modules")):
        found += [os.path.join(root, f) for f in files]
    return sorted(found)


def machine():
    """The processor, its core count and today's date: where the figures came from."""
    model = "unknown processor"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return "%s, %d cores, %s" % (model, os.cpu_count(), time.strftime("%Y-%m-%d"))


def short_name(path):
    base = os.path.join(CORPUS, "modules") + os.sep
    return path[len(base):] if path.startswith(base) else os.path.basename(path)


def scratch():
    """A fresh folder for renders: in memory under /dev/shm when there is one, so the disk
    does not take part in the figures."""
    where = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
    return tempfile.mkdtemp(prefix="musicdisk-bench-", dir=where)


def tool(name, *libs):
    """bench/NAME.c built into build/bench/NAME when missing or older than its source."""
    source = os.path.join(ROOT, "bench", name + ".c")
    binary = os.path.join(ROOT, "build/bench", name)
    if not os.path.exists(binary) or os.path.getmtime(binary) < os.path.getmtime(source):
        os.makedirs(os.path.dirname(binary), exist_ok=True)
        subprocess.run(["cc", "-O2", "-std=c11", "-o", binary, source] + list(libs), check=True)
    return binary


def run(cmd, rss=False):
    """Runs cmd to its end: (exit code, standard output, peak resident memory in kB, processor
    seconds), the last two measured by bench/peak_rss.c when rss is set (a child of Python
    would count Python's own pages), else 0."""
    if rss:
        cmd = [tool("peak_rss")] + cmd
    done = subprocess.run(cmd, capture_output=True, text=True)
    found = re.findall(r"^peak_rss_kb=(\d+) cpu_s=([\d.]+)$", done.stderr, re.M) if rss else []
    peak, cpu = found[-1] if found else (0, 0)
    return done.returncode, done.stdout, int(peak), float(cpu)
