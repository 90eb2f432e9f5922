#!/usr/bin/python3
"""Fits the weights of the second look's score (review_score in
src/match/review.cc) on the tuning halves of bench/match's labelled sets,
and writes them into review.cc.

bench/match_review_tune ranks every glyph of a set against one font as
ptntool match does and prints, for each candidate the second look sees,
the ranking's likeness and the second look's measures. The weights are
those that make the true character the most likely to come first: a
softmax over each glyph's candidates of likeness - sum(w * measure), each
w at least 0, over every single-font tuning set.

After a change of the ranking's likeness or of the second look's
measures, run this, then bench/match_fit.py (the confidence model is
fitted on the scores these weights make), then bench/match:

    bench/match_review_fit.py && bench/match_fit.py
"""
import os
import re
import subprocess
import sys
import time
import unicodedata
from concurrent.futures import ThreadPoolExecutor

try:
    import numpy as np
    from scipy.optimize import minimize
except ImportError:
    sys.exit("bench/match_review_fit.py needs NumPy and SciPy: apt-get install python3-scipy")

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import match_sets  # noqa: E402

NAMES = ["line", "stray", "ink", "ends", "crossings", "holes", "parts", "moved"]

started = time.time()
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.join(root, "build-bench")
review_cc = os.path.join(root, "src", "match", "review.cc")
ptntool = match_sets.build_ptntool()
tune = match_sets.build_tool("match_review_tune")

work = os.environ.get("BENCH_MATCH_SETS", os.path.join(build, "match-sets"))
sets = [s for s in match_sets.make_sets(ptntool, work, "tune") if len(s[3]) == 1]


def character(cp):
    """A compatibility ideograph is the unified one it is canonically."""
    return ord(unicodedata.normalize("NFC", chr(cp)))


def measures(ptn, font):
    """Each glyph's candidates: {code: [(character, measures)]}."""
    out = subprocess.run([tune, ptn, font], check=True, capture_output=True, text=True).stdout
    glyphs = {}
    for line in out.splitlines():
        f = line.split("\t")
        glyphs.setdefault(int(f[0], 16), []).append(
            (character(int(f[1][2:], 16)), [float(x) for x in f[2:]]))
    return glyphs


with ThreadPoolExecutor(max_workers=2) as pool:
    done = list(pool.map(lambda s: measures(s[1], s[3][0]), sets))

rows, right, group = [], [], []
for (name, _, truth, _), glyphs in zip(sets, done):
    for code, cands in glyphs.items():
        t = character(truth[code])
        if not any(ch == t for ch, _ in cands) or all(ch == t for ch, _ in cands):
            continue  # nothing to learn: the truth is not there, or nothing else is
        group.append(len(rows))
        for ch, x in cands:
            rows.append(x)
            right.append(ch == t)
X, Y = np.array(rows), np.array(right)
starts = np.array(group)
gid = np.repeat(np.arange(len(starts)), np.diff(np.r_[starts, len(X)]))


def loss(w):
    """Minus the mean log-likelihood that the true character (any of its
    rows) is the one chosen, the likeness's weight free, the others'
    penalties of at least 0."""
    s = X @ w
    m = np.maximum.reduceat(s, starts)
    e = np.exp(s - m[gid])
    z = np.add.reduceat(e, starts)
    et = np.where(Y, e, 0)
    zt = np.add.reduceat(et, starts)
    p, q = e / z[gid], et / zt[gid]
    g = np.add.reduceat((p - q)[:, None] * X, starts)
    n = len(starts)
    return ((np.log(z) - np.log(zt)).sum() / n + 1e-4 * (w[1:] @ w[1:]),
            g.sum(0) / n + 2e-4 * np.r_[0, w[1:]])


w0 = np.zeros(X.shape[1])
w0[0] = 30
fit = minimize(loss, w0, jac=True, method="L-BFGS-B",
               bounds=[(0, None)] + [(None, 0)] * (X.shape[1] - 1))
w = -fit.x[1:] / fit.x[0]
print("fit on %d glyphs: loss %.4f (%s)" % (len(starts), fit.fun, fit.message), file=sys.stderr)

text = open(review_cc).read()
new = "constexpr float " + ", ".join(
    ("\n                " if i == 4 else "") + "w_%s = %.4ff" % (n, max(v, 0.0) + 0.0)
    for i, (n, v) in enumerate(zip(NAMES, w))).replace(", \n", ",\n") + ";"
text, count = re.subn(r"constexpr float w_line = [^;]*;", new, text)
if count != 1:
    sys.exit("bench/match_review_fit.py: no weights line in %s" % review_cc)
with open(review_cc, "w") as f:
    f.write(text)
print(", ".join("w_%s %.4f" % (n, max(v, 0.0) + 0.0) for n, v in zip(NAMES, w)))
print("wrote %s in %.0f s" % (os.path.relpath(review_cc, root), time.time() - started))
