#!/usr/bin/python3
"""Fits the model that says how sure ptntool match is of a glyph's best
candidate, on the tuning halves of bench/match's labelled sets, and writes
it into src/match/confidence_weights.cc.

bench/match_tune runs the match on a set as ptntool does and prints every
font's look at every glyph: its best candidate and the model's inputs
(src/match/confidence.h). This script then finds:

- the weights: a logistic regression of "the best is the glyph's
  character" on those inputs, over every single-font tuning set; the
  weights of the inputs that grow with the lead or the score are kept at
  0 or more, so that, all else equal, a higher lead or score never makes a
  glyph less sure;
- the least log-odds of a sure glyph: the lowest at which no tuning set has
  more than MAX_WRONG of its kept lines wrong, for glyphs of 24 pixels and
  of 16 apart;
- the least log-odds of each of two designs that agree, on the ETen set
  against the Ming and the Hei font, to the same bound.

The figures of bench/match come from the report halves, which none of this
sees. After i30a-style changes of the ranking or of the second look, this
one command refits the model on the new measures:

    bench/match_fit.py            (then rebuild, and bench/match for the report)
"""
import os
import subprocess
import sys
import time
import unicodedata
from concurrent.futures import ThreadPoolExecutor

try:
    import numpy as np
    from scipy.optimize import minimize
except ImportError:
    sys.exit("bench/match_fit.py needs NumPy and SciPy: apt-get install python3-scipy")

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import match_sets  # noqa: E402

MAX_WRONG = 0.001  # of a tuning set's kept lines: a margin under the goal's 0.2%
SMALL = 20         # glyphs under this many pixels have thresholds of their own

started = time.time()
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.join(root, "build-bench")
weights_cc = os.path.join(root, "src", "match", "confidence_weights.cc")
ptntool = match_sets.build_ptntool()
tune = match_sets.build_tool("match_tune")

work = os.environ.get("BENCH_MATCH_SETS", os.path.join(build, "match-sets"))
sets = match_sets.make_sets(ptntool, work, "tune")


def character(cp):
    """A compatibility ideograph is the unified one it is canonically."""
    return ord(unicodedata.normalize("NFC", chr(cp)))


def looks(ptn, fonts):
    """Every glyph's looks, a font's each: {code: [(font, best character,
    drawn, score, features, characters drawn, lead)]}."""
    out = subprocess.run([tune, ptn] + fonts, check=True, capture_output=True, text=True).stdout
    glyphs = {}
    for line in out.splitlines():
        f = line.split("\t")
        glyphs.setdefault(int(f[0], 16), []).append(
            (int(f[1]), character(int(f[2][2:], 16)), f[3] == "1", float(f[5]),
             np.array([float(x) for x in f[8:]]), [character(int(x[2:], 16)) for x in f[7].split(",")],
             float(f[6])))
    return glyphs


with ThreadPoolExecutor(max_workers=2) as pool:  # match_tune uses every core itself
    done = list(pool.map(lambda s: looks(s[1], s[3]), sets))
measured = {}
for (name, ptn, truth, fonts), glyphs in zip(sets, done):
    measured[name] = (glyphs, {c: character(cp) for c, cp in truth.items()}, len(fonts))
    print("measured", name, file=sys.stderr)
single = [n for n in measured if measured[n][2] == 1]
several = [n for n in measured if measured[n][2] > 1]

# ---- The weights ----

rows, right = [], []
for name in single:
    glyphs, truth, _ = measured[name]
    for code, [(_, ch, drawn, _, x, _, _)] in glyphs.items():
        if drawn:
            continue  # sure whatever the model says
        rows.append(x)
        right.append(ch == truth[code])
X, Y = np.array(rows), np.array(right, dtype=float)
dims = X.shape[1]
# Scaled for the fit, the weights scaled back after.
mu, sd = X.mean(0), X.std(0)
sd[sd == 0] = 1
Z = (X - mu) / sd
MONOTONE = range(7)  # the score and lead inputs, first in features()
L2 = 1e-3


def loss(p):
    w, b = p[:dims], p[dims]
    z = Z @ w + b
    # log(1 + e^-z) for the right, log(1 + e^z) for the wrong
    lz = np.logaddexp(0, -z) * Y + np.logaddexp(0, z) * (1 - Y)
    s = 1 / (1 + np.exp(-z))
    g = s - Y
    return (lz.mean() + L2 * (w @ w),
            np.r_[Z.T @ g / len(Y) + 2 * L2 * w, g.mean()])


