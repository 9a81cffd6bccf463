#!/usr/bin/env python3
"""Whole-process timings of lexoria-translit beside ICU's uconv and cat.

Usage: bench_filter.py TRANSLIT CORPUS_DIR [WORK_DIR] [--runs N] [--big-runs N]

CORPUS_DIR is what shared/corpus/make-corpus.sh writes. The 1 MiB inputs are
its ru-1048575 files; the 64 MiB inputs are 64 copies of them, written to
WORK_DIR (default: a temporary folder). Latin inputs are the filter's own GOST
output of the Cyrillic ones. Each pair (filter, uconv) runs back to back in
one round, rounds repeated; medians are reported, with the ratio. For 64 MiB
of Windows-1251 the filter is also set beside `cat FILE > /dev/null`.
Output goes to /dev/null throughout; the page cache is warmed first.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def timed(cmd, stdin_path):
    with open(stdin_path, 'rb') as f, open(os.devnull, 'wb') as out:
        t = time.perf_counter()
        r = subprocess.run(cmd, stdin=f, stdout=out, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - t
    if r.returncode != 0:
        sys.exit('failed: %s: %s' % (' '.join(cmd), r.stderr.decode(errors='replace')))
    return elapsed


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    opts = dict(a[2:].split('=', 1) for a in sys.argv[1:] if a.startswith('--') and '=' in a)
    runs = int(opts.get('runs', 11))
    big_runs = int(opts.get('big-runs', 5))
    translit, corpus = args[0], args[1]
    work = args[2] if len(args) > 2 else tempfile.mkdtemp(prefix='bench-filter.')
    inputs = {}
    for enc, name in (('utf-8', 'ru-1048575.utf8.txt'), ('windows-1251', 'ru-1048575.cp1251.txt')):
        cyr = os.path.join(corpus, name)
        lat = os.path.join(work, 'lat-1m.' + enc)
        with open(cyr, 'rb') as f, open(lat, 'wb') as out:
            subprocess.run([translit, '--table', 'gost', '--encoding', enc], stdin=f, stdout=out,
                           check=True)
        for kind, path in (('cyr', cyr), ('lat', lat)):
            inputs[('1 MiB', enc, kind)] = path
            big = os.path.join(work, '%s-64m.%s' % (kind, enc))
            data = open(path, 'rb').read()
            with open(big, 'wb') as out:
                for _ in range(64):
                    out.write(data)
            inputs[('64 MiB', enc, kind)] = big
    for path in inputs.values():
        subprocess.run(['cat', path], stdout=subprocess.DEVNULL, check=True)

    print('%-7s %-13s %-12s %11s %11s %8s' % ('size', 'encoding', 'direction', 'filter ms',
                                               'uconv ms', 'ratio'))
    for (size, enc, kind), path in sorted(inputs.items()):
        to_latin = kind == 'cyr'
        ours = [translit, '--table', 'gost', '--encoding', enc]
        if not to_latin:
            ours.append('--to-cyrillic')
        rule = 'Russian-Latin/BGN' if to_latin else 'Latin-Russian/BGN'
        theirs = ['uconv', '-c', '-f', enc, '-t', enc, '-x', rule]
        n = runs if size == '1 MiB' else big_runs
        a, b = [], []
        for _ in range(n):
            a.append(timed(ours, path))
            b.append(timed(theirs, path))
        ma, mb = statistics.median(a) * 1000, statistics.median(b) * 1000
        print('%-7s %-13s %-12s %11.1f %11.1f %7.1fx' % (
            size, enc, 'to Latin' if to_latin else 'to Cyrillic', ma, mb, mb / ma))
    path = inputs[('64 MiB', 'windows-1251', 'cyr')]
    a, c = [], []
    for _ in range(big_runs):
        a.append(timed([translit, '--table', 'gost', '--encoding', 'windows-1251'], path))
        c.append(timed(['cat'], path))
    ma, mc = statistics.median(a) * 1000, statistics.median(c) * 1000
    print('64 MiB Windows-1251 to Latin: filter %.1f ms, cat %.1f ms: %.2fx cat' % (ma, mc, ma / mc))


if __name__ == '__main__':
    main()
