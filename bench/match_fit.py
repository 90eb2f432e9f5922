#!/usr/bin/python3
"""Chooses the weights and the sureness of ptntool match's second look on
the tuning halves of bench/match's labelled sets, as src/match/review.cc
has them.

bench/match_tune prints, for every glyph of a set, each of its best
candidates with the ranking's score and what the second look measured.
This script then finds:

- the weights of review_score: those that make the true character the most
  likely to come first (a softmax over each glyph's candidates, the
  ranking's weight 1 and every other at most 0);
- the sureness: the least score and lead (over the next other character, a
  compatibility ideograph being its unified one) that keep the most glyphs
  with no kept line wrong on any tuning set, for glyphs of 24 pixels and of
  16 apart;
- the sureness of two agreeing designs, on the ETen set against the Ming
  and the Hei font.

The figures of bench/match come from the report halves, which none of this
sees. Usage: bench/match_fit.py   (after bench/match has built build-bench)
"""
import os
import subprocess
import sys
import unicodedata

import numpy as np
from scipy.optimize import minimize

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import match_sets  # noqa: E402

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.join(root, "build-bench")
ptntool = os.path.join(build, "ptntool")
if not os.access(ptntool, os.X_OK):
    sys.exit("bench/match_fit.py needs build-bench: run bench/match first")
tune = os.path.join(build, "match_tune")
libs = [os.path.join(build, "lib%s.a" % n)
        for n in ("ptntool_core", "glyforge_match", "glyforge_fonts", "glyforge_sfnt",
                  "glyforge_core")]
flags = subprocess.run(["pkg-config", "--cflags", "--libs", "freetype2", "harfbuzz", "libpng",
                        "zlib"], check=True, capture_output=True, text=True).stdout.split()
subprocess.run(["g++", "-std=c++20", "-O2", "-I" + os.path.join(root, "src"), "-o", tune,
                os.path.join(root, "bench", "match_tune.cc")] + libs + flags + ["-lpthread"],
               check=True)

work = os.environ.get("BENCH_MATCH_SETS", os.path.join(build, "match-sets"))
sets = match_sets.make_sets(ptntool, work, "tune")
DEPTH = 8  # as review_depth


def character(cp):
    return ord(unicodedata.normalize("NFC", chr(cp)))


def features(ptn, font):
    """Each glyph's candidates: {code: [(code point, measures)]}."""
    out = subprocess.run([tune, str(DEPTH), ptn, font], check=True, capture_output=True,
                         text=True).stdout
    glyphs = {}
    for line in out.splitlines():
        f = line.split("\t")
        glyphs.setdefault(int(f[0], 16), []).append(
            (int(f[1][2:], 16), np.array([float(x) for x in f[3:]])))
    return glyphs


# One font a set: the ETen set against Ming and against Hei is kept for the
# agreeing designs too.
single = [(name, ptn, truth, fonts[0]) for name, ptn, truth, fonts in sets if len(fonts) == 1]
measured = {}
for name, ptn, truth, font in single:
    measured[name] = (features(ptn, font), truth, ptn)
    print("measured", name, file=sys.stderr)

# ---- Weights ----

rows, right, group = [], [], []
for name, (glyphs, truth, _) in measured.items():
    for code, cands in glyphs.items():
        t = character(truth[code])
        if not any(character(cp) == t for cp, _ in cands):
            continue
        group.append(len(rows))
        for cp, x in cands:
            rows.append(x)
            right.append(character(cp) == t)
X, Y = np.array(rows), np.array(right)
starts = np.array(group)
gid = np.repeat(np.arange(len(starts)), np.diff(np.r_[starts, len(X)]))


def loss(w):
    """Minus the log-likelihood that the true character (any of its rows:
    a compatibility ideograph and its unified one) is the one chosen."""
    s = X @ w
    m = np.maximum.reduceat(s, starts)
    e = np.exp(s - m[gid])
    z = np.add.reduceat(e, starts)
    et = np.where(Y, e, 0)
    zt = np.add.reduceat(et, starts)
    p, q = e / z[gid], et / zt[gid]
    g = np.add.reduceat((p - q)[:, None] * X, starts)
    n = len(starts)
    return (np.log(z) - np.log(zt)).sum() / n + 1e-4 * (w[1:] @ w[1:]), g.sum(0) / n + 2e-4 * np.r_[0, w[1:]]


w0 = np.zeros(X.shape[1])
w0[0] = 30
fit = minimize(loss, w0, jac=True, method="L-BFGS-B",
               bounds=[(0, None)] + [(None, 0)] * (X.shape[1] - 1))
w = fit.x / fit.x[0]
names = ["line", "stray", "ink", "ends", "crossings", "holes", "parts", "moved"]
print("weights:", ", ".join("w_%s = %.4f" % (n, -v) for n, v in zip(names, w[1:])))

# ---- Sureness ----


def verdicts(glyphs, truth):
    """Each glyph's best by the second look: (character, score, lead, right)."""
    out = {}
    for code, cands in glyphs.items():
        scored = sorted(((float(x @ w), character(cp)) for cp, x in cands), reverse=True)
        best, ch = scored[0]
        runner = next((s for s, c in scored[1:] if c != ch), 0.0)
        out[code] = (ch, best, best - runner, ch == character(truth[code]))
    return out


judged = {name: verdicts(g, t) for name, (g, t, _) in measured.items()}


def search(names, least_range, lead_range):
    best = None
    for least in least_range:
        for lead in lead_range:
            kept = []
            for n in names:
                v = judged[n].values()
                k = [r for _, s, l, r in v if s >= least and l >= lead]
                if not all(k):
                    break
                kept.append(len(k) / len(v))
            else:
                share = sum(kept) / len(kept)
                if best is None or share > best[0]:
                    best = (share, least, lead)
    return best


big = [n for n in judged if " 16 " not in n]
small = [n for n in judged if " 16 " in n]
for label, names_of in (("24 pixels", big), ("16 pixels", small)):
    share, least, lead = search(names_of, np.arange(0.94, 0.99, 0.001), np.arange(0.005, 0.05, 0.0005))
    print("sureness at %s: least %.3f, lead %.4f (keeps %.1f%% of a set on average)" % (
        label, least, lead, 100 * share))

# ---- Agreeing designs ----

ming, hei = judged["ETen Ming 24 / Ming"], judged["ETen Ming 24 / Hei"]
best = None
for least in np.arange(0.93, 0.97, 0.005):
    for lead in np.arange(0.005, 0.03, 0.001):
        kept = [ming[c][3] for c in ming
                if c in hei and ming[c][0] == hei[c][0] and min(ming[c][1], hei[c][1]) >= least
                and min(ming[c][2], hei[c][2]) >= lead]
        if all(kept) and (best is None or len(kept) > best[0]):
            best = (len(kept), least, lead)
print("two designs that agree: least %.3f, lead %.4f each (%d of %d glyphs)" % (
    best[1], best[2], best[0], len(ming)))