bounds = [(0, None) if i in MONOTONE else (None, None) for i in range(dims)] + [(None, None)]
fit = minimize(loss, np.zeros(dims + 1), jac=True, method="L-BFGS-B", bounds=bounds,
               options={"maxiter": 3000})
w = fit.x[:dims] / sd
b = fit.x[dims] - (fit.x[:dims] * mu / sd).sum()
print("fit: loss %.4f after %d steps (%s)" % (fit.fun, fit.nit, fit.message), file=sys.stderr)

# ---- The least log-odds and score ----

# Every set's glyphs as review.cc judges them: each font's look (best
# character, drawn, score, log-odds, characters drawn, lead), and the truth.
TIE = 0.001  # review.cc's tie_lead
# The last input of features(): another candidate the font draws is a
# variant of the best (match/variants.h). Such a look is sure only by a
# least log-odds of its own, fitted apart, so that the few regional forms a
# font draws in the other's form set no bound for every other glyph.
VARIANT = -1
judged = {}
for name, (glyphs, truth, _) in measured.items():
    judged[name] = [([(ch, drawn, score, float(x @ w + b), set(chars), lead, bool(x[VARIANT]))
                      for _, ch, drawn, score, x, chars, lead in looks_of], truth[code])
                    for code, looks_of in glyphs.items()]


def verdict(looks_of, sure, agree, least, sure_variant):
    """The character the glyph is sure of, or None: review.cc's rules."""
    sure_of = None
    for ch, drawn, score, z, _, _, variant in looks_of:
        if drawn or (z >= (max(sure, sure_variant) if variant else sure) and score >= least):
            if sure_of is not None and sure_of != ch:
                return None
            sure_of = ch
    if sure_of is None:
        if len(looks_of) < 2 or len(set(ch for ch, *_ in looks_of)) != 1:
            return None
        if any(z < agree or score < least for _, _, score, z, _, _, _ in looks_of):
            return None
        sure_of = looks_of[0][0]
    if any(sure_of in chars and (ch != sure_of or (lead < TIE and not drawn))
           for ch, drawn, _, _, chars, lead, _ in looks_of):
        return None
    return sure_of


def kept_of(name, sure, agree, least, sure_variant):
    """A set's kept lines at these bounds: (kept, wrong)."""
    k = wrong = 0
    for looks_of, truth in judged[name]:
        ch = verdict(looks_of, sure, agree, least, sure_variant)
        if ch is not None:
            k += 1
            wrong += ch != truth
    return k, wrong


def within(name, sure, agree, least, sure_variant):
    k, wrong = kept_of(name, sure, agree, least, sure_variant)
    return wrong <= MAX_WRONG * k, k / len(judged[name])


def size_of(name):
    return 16 if " 16 " in name else 24


def bounds_for(names, lowest=0.900):
    """The least score and log-odds that keep the most of the sets on
    average with none beyond MAX_WRONG: for each least score of a grid, the
    lowest log-odds at which every set is within, the looks with a variant
    near left out; then the lowest log-odds of those at which every set is
    still within. (least, sure, sure_variant)"""
    arrays = {}
    for n in names:
        rows = [(l[0][1], l[0][2], l[0][3], l[0][0] == truth, l[0][6]) for l, truth in judged[n]]
        arrays[n] = [np.array(c) for c in zip(*rows)]
    grid = np.unique(np.round(np.concatenate([arrays[n][2] for n in names]), 2))

    def check(n, least, z):
        """For each t of grid, whether set n is within when the glyphs of z
        at least t are kept, and the share kept."""
        drawn, score, _, right, _ = arrays[n]
        z = np.where(drawn, np.inf, np.where(score >= least, z, -np.inf))
        order = np.argsort(-z)
        zs, wrong = z[order], np.cumsum(~right[order])
        # What the model expects wrong: its own chance of each being
        # wrong, which a calibrated model has right on sets it never
        # saw, and which no lucky gap between the rare wrong lines of
        # a tuning set lowers.
        doubt = np.cumsum(np.where(np.isfinite(zs), 1 / (1 + np.exp(np.minimum(zs, 50))), 0))
        # kept at t: the glyphs of z >= t, the first k in this order
        k = np.searchsorted(-zs, -grid, side="right")
        at = np.maximum(k - 1, 0)
        w_at = np.where(k > 0, wrong[at], 0)
        d_at = np.where(k > 0, doubt[at], 0)
        return (w_at <= MAX_WRONG * k) & (d_at <= MAX_WRONG * k), k / len(zs)

    best = (-1.0, 0.0, float(grid[-1]) + 1)
    for least in np.arange(lowest, 0.990, 0.002):
        fine = np.ones(len(grid), dtype=bool)
        shares = []
        for n in names:
            _, _, z, _, variant = arrays[n]
            ok, share = check(n, least, np.where(variant, -np.inf, z))
            fine &= ok
            shares.append(share)
        if not fine.any():
            continue
        at = int(np.argmax(fine))  # the lowest within
        share = float(np.mean([sh[at] for sh in shares]))
        if share > best[0]:
            best = (share, float(least), float(grid[at]))
    _, least, sure = best
    # The looks with a variant near: kept from t, and those without from
    # sure, as a log-odds that puts each past sure exactly when it passes t.
    fine = np.ones(len(grid), dtype=bool)
    for n in names:
        _, _, z, _, variant = arrays[n]
        for i, t in enumerate(grid):
            if not fine[i]:
                continue
            keep = np.where(variant, z >= max(t, sure), z >= sure)
            ok, _ = check(n, least, np.where(keep, np.inf, -np.inf))
            fine[i] = ok[0]
    within_at = [float(t) for t, f in zip(grid, fine) if f and t >= sure]
    sure_variant = within_at[0] if within_at else float(grid[-1]) + 1
    return least, sure, sure_variant


