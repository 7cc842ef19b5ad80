#!/usr/bin/env python3
# Loads a generated docs page in headless Chromium and drives its search box.
# Usage: docs_page_browser.py PAGE.html SCREENSHOT.png ; prints "ok" on success.
import pathlib
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

TABLES = [("api-table", "search-empty"), ("stdlib-table", "stdlib-search-empty"),
          ("search-index-table", "index-search-empty")]


def fail(message):
    print(message)
    sys.exit(1)


# One round trip per check: each table's rows as (search text, shown) and
# whether its "no match" row is shown.
STATE = """
return arguments[0].map(function (ids) {
  var table = document.getElementById(ids[0]);
  var shown = function (el) { return el.getClientRects().length > 0; };
  var rows = Array.prototype.slice.call(table.querySelectorAll("tr[data-search]"));
  return [shown(table), rows.map(function (r) { return [r.getAttribute("data-search"), shown(r)]; }),
          shown(document.getElementById(ids[1]))];
});
"""


def check(driver, query):
    for (table_id, empty_id), (table_shown, rows, empty_shown) in zip(TABLES, driver.execute_script(STATE, TABLES)):
        if not table_shown:
            fail(f"{table_id} not rendered")
        visible = 0
        for text, shown in rows:
            wanted = query == "" or query in text.lower()
            if shown != wanted:
                fail(f"{table_id}: row {text!r} shown={shown} for {query!r}")
            visible += wanted
        if empty_shown != (len(rows) > 0 and visible == 0):
            fail(f"{empty_id}: shown={empty_shown} for {query!r}")
        yield table_id, len(rows), visible


def type_query(box, text):
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(Keys.BACKSPACE)
    if text:
        box.send_keys(text)


def main():
    page, shot = pathlib.Path(sys.argv[1]).resolve(), sys.argv[2]
    options = webdriver.ChromeOptions()
    for arg in ("--headless", "--no-sandbox", "--disable-gpu", "--window-size=1280,1600"):
        options.add_argument(arg)
    options.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.get(page.as_uri())
        box = driver.find_element(By.ID, "symbol-search")
        counts = list(check(driver, ""))
        if any(total == 0 for _, total, _ in counts[1:]):
            fail(f"empty tables: {counts}")
        type_query(box, "json.parse")
        matched = list(check(driver, "json.parse"))
        if matched[1][2] == 0 or matched[2][2] == 0:
            fail(f"json.parse matched nothing: {matched}")
        driver.save_screenshot(shot)
        type_query(box, "zz-no-such-entry-zz")
        if any(visible for _, _, visible in check(driver, "zz-no-such-entry-zz")):
            fail("rows left for a query matching nothing")
        type_query(box, "")
        restored = list(check(driver, ""))
        if restored != counts:
            fail(f"rows not restored: {restored} vs {counts}")
    finally:
        driver.quit()
    print("ok")


main()
