#!/usr/bin/python3
"""The browser page's costs, in headless Chromium:

- the page's transferred size, each file compressed with gzip -9;
- from navigation to a usable page, beside an empty page that compiles the
  same WebAssembly module and does nothing else (cold loads: cache and
  storage cleared before each; medians, the two pages in turn);
- a key typed in terminal mode at the end and in the middle of a 1 MiB text,
  from the input event to the other pane updated, and to the frame drawn;
- the whole-text conversion of that text, until the frame is drawn.

    bash scripts/web.sh --build
    bash ../shared/corpus/make-corpus.sh /tmp/corpus
    /usr/bin/python3 bench/bench_page.py build-web/site /tmp/corpus/ru-1048575.cp1251.txt
"""
import gzip
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web", "tests"))
from test_page import Server, make_driver  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

EMPTY_HTML = """<!DOCTYPE html><html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'self'; script-src 'self' 'wasm-unsafe-eval'">
<script src="empty.js"></script></head><body></body></html>
"""
EMPTY_JS = """WebAssembly.compileStreaming(fetch("lexoria.wasm")).then(() => {
    document.body.dataset.ready = "1";
    window.readyAt = performance.now();
});
"""


def compressed_size(site):
    total = 0
    rows = []
    for name in sorted(os.listdir(site)):
        if name.startswith("empty."):
            continue
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        z = len(gzip.compress(data, 9))
        rows.append((name, len(data), z))
        total += z
    return rows, total


def cold(driver):
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
    driver.execute_cdp_cmd("Storage.clearDataForOrigin", {"origin": ORIGIN, "storageTypes": "all"})


def load_time(driver, url, ready_js):
    cold(driver)
    driver.get(url)
    WebDriverWait(driver, 30).until(lambda d: d.execute_script(
        "return document.body && document.body.dataset.ready === '1'"))
    return driver.execute_script(ready_js)


def main():
    global ORIGIN
    site_in, corpus = sys.argv[1], sys.argv[2]
    runs = int(os.environ.get("LEXORIA_BENCH_RUNS", "10"))
    work = tempfile.mkdtemp(prefix="lexoria-bench-page-")
    site = os.path.join(work, "site")
    shutil.copytree(site_in, site)
    with open(os.path.join(site, "empty.html"), "w") as f:
        f.write(EMPTY_HTML)
    with open(os.path.join(site, "empty.js"), "w") as f:
        f.write(EMPTY_JS)
    server = Server(site)
    server.start()
    ORIGIN = server.url.rstrip("/")
    downloads = os.path.join(work, "downloads")
    os.mkdir(downloads)
    driver = make_driver(downloads, os.path.join(work, "profile"))
    driver.set_script_timeout(120)
    try:
        rows, total = compressed_size(site_in)
        print("transferred size (gzip -9):")
        for name, raw, z in rows:
            print("  %-14s %9d bytes, %8d compressed" % (name, raw, z))
        print("  total %d bytes compressed (%.1f KB)" % (total, total / 1000))

        driver.get(server.url)
        page, empty = [], []
        for _ in range(runs):
            page.append(load_time(driver, server.url, "return window.lexoria.readyAt"))
            empty.append(load_time(driver, server.url + "empty.html", "return window.readyAt"))
        pm, em = statistics.median(page), statistics.median(empty)
        print("load to usable page: page %.1f ms, empty page with the module %.1f ms "
              "(median of %d each): %.2fx" % (pm, em, runs, pm / em))

        driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": False})
        driver.get(server.url)
        WebDriverWait(driver, 30).until(lambda d: d.execute_script(
            "return document.body.dataset.ready === '1'"))
        driver.execute_script("localStorage.clear()")
        driver.get(server.url)
        WebDriverWait(driver, 30).until(lambda d: d.execute_script(
            "return document.body.dataset.ready === '1'"))
        # Terminal mode on, Cyrillic to Latin (the defaults); the corpus opened.
        driver.find_element(By.CSS_SELECTOR, "#openFile").send_keys(os.path.abspath(corpus))
        WebDriverWait(driver, 30).until(lambda d: d.execute_script(
            "return window.lexoria.paneText()[1].length > 0"))
        length = driver.execute_script("return window.lexoria.paneText()[0].length")
        print("text: %d characters in the upper pane, %d in the lower" % (
            length, driver.execute_script("return window.lexoria.paneText()[1].length")))

        whole = []
        for _ in range(runs):
            whole.append(driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                const t = performance.now();
                document.querySelector('.tools [data-cmd="32771"]').click();
                requestAnimationFrame(() => setTimeout(() => done(performance.now() - t), 0));
            """))
        print("whole-text conversion Cyrillic to Latin: median %.1f ms (min %.1f, max %.1f)" % (
            statistics.median(whole), min(whole), max(whole)))

        upper = driver.find_element(By.CSS_SELECTOR, "#cyr")
        keys = int(os.environ.get("LEXORIA_BENCH_KEYS", "100"))
        for where in ("end", "middle"):
            driver.execute_script("""
                const p = document.getElementById('cyr');
                p.focus();
                const block = arguments[0] === 'end' ? p.lastChild : p.children[p.children.length >> 1];
                const node = block.firstChild;
                const at = arguments[0] === 'end' ? node.length : node.length >> 1;
                const r = document.createRange();
                r.setStart(node, at);
                getSelection().removeAllRanges();
                getSelection().addRange(r);
                window.lexoria.timings.length = 0;
            """, where)
            for i in range(keys):
                upper.send_keys("щ" if i % 2 == 0 else "ж")
            WebDriverWait(driver, 10).until(lambda d: d.execute_script(
                "return window.lexoria.timings.length") >= keys)
            t = driver.execute_script("return window.lexoria.timings")
            handled = sorted(x["handled"] for x in t)
            shown = sorted(x["shown"] for x in t)
            p95 = lambda v: v[min(len(v) - 1, int(len(v) * 0.95))]  # noqa: E731
            print("key at the %s, %d keys: handled median %.2f ms (p95 %.2f); "
                  "drawn median %.2f ms (p95 %.2f)" % (
                      where, keys, statistics.median(handled), p95(handled),
                      statistics.median(shown), p95(shown)))
        ok = driver.execute_script("""
            const [c, l] = window.lexoria.paneText();
            return window.lexoria.convertText(c, true) === l;
        """)
        print("lower pane equals a full conversion after the keys: %s" % ok)
    finally:
        driver.quit()
        server.stop()
        shutil.rmtree(work, ignore_errors=True)


ORIGIN = ""
if __name__ == "__main__":
    main()
