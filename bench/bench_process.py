#!/usr/bin/env python3
"""Whole-process timings of lexoria-translit beside cat and cp, run in turn.

Usage: bench_process.py TRANSLIT CORPUS_DIR WORK_DIR [--size-mib=N] [--runs=N]
                        [--rows=cat,threads,pipe,o,small] [--load=N]
                        [--routes=utf-8:cyr,windows-1251:cyr,utf-8:lat,windows-1251:lat]
                        [--disk=DIR] [--keep]
                        [--wine=WINE64 --exe=lexoria-translit.exe]

CORPUS_DIR is what shared/corpus/make-corpus.sh writes; WORK_DIR should be on
tmpfs (/dev/shm), so that the page cache, not a disk, is measured. The inputs
are the 1 MiB corpus in UTF-8 and Windows-1251 and the filter's own GOST Latin
form of each, repeated to N MiB (default 1024). For every route the filter and
`cat FILE > /dev/null` run one after the other, RUNS times (default 7), and
the ratio is taken pair by pair, so that a machine whose speed drifts meanwhile
still gives a fair ratio; medians are printed. Also: the filter on one
processor (`taskset -c 0`, which the filter takes as one thread) against all,
from a pipe against cat through the same pipe, `-o FILE` against `cp` of the
same file (and `cp` of a file of the output's size: the writing alone, where
the output is larger than the input), and the 1 MiB inputs against cat.
--rows picks some of these, --routes some of the routes (ENCODING:cyr is
Cyrillic input, to Latin; ENCODING:lat the other way). --load=N keeps N busy
loops running meanwhile, so that the threads share the processors with other
work. --disk=DIR adds the -o rows with the output (and cp's copy) in DIR, a
folder on a disk, where the file is synced before it replaces the old one.
The large inputs and every output are removed at the end, unless --keep
(WORK_DIR is best on tmpfs, whose memory they take). With --wine, the Windows
build under Wine against this filter on the same inputs instead.
"""
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

ROUTES = (('utf-8', 'cyr', 'UTF-8 to Latin'), ('windows-1251', 'cyr', 'Windows-1251 to Latin'),
          ('utf-8', 'lat', 'UTF-8 to Cyrillic'),
          ('windows-1251', 'lat', 'Windows-1251 to Cyrillic'))


def wall(cmd):
    # A pipeline through the shell; a single command without one, as the
    # shell's own start would weigh on a short run.
    shell = '|' in cmd
    argv = cmd if shell else shlex.split(cmd.replace(' >/dev/null', ''))
    # Messages go to a file, not a pipe: the services Wine starts keep a
    # pipe open after the program has ended.
    with tempfile.TemporaryFile() as err:
        t = time.perf_counter()
        r = subprocess.run(argv, shell=shell, stdout=subprocess.DEVNULL, stderr=err)
        elapsed = time.perf_counter() - t
        if r.returncode != 0:
            err.seek(0)
            sys.exit('failed: %s: %s' % (cmd, err.read().decode(errors='replace')))
    return elapsed


def pair(a, b, runs):
    wall(a)
    wall(b)
    ta, tb, ratio = [], [], []
    for _ in range(runs):
        x, y = wall(a), wall(b)
        ta.append(x)
        tb.append(y)
        ratio.append(x / y)
    return statistics.median(ta), statistics.median(tb), statistics.median(ratio)


def repeat_to(src, dst, size):
    data = open(src, 'rb').read()
    with open(dst, 'wb') as out:
        left = size
        while left > 0:
            out.write(data[:left])
            left -= min(left, len(data))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    opts = dict(a[2:].split('=', 1) for a in sys.argv[1:] if a.startswith('--') and '=' in a)
    translit, corpus, work = args[0], args[1], args[2]
    size = int(opts.get('size-mib', 1024)) << 20
    runs = int(opts.get('runs', 7))
    rows = opts.get('rows', 'cat,threads,pipe,o,small').split(',')
    routes = opts.get('routes')
    routes = [r for r in ROUTES if routes is None or '%s:%s' % r[:2] in routes.split(',')]
    load = [subprocess.Popen(['sh', '-c', 'while :; do :; done'])
            for _ in range(int(opts.get('load', 0)))]
    try:
        measure(translit, corpus, work, size, runs, rows, routes, opts)
    finally:
        for p in load:
            p.kill()


