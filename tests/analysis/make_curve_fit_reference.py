#!/usr/bin/python3
"""Writes curve_fit_reference.txt: scipy's curve_fit on the clean sweeps that
curve_fit_test.cpp builds the same way, as an independent reference.

Run once (needs python3-scipy); the test itself reads only the text file.
Each sweep: x_i = i * dx, y_i = model(x_i) + sigma * sin(1.7 i + 0.3) * cos(0.37 i),
a fixed ripple in place of noise, so that the fit has a minimum to find that
is not the true parameters themselves.
"""
import math
import sys

import numpy as np
from scipy.optimize import curve_fit


def exps(k, fixed=None):
    def f(x, *p):
        y = np.zeros_like(x) + (fixed if fixed is not None else p[2 * k])
        for i in range(k):
            y = y + p[2 * i] * np.exp(-x / p[2 * i + 1])
        return y
    return f


def risedecay(x, a, tr, td, x0, c):
    u = x - x0
    return np.where(x < x0, c, c + a * (np.exp(-u / td) - np.exp(-u / tr)))


def boltzmann(x, b, t, xh, k):
    return b + (t - b) / (1.0 + np.exp((xh - x) / k))


def line(x, a, b):
    return a + b * x


CASES = [
    # name, model key, fixed offset (None: free), n, dx, sigma, true parameters
    ("exp1", "exp1", None, 400, 0.05, 0.5, [-50.0, 3.0, -5.0]),
    ("exp1_fixed", "exp1", -5.0, 400, 0.05, 0.5, [-50.0, 3.0]),
    ("exp2", "exp2", None, 600, 0.05, 0.3, [-40.0, 1.5, -20.0, 8.0, -2.0]),
    ("exp2_fixed", "exp2", -2.0, 600, 0.05, 0.3, [-40.0, 1.5, -20.0, 8.0]),
    ("exp3", "exp3", None, 2000, 0.05, 0.05, [-30.0, 0.8, -20.0, 4.0, -10.0, 20.0, 1.0]),
    ("risedecay", "risedecay", None, 400, 0.05, 0.2, [-60.0, 0.5, 5.0, 2.0, -1.0]),
    ("boltzmann", "boltzmann", None, 200, 0.05, 0.5, [-10.0, 50.0, 5.0, 1.2]),
    ("line", "line", None, 100, 0.1, 0.2, [3.0, -0.7]),
]


def model_of(key, fixed):
    k = {"exp1": 1, "exp2": 2, "exp3": 3}.get(key)
    if k:
        return exps(k, fixed)
    return {"risedecay": risedecay, "boltzmann": boltzmann, "line": line}[key]


def main(out):
    lines = ["# name model offset n dx sigma : true parameters : scipy curve_fit parameters"]
    for name, key, fixed, n, dx, sigma, truth in CASES:
        i = np.arange(n, dtype=float)
        x = i * dx
        f = model_of(key, fixed)
        y = f(x, *truth) + sigma * np.sin(1.7 * i + 0.3) * np.cos(0.37 * i)
        p0 = [v * 1.1 for v in truth]
        p, _ = curve_fit(f, x, y, p0=p0, maxfev=20000, xtol=1e-14, ftol=1e-14)
        p = list(p)
        if key in ("exp2", "exp3"):  # components in order of their time constants
            k = 2 if key == "exp2" else 3
            comps = sorted([(p[2 * c + 1], p[2 * c]) for c in range(k)])
            p = [v for t, a in comps for v in (a, t)] + p[2 * k:]
        offset = "free" if fixed is None else repr(fixed)
        lines.append(" ".join([name, key, offset, str(n), repr(dx), repr(sigma), ":"] +
                              [repr(v) for v in truth] + [":"] + [repr(float(v)) for v in p]))
    with open(out, "w") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "curve_fit_reference.txt")
