#!/usr/bin/python3
"""The scipy side of the curve-fit figure: scipy.optimize.curve_fit in a loop
over the same 1,000 sweeps of 2,000 samples that bench_curve_fit.cpp fits
(two exponentials plus offset, 0.05 ms apart, noise 2 rms; the noise is
numpy's, not the same draws, which changes nothing in the work).

    bench/curve_fit_scipy.py      # prints the seconds for the 1,000 fits
"""
import time

import numpy as np
from scipy.optimize import curve_fit


def exp2(x, a1, t1, a2, t2, c):
    return a1 * np.exp(-x / t1) + a2 * np.exp(-x / t2) + c


def main():
    x = np.arange(2000) * 0.05
    rng = np.random.default_rng(7)
    clean = exp2(x, 120.0, 0.5, -120.0, 5.0, 0.0)
    sweeps = [clean + rng.normal(0.0, 2.0, x.size) for _ in range(1000)]
    failed = 0
    start = time.perf_counter()
    cpu = time.process_time()
    for y in sweeps:
        try:
            # Starting values as a user would give them: near, not at, the truth.
            curve_fit(exp2, x, y, p0=[100.0, 0.4, -100.0, 4.0, 0.0], maxfev=4000)
        except RuntimeError:
            failed += 1
    seconds = time.perf_counter() - start
    cpu = time.process_time() - cpu
    print(f"scipy curve_fit, 1000 sweeps of 2000 samples, two exponentials: {seconds:.3f} s wall, "
          f"{cpu:.3f} s CPU ({failed} failed)")


if __name__ == "__main__":
    main()
