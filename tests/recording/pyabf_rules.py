#!/usr/bin/env python3
"""Checks that an ABF file is laid out the way other readers rely on.

    pyabf_rules.py FILE.abf

pyABF, a widely used reader, cannot be installed here, so its rules for the
header and the strings are written out below as it applies them: it reads
fixed fields of an ABF 1.x header up to byte 5806 whatever the version; it
finds the ABF 2.x strings after the last two zero bytes in a row of the
strings section and indexes them from there; it reads tags, sweep counts
and the samples from the fields named here. It checks the layout, not the
values (neo_check.py compares the values). Exit status 0 when every rule
holds, 1 with the broken rules printed.
"""
import struct
import sys


def fail(problems, text):
    problems.append(text)


def abf1(data, problems):
    # pyABF unpacks fields at fixed offsets up to nCreatorBuildVersion (5804, 2 bytes).
    if len(data) < 5806:
        fail(problems, "ABF 1.x file of %d bytes: readers take fields up to byte 5806" % len(data))
        return
    u = lambda fmt, at: struct.unpack_from("<" + fmt, data, at)[0]
    acq, episodes = u("i", 10), u("i", 16)
    data_block, tag_block, tags = u("i", 40), u("i", 44), u("i", 48)
    data_format, channels = u("h", 100), u("h", 120)
    per_episode = u("i", 138)
    size = 4 if data_format == 1 else 2
    if channels <= 0 or acq % channels:
        fail(problems, "sample count %d is not a multiple of %d channels" % (acq, channels))
    if data_block * 512 + acq * size > len(data):
        fail(problems, "the samples reach beyond the end of the file")
    if episodes > 0 and per_episode > 0 and acq != episodes * per_episode and u("h", 8) == 5:
        fail(problems, "%d sweeps of %d samples are not the %d samples" % (episodes, per_episode, acq))
    for i in range(max(tags, 0)):
        at = tag_block * 512 + i * 64
        if at + 62 > len(data):
            fail(problems, "tag %d reaches beyond the end of the file" % (i + 1))
            continue
        comment = data[at + 4:at + 60]
        if b"\x00" in comment:
            fail(problems, "tag %d's comment holds zero bytes (recorders pad with blanks): %r" % (i + 1, comment))


def section(data, index):
    return struct.unpack_from("<IIq", data, 76 + 16 * index)


def indexed_strings(data, problems):
    block, size, count = section(data, 9)
    if count <= 0:
        return [""]
    raw = data[block * 512:block * 512 + size]
    text = raw.replace(b"\xb5", b"\x75").decode("ascii", errors="ignore").strip()
    at = text.rfind("\x00\x00")
    if at < 0:
        fail(problems, "the strings section holds no two zero bytes in a row before its strings")
        return []
    return text[at:].split("\x00")[1:]


def abf2(data, problems):
    if len(data) < 512:
        fail(problems, "ABF 2.x file shorter than its file information")
        return
    u = lambda fmt, at: struct.unpack_from("<" + fmt, data, at)[0]
    strings = indexed_strings(data, problems)

    def named(what, index):
        if index < 0 or index >= len(strings):
            fail(problems, "%s is string %d of %d found after the last two zero bytes" % (what, index, len(strings)))

    named("the creator's name", u("I", 60))
    named("the modifier's name", u("I", 68))
    named("the protocol path", u("I", 72))
    p_block, p_bytes, p_count = section(data, 0)
    if p_count > 0:
        named("the file comment", u("i", p_block * 512 + 132))
    a_block, a_bytes, a_count = section(data, 1)
    for i in range(a_count):
        at = a_block * 512 + i * a_bytes
        named("ADC %d's name" % i, u("i", at + 74))
        named("ADC %d's unit" % i, u("i", at + 78))
    d_block, d_bytes, d_count = section(data, 2)
    for i in range(d_count):
        at = d_block * 512 + i * d_bytes
        named("DAC %d's name" % i, u("i", at + 24))
        named("DAC %d's unit" % i, u("i", at + 28))
        if d_bytes >= 122:
            named("DAC %d's file path" % i, u("i", at + 118))
        if d_bytes >= 132:
            named("DAC %d's leak subtraction channel" % i, u("h", at + 130))

    data_block, data_bytes, data_count = section(data, 10)
    channels = a_count
    episodes = u("I", 12)
    if channels <= 0 or data_count % channels:
        fail(problems, "sample count %d is not a multiple of %d channels" % (data_count, channels))
    if data_block * 512 + data_count * data_bytes > len(data):
        fail(problems, "the samples reach beyond the end of the file")
    mode = u("h", p_block * 512) if p_count > 0 else 0
    sweeps = 1 if mode == 3 or episodes == 0 else episodes
    if channels > 0 and mode == 5 and data_count % (sweeps * channels):
        fail(problems, "%d samples are not %d sweeps of %d channels" % (data_count, sweeps, channels))
    t_block, t_bytes, t_count = section(data, 11)
    for i in range(t_count):
        at = t_block * 512 + i * t_bytes
        if at + 64 > len(data):
            fail(problems, "tag %d reaches beyond the end of the file" % (i + 1))
            continue
        comment = data[at + 4:at + 60]
        if b"\x00" in comment:
            fail(problems, "tag %d's comment holds zero bytes (recorders pad with blanks): %r" % (i + 1, comment))


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2])
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    problems = []
    if data[:4] == b"ABF2":
        abf2(data, problems)
    elif data[:4] == b"ABF ":
        abf1(data, problems)
    else:
        problems.append("no ABF signature")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