least, sure, sure_variant = bounds_for([n for n in single if size_of(n) >= SMALL])
# Under 20 pixels a tuning set keeps a few tens of lines, too few to show
# a wrong share of 0.1%, and a least score chosen on them alone can fall
# to the grid's floor: it is held at 0.968 or above there.
least_small, sure_small, sure_variant_small = bounds_for([n for n in single if size_of(n) < SMALL],
                                                         lowest=0.968)

# ---- Agreeing designs ----

agree = sure
for t in sorted(set(round(z, 2) for n in several for looks_of, _ in judged[n]
                    for _, _, _, z, _, _, _ in looks_of if z < sure), reverse=True):
    if not all(within(n, sure, t, least, sure_variant)[0] for n in several):
        break
    agree = t
agree_small = sure_small  # no two-font set is tuned at 16 pixels

# ---- Writing the model ----

print("tuning halves, as review.cc would judge them with this model:")
for name in judged:
    if size_of(name) < SMALL:
        k, wrong = kept_of(name, sure_small, agree_small, least_small, sure_variant_small)
    else:
        k, wrong = kept_of(name, sure, agree, least, sure_variant)
    n = len(judged[name])
    print("%-30s keeps %5.1f%%, %5.2f%% of them wrong (%d)" % (
        name, 100 * k / n, 100 * wrong / max(k, 1), wrong))
print("least log-odds %.2f (%.2f with a variant near), of agreeing fonts %.2f, least score "
      "%.3f; under %d pixels %.2f (%.2f) and %.3f" % (sure, sure_variant, agree, least, SMALL,
                                                     sure_small, sure_variant_small, least_small))


def num(v):
    t = "%.7g" % v
    return t + ("f" if any(c in t for c in ".e") else ".0f")


weights = ", ".join(num(v) for v in w)
text = """// Written by bench/match_fit.py from the tuning halves of bench/match's
// labelled sets; rerun it rather than edit this.
#include "match/confidence.h"

namespace glyforge::match {

const confidence_model fitted_model = {
    {%s},
    %s,
    %s, %s, %s,
    %s, %s, %s,
    %s, %s,
};

}  // namespace glyforge::match
""" % (weights, num(b), num(sure), num(agree), num(least), num(sure_small), num(agree_small),
       num(least_small), num(sure_variant), num(sure_variant_small))
# Lines of at most 100 columns, as the style has them.
out, line = [], ""
head, _, rest = text.partition("    {")
inner, _, tail = rest.partition("},\n")
for v in inner.split(", "):
    piece = v + ","
    if len(line) + len(piece) + 1 > 94:
        out.append(line)
        line = ""
    line = (line + " " + piece) if line else piece
out.append(line)
text = head + "    {\n" + "\n".join("        " + l for l in out).rstrip(",") + "\n    },\n" + tail
with open(weights_cc, "w") as f:
    f.write(text)
print("wrote %s in %.0f s" % (os.path.relpath(weights_cc, root), time.time() - started))
