#!/usr/bin/env python3
"""Reads an ABF 1.x file with neo, an independent reader, and compares every
sample with the values our reader decodes.

    neo_check.py FILE.abf EXPECTED.f32 SWEEPS CHANNELS SAMPLES [ULPS [LENGTHS]]

EXPECTED.f32 holds little-endian float32 values, sweep by sweep, channel by
channel (sampling position order). Exit 0 when neo finds the same number of
sweeps, channels and samples and every value is equal (or within ULPS units
in the last place: neo scales in double precision, our reader in single, so
factors that are not powers of two may round differently); 1 otherwise, with
the first difference printed. LENGTHS ("300,1200,700") gives each sweep its
own samples per channel; SAMPLES is then the longest.
"""
import sys

import numpy as np
import neo


def main():
    path, expected_path = sys.argv[1], sys.argv[2]
    sweeps, channels, samples = (int(a) for a in sys.argv[3:6])
    ulps = int(sys.argv[6]) if len(sys.argv) > 6 else 0
    lengths = [int(n) for n in sys.argv[7].split(",")] if len(sys.argv) > 7 else [samples] * sweeps
    flat = np.fromfile(expected_path, dtype="<f4")
    if flat.size != channels * sum(lengths):
        print("expected file holds %d values, not %d" % (flat.size, channels * sum(lengths)))
        return 1
    expected, at = [], 0
    for n in lengths:
        expected.append(flat[at:at + channels * n].reshape(channels, n))
        at += channels * n
    block = neo.io.AxonIO(filename=path).read_block(signal_group_mode="split-all")
    segments = [[np.asarray(s.magnitude, dtype=np.float32).reshape(-1) for s in seg.analogsignals]
                for seg in block.segments]
    if len(segments) == 1 and sweeps > 1:
        # neo reads a recording without a synch array as one stretch of all
        # its sweeps: cut it into sweeps again.
        whole = segments[0]
        if any(v.size != sum(lengths) for v in whole):
            print("neo reads one stretch of %s samples, we read %d sweeps of %d"
                  % ([v.size for v in whole], sweeps, samples))
            return 1
        starts = np.cumsum([0] + lengths)
        segments = [[v[starts[k]:starts[k + 1]] for v in whole] for k in range(sweeps)]
    if len(segments) != sweeps:
        print("neo reads %d sweeps, we read %d" % (len(segments), sweeps))
        return 1
    for k, signals in enumerate(segments):
        if len(signals) != channels:
            print("sweep %d: neo reads %d channels, we read %d" % (k + 1, len(signals), channels))
            return 1
        for p, values in enumerate(signals):
            if values.size != lengths[k]:
                print("sweep %d channel %d: neo reads %d samples, we read %d" % (k + 1, p, values.size, lengths[k]))
                return 1
            want = expected[k][p]
            allowed = ulps * np.spacing(np.abs(want))
            diff = np.nonzero(np.abs(values.astype(np.float64) - want) > allowed)[0]
            if diff.size:
                j = diff[0]
                print("sweep %d channel %d sample %d: neo %r, we %r (%d samples differ)"
                      % (k + 1, p, j, float(values[j]), float(want[j]), diff.size))
                return 1
    print("neo agrees: %d sweeps x %d channels x %d samples" % (sweeps, channels, samples))
    return 0


if __name__ == "__main__":
    sys.exit(main())
