#!/usr/bin/python3
"""Measures the first look of ptntool match alone: on the tuning halves of
bench/match's labelled sets (the report halves with --report), how often
the ranking by shape puts the true character first and among the first
five, before the second look, as bench/match_rank.cc ranks them with this
tree's libraries. A change of the shapes is measured in seconds, where
bench/match takes the second look too.

Usage: bench/match_rank.py [--report]   (after bench/match has made the sets)
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import match_sets  # noqa: E402

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.join(root, "build-bench")


def build_tool():
    match_sets.build_ptntool()
    return match_sets.build_tool("match_rank")


def main():
    half = "report" if "--report" in sys.argv[1:] else "tune"
    tool = build_tool()
    work = os.environ.get("BENCH_MATCH_SETS", os.path.join(build, "match-sets"))
    sets = match_sets.make_sets(os.path.join(build, "ptntool"), work, half)
    print("%-30s %6s %6s %6s" % ("set / fonts (" + half + ")", "glyphs", "top-1", "top-5"))
    runs = []
    for name, ptn, truth, against in sets:
        truth_file = ptn[:-len(".ptn")] + ".truth"
        if not os.path.exists(truth_file):  # a bolder set: its plain set's truth
            truth_file = os.path.join(work, "%s-%s.truth" % (
                "eten-ming-24-ming" if "eten" in ptn else "hei-24-ming", half))
        runs.append((name, subprocess.Popen([tool, ptn, truth_file] + against,
                                            stdout=subprocess.PIPE, text=True)))
        if len(runs) >= 2:
            report(*runs.pop(0))
    for r in runs:
        report(*r)


def report(name, p):
    n, top1, top5 = map(int, p.communicate()[0].split())
    print("%-30s %6d %5.1f%% %5.1f%%" % (name, n, 100.0 * top1 / n, 100.0 * top5 / n), flush=True)


if __name__ == "__main__":
    main()