def measure(translit, corpus, work, size, runs, rows, routes, opts):
    os.makedirs(work, exist_ok=True)
    made = []
    try:
        measure_in(translit, corpus, work, size, runs, rows, routes, opts, made)
    finally:
        for path in [] if '--keep' in sys.argv[1:] else made:
            if os.path.exists(path):
                os.remove(path)


def measure_in(translit, corpus, work, size, runs, rows, routes, opts, made):
    small, big = {}, {}
    for enc, name in (('utf-8', 'ru-1048575.utf8.txt'), ('windows-1251', 'ru-1048575.cp1251.txt')):
        small[(enc, 'cyr')] = os.path.join(corpus, name)
        lat = os.path.join(work, 'lat-1m.' + enc)
        with open(small[(enc, 'cyr')], 'rb') as f, open(lat, 'wb') as out:
            subprocess.run([translit, '--table', 'gost', '--encoding', enc], stdin=f, stdout=out,
                           check=True)
        small[(enc, 'lat')] = lat
        for kind in ('cyr', 'lat'):
            if (enc, kind) not in [r[:2] for r in routes]:
                continue
            big[(enc, kind)] = os.path.join(work, '%s-%dm.%s' % (kind, size >> 20, enc))
            made.append(big[(enc, kind)])
            repeat_to(small[(enc, kind)], big[(enc, kind)], size)

    def filt(enc, kind, path, prefix=''):
        direction = '' if kind == 'cyr' else ' --to-cyrillic'
        return '%s%s --table gost --encoding %s%s %s' % (prefix, translit, enc, direction, path)

    print('%-26s %-34s %9s %9s %7s' % ('route', 'A against B', 'A s', 'B s', 'A/B'))

    def show(route, what, a, b):
        ma, mb, r = pair(a, b, runs)
        print('%-26s %-34s %9.4f %9.4f %7.2f' % (route, what, ma, mb, r))

    if 'wine' in opts:
        exe = opts['exe']
        for enc, kind, route in routes:
            path = big[(enc, kind)]
            wine = filt(enc, kind, path).replace(translit, '%s %s' % (opts['wine'], exe), 1)
            show(route, 'Wine, %d MiB' % (size >> 20), wine + ' >/dev/null',
                 filt(enc, kind, path) + ' >/dev/null')
        return
    folders = [('', work)] + ([(' on ' + opts['disk'], opts['disk'])] if 'disk' in opts else [])
    for where, folder in folders:
        made += [os.path.join(folder, 'out.txt'), os.path.join(folder, 'copy.txt')]
    for enc, kind, route in routes:
        path = big[(enc, kind)]
        if 'cat' in rows:
            show(route, 'filter / cat, %d MiB' % (size >> 20),
                 filt(enc, kind, path) + ' >/dev/null', 'cat %s >/dev/null' % path)
        if 'threads' in rows:
            show(route, 'threads / one thread', filt(enc, kind, path) + ' >/dev/null',
                 filt(enc, kind, path, 'taskset -c 0 ') + ' >/dev/null')
        if 'pipe' in rows:
            show(route, 'from a pipe / cat | cat',
                 'cat %s | %s >/dev/null' % (path, filt(enc, kind, '')),
                 'cat %s | cat >/dev/null' % path)
        for where, folder in folders if 'o' in rows else []:
            out = os.path.join(folder, 'out.txt')
            copy = os.path.join(folder, 'copy.txt')
            show(route, '-o FILE%s / cp' % where, filt(enc, kind, '-o %s %s' % (out, path)),
                 'cp %s %s' % (path, copy))
            # The same bytes written: a copy of the output itself.
            show(route, '-o FILE%s / cp of its size' % where,
                 filt(enc, kind, '-o %s %s' % (out, path)), 'cp %s %s' % (out, copy))
        if 'small' in rows:
            show(route, 'filter / cat, 1 MiB', filt(enc, kind, small[(enc, kind)]) + ' >/dev/null',
                 'cat %s >/dev/null' % small[(enc, kind)])


if __name__ == '__main__':
    main()
