#!/usr/bin/env python3
"""Counts the system calls of each phase of `log_bench.exe --count`.

Reads a WINEDEBUG=+relay trace of the bench and, for each pair of marks the
bench left (opens of the named events "upgradelog-bench begin <what>" and
"upgradelog-bench end <what>"), counts the ntdll Nt* calls the marking
thread made in between: the calls Windows makes as system calls. A relay
trace shows calls between modules only, so the loader's own work inside
ntdll is not among them. A 32-bit program under Wine's WoW64 has each of
its calls relayed twice, as the 32-bit ntdll's and again as the 64-bit
ntdll's that WoW64 calls for it (returning above 4 GB): only the first
is the program's, and counts. Each phase is made three times; a count that
differs between rounds is shown as its range.
    count-calls.py <trace>
"""
import collections
import re
import sys

MARK = re.compile(r'^([0-9a-f]+):Call KERNEL32\.OpenEventW\(.*L"upgradelog-bench (begin|end) (.*)"\)')
MARK_DONE = re.compile(r'^([0-9a-f]+):Ret  KERNEL32\.OpenEventW\(')
NT_CALL = re.compile(r'^([0-9a-f]+):Call ntdll\.(Nt\w+)\(.* ret=([0-9a-f]+)$')


def count(lines):
    """{what: [Counter of Nt* names, one per round]}, in the order met."""
    lines = list(lines)
    # A 32-bit program's trace: some Nt* call returns below 4 GB.
    wow64 = any((call := NT_CALL.match(line)) and len(call.group(3)) <= 8 for line in lines)
    rounds = collections.OrderedDict()
    counting = {}  # thread -> (what, Counter), once its begin mark returned
    pending = {}   # thread -> what, while its begin mark is under way
    for line in lines:
        mark = MARK.match(line)
        if mark:
            thread, edge, what = mark.groups()
            if edge == 'begin':
                pending[thread] = what
            elif thread in counting and counting[thread][0] == what:
                rounds.setdefault(what, []).append(counting.pop(thread)[1])
            continue
        done = MARK_DONE.match(line)
        if done and done.group(1) in pending:
            counting[done.group(1)] = (pending.pop(done.group(1)), collections.Counter())
            continue
        call = NT_CALL.match(line)
        if call and wow64 and len(call.group(3)) > 8:
            continue  # the 64-bit half of a 32-bit program's call
        if call and call.group(1) in counting:
            counting[call.group(1)][1][call.group(2)] += 1
    return rounds


def shown(counters):
    totals = [sum(c.values()) for c in counters]
    low, high = min(totals), max(totals)
    total = str(low) if low == high else f'{low}-{high}'
    calls = ', '.join(f'{name} {n}' if n > 1 else name for name, n in sorted(counters[-1].items()))
    return total, calls


def main():
    with open(sys.argv[1], errors='replace') as trace:
        rounds = count(trace)
    if not rounds:
        sys.exit('no marks in the trace: was it made with WINEDEBUG=+relay and log_bench.exe --count?')
    print('System calls (ntdll Nt* calls of the host thread between its marks, WINEDEBUG=+relay):')
    phase = None
    summary = []
    for what, counters in rounds.items():
        this_phase, variant = split(what)
        if this_phase != phase:
            phase = this_phase
            print(f'  {phase}')
        total, calls = shown(counters)
        print(f'    {variant:<28} {total:>5}  {calls}')
        if variant == 'upgradelog.dll':
            summary.append(re.sub(r'[^a-z0-9]+', '_', phase) + f'={total}')
    print('calls ' + ' '.join(summary))


def split(what):
    """'load on safe floor' -> ('load on', 'safe floor'): the phase is the
    first two words ('line' alone is one)."""
    words = what.split(' ')
    cut = 1 if words[0] == 'line' else 2
    return ' '.join(words[:cut]), ' '.join(words[cut:])


if __name__ == '__main__':
    main()
