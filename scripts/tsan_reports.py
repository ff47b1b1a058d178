#!/usr/bin/env python3
"""Sorts ThreadSanitizer reports by where the racing accesses happen.

    tsan_reports.py LOG...

Qt is not built with ThreadSanitizer here: its mutexes and atomics are not
seen, so its own event queues and thread pool give reports in which both
racing accesses are made inside Qt, and a call queued to the interface thread
(QMetaObject::invokeMethod, delivered by QObject::event) looks as if the data
it carries were shared without a lock. A report in which one of the racing
accesses is made by Kymotrac's own code, other than such a hand-over, is a
race of ours. Exits 1 when there is one, printing it; otherwise prints how
many reports of each kind there were.
"""
import re
import sys


def racing_stacks(report):
    sections = re.split(r"\n  (?=(?:Previous )?(?:[Aa]tomic )?(?:[Ww]rite|[Rr]ead) of size)", report)
    for section in sections[1:3]:
        section = section.split("\n\n")[0]
        yield [line for line in section.splitlines()
               if re.match(r"\s+#\d", line) and "libsanitizer" not in line]


def top_is_ours(frames):
    return bool(frames) and re.search(r"\(lib(Qt6|glib|dbus|fontconfig|freetype|c\.so|stdc)", frames[0]) is None


def queued_hand_over(stacks):
    """One access posts a queued call, the other runs in its delivery."""
    text = ["\n".join(frames) for frames in stacks]
    posts = any(re.search(r"invokeMethod|postEvent", s) for s in text)
    delivers = any(re.search(r"QObject::event|sendPostedEvents|notify_helper|qobjectdefs_impl\.h|"
                             r"QMetaCallEvent", s) for s in text)
    return posts and delivers


def main(paths):
    ours, inside_qt, handed_over = [], 0, 0
    for path in paths:
        for report in open(path, errors="replace").read().split("=================="):
            if "WARNING: ThreadSanitizer" not in report:
                continue
            stacks = list(racing_stacks(report))
            if queued_hand_over(stacks):
                handed_over += 1
            elif any(top_is_ours(frames) for frames in stacks if frames):
                ours.append(report)
            else:
                inside_qt += 1
    for report in ours:
        print(report)
    print(f"ThreadSanitizer: {len(ours)} report(s) with a racing access in our code, "
          f"{handed_over} hand-over(s) through queued calls, "
          f"{inside_qt} with both accesses inside Qt or system libraries")
    return 1 if ours else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
