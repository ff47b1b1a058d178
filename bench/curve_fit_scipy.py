#!/usr/bin/python3
"""The curve-fit figure, side by side: a whole `kymo run --fit exp2` over
1,000 sweeps of 2,000 samples against a loop of scipy.optimize.curve_fit over
the same 1,000 windows, read back from the same recording with `kymo export`.

    bench/curve_fit_scipy.py build/rel/src/app/cli/kymo [--runs 7] [--scipy-runs 3]

The recording: `kymo synth`, 50 us sampling, an EPSC of 0.5 ms rise and 5 ms
decay from the sweep's start (so two exponentials: A1 e^-t/0.5 + A2 e^-t/5 + C)
and 2 pA rms noise; the fit window is the whole sweep. scipy gets starting
values near, not at, the truth, as a user would give them, and its own
numerical Jacobian (curve_fit's default); a second loop with the analytic
Jacobian is shown for scale.

The machine may be shared: each figure is the best of several runs, and the
ratio is taken on CPU time (user + system), which other programs disturb less
than the wall clock. Needs python3-numpy and python3-scipy.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.optimize import curve_fit

SWEEPS, SAMPLES = 1000, 2000


def exp2(x, a1, t1, a2, t2, c):
    return a1 * np.exp(-x / t1) + a2 * np.exp(-x / t2) + c


def exp2_jac(x, a1, t1, a2, t2, c):
    e1, e2 = np.exp(-x / t1), np.exp(-x / t2)
    return np.stack([e1, a1 * x / t1**2 * e1, e2, a2 * x / t2**2 * e2, np.ones_like(x)], axis=1)


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def time_kymo(kymo, abf, table, runs):
    best_wall = best_cpu = float("inf")
    for _ in range(runs):
        cpu0, wall0 = children_cpu(), time.perf_counter()
        subprocess.run([kymo, "run", abf, "--cursors", "100:100", "--fit", "exp2", "--table", table, "--quiet",
                        "--answers", "cancel"], stdout=subprocess.DEVNULL, check=True)
        best_wall = min(best_wall, time.perf_counter() - wall0)
        best_cpu = min(best_cpu, children_cpu() - cpu0)
    return best_wall, best_cpu


def time_scipy(x, sweeps, runs, jac=None):
    best_wall = best_cpu = float("inf")
    taus = []
    for _ in range(runs):
        cpu0, wall0 = time.process_time(), time.perf_counter()
        taus = []
        for y in sweeps:
            p, _ = curve_fit(exp2, x, y, p0=[100.0, 0.4, -100.0, 4.0, 0.0], maxfev=4000, jac=jac)
            taus.append(sorted([p[1], p[3]]))
        best_wall = min(best_wall, time.perf_counter() - wall0)
        best_cpu = min(best_cpu, time.process_time() - cpu0)
    return best_wall, best_cpu, np.array(taus)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kymo")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--scipy-runs", type=int, default=3)
    args = ap.parse_args()
    kymo = os.path.abspath(args.kymo)
    with tempfile.TemporaryDirectory() as d:
        abf, tsv, table = os.path.join(d, "fit.abf"), os.path.join(d, "fit.tsv"), os.path.join(d, "table.tsv")
        subprocess.run([kymo, "synth", abf, "--sweeps", str(SWEEPS), "--samples", str(SAMPLES), "--interval", "50",
                        "--noise", "0=2", "--event", "0:biexp:0:-83.6:0.5:5"], stdout=subprocess.DEVNULL, check=True)
        subprocess.run([kymo, "export", abf, "-o", tsv], check=True)
        data = np.loadtxt(tsv, skiprows=1, usecols=(1, 2))
        x = data[:SAMPLES, 0]
        sweeps = data[:, 1].reshape(SWEEPS, SAMPLES)

        k_wall, k_cpu = time_kymo(kymo, abf, table, args.runs)
        with open(table) as fh:
            head = fh.readline().rstrip("\n").split("\t")
            rows = [line.rstrip("\n").split("\t") for line in fh]
        cols = [head.index("fit tau1 (ms)"), head.index("fit tau2 (ms)")]
        kymo_taus = np.array([[float(r[c]) for c in cols] for r in rows])

        s_wall, s_cpu, scipy_taus = time_scipy(x, sweeps, args.scipy_runs)
        j_wall, j_cpu, _ = time_scipy(x, sweeps, args.scipy_runs, jac=exp2_jac)

    worst = np.max(np.abs(kymo_taus - scipy_taus) / scipy_taus)
    print(f"{SWEEPS} sweeps of {SAMPLES} samples, two exponentials, best of {args.runs} (kymo) "
          f"and {args.scipy_runs} (scipy) runs; load average {os.getloadavg()[0]:.1f}")
    print(f"  kymo run --fit exp2 (whole process):        {k_wall:7.3f} s wall  {k_cpu:7.3f} s CPU")
    print(f"  scipy curve_fit loop (numerical Jacobian):  {s_wall:7.3f} s wall  {s_cpu:7.3f} s CPU"
          f"  -> kymo {s_cpu / k_cpu:5.1f}x faster (CPU), {s_wall / k_wall:5.1f}x (wall)")
    print(f"  scipy curve_fit loop (analytic Jacobian):   {j_wall:7.3f} s wall  {j_cpu:7.3f} s CPU"
          f"  -> kymo {j_cpu / k_cpu:5.1f}x faster (CPU), {j_wall / k_wall:5.1f}x (wall)")
    print(f"  largest relative difference of tau1, tau2 between kymo and scipy: {worst:.1e}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
