#!/usr/bin/env python3
"""The control panel of a real ExpressionEngine site, driven for bench/real_site.sh.

    real_site.py generate GROUPS TEMPLATES BYTES OUT.tsv
        Logs in as the administrator and makes GROUPS template groups section_01... of
        TEMPLATES templates each (index, page_01...), about BYTES bytes of template text
        apiece, through the quillet module's commands (create_group, create_template,
        update_template: EE's own models, which write the template files too). Four
        requests at a time, as the site's PHP server has four workers. Writes one line
        GROUP<TAB>TEMPLATE<TAB>ID a template to OUT.tsv.

    real_site.py fill GROUPS TEMPLATES BYTES OUT.tsv
        The same templates, written straight into the site's database (through the
        mariadb client, as root on the site's socket) and its templates folder, each file
        dated as its row: for sites of thousands of templates, which the commands would
        take many minutes to make. Needs QUILLET_REAL_DB_SOCKET, QUILLET_REAL_DB_NAME and
        QUILLET_REAL_SITE_DIR as well.

    real_site.py edit-to-live RUNS BYTES WAY:GROUP/NAME=TARGET...
        Times RUNS edits of each way, in turn (A B C A B C ...) after one round not
        counted, from the start of the edit until the front end serves the new text.
        WAY:GROUP/NAME=TARGET is one of
            cp:GROUP/NAME=ID       the control panel's template editor: the edit form
                                   read and posted with every field, as a browser does
            WAY:GROUP/NAME=PATH    for any other WAY (volume, sshfs): the file PATH,
                                   written in place
        Each edit replaces the template's text with new text of about BYTES bytes
        holding a marker of its own; the page index.php/GROUP/NAME is then read again
        and again, one request after the other, until it holds the marker. Prints one
        line a way, WAY and three lists of one figure an edit, separated by tabs: the
        ms until the page held the marker, the ms until the save itself returned (the
        file closed, or the form posted), and the pages read.

The site comes from the environment, as scripts/real-site.sh writes it to site.env:
QUILLET_REAL_URL, QUILLET_REAL_CP_URL, QUILLET_REAL_ADMIN_USER, QUILLET_REAL_ADMIN_PASSWORD.
"""

import base64
import html.parser
import http.client
import json
import os
import secrets
import subprocess
import sys
import threading
import time
import urllib.parse

USER_AGENT = "quillet-bench"  # EE binds a control-panel session to its User-Agent
POLL_LIMIT_S = 30


class Session:
    """A browser's cookies for one site: one connection a request, as PHP's server
    closes them."""

    def __init__(self, base_url):
        parts = urllib.parse.urlsplit(base_url)
        self.host, self.port = parts.hostname, parts.port or 80
        self.cookies = {}
        self.lock = threading.Lock()

    def request(self, method, path_and_query, body=None):
        """Returns (status, headers, body); redirects are not followed."""
        headers = {"User-Agent": USER_AGENT}
        with self.lock:
            if self.cookies:
                headers["Cookie"] = "; ".join(f"{k}={v}" for k, v in self.cookies.items())
        if body is not None:
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        connection = http.client.HTTPConnection(self.host, self.port, timeout=120)
        try:
            connection.request(method, path_and_query, body=body, headers=headers)
            answer = connection.getresponse()
            data = answer.read()
            with self.lock:
                for header in answer.msg.get_all("Set-Cookie") or []:
                    name, _, rest = header.partition("=")
                    value = rest.split(";", 1)[0]
                    if value in ("", "deleted"):
                        self.cookies.pop(name.strip(), None)
                    else:
                        self.cookies[name.strip()] = value
            return answer.status, answer.msg, data
        finally:
            connection.close()


def env(name):
    value = os.environ.get(name)
    if not value:
        sys.exit(f"real_site.py: {name} is not set (source the site's site.env)")
    return value


class ControlPanel:
    def __init__(self):
        self.cp_url = env("QUILLET_REAL_CP_URL")
        self.path = urllib.parse.urlsplit(self.cp_url).path  # /admin.php
        self.session = Session(self.cp_url)
        self.xid = ""

    def log_in(self, user, password, module=True):
        """Logs in as a browser does; with `module`, takes the add-on's XID for its commands
        too (a request of the add-on's, which a count of the volume's requests must not
        see)."""
        status, _, page = self.session.request("GET", self.path + "?/cp/login")
        if status != 200:
            sys.exit(f"real_site.py: the login page answered {status}")
        fields = {"username": user, "password": password}
        # A site whose CSRF protection is off has no token on its forms.
        token = csrf_token(page.decode("utf-8", "replace"))
        if token:
            fields["csrf_token"] = token
        body = urllib.parse.urlencode(fields)
        status, headers, _ = self.session.request("POST", self.path + "?/cp/login/authenticate", body)
        if status != 302 or "cp/homepage" not in (headers.get("Location") or ""):
            sys.exit(f"real_site.py: {user} could not log in ({status} {headers.get('Location')})")
        if module:
            self.xid = self.read("create_xid")["XID"]

    def read(self, command, **values):
        query = urllib.parse.urlencode({"S": 0, "C": "modules", "M": "quillet", "P": command, **values})
        return self._answer(command, self.session.request("GET", f"{self.path}?{query}"))

    def change(self, command, **values):
        # The module reads the JSON raw after "&data=": it is not urlencoded.
        body = f"XID={self.xid}&data=" + json.dumps({"command": command, **values})
        return self._answer(command, self.session.request("POST", f"{self.path}?S=0&C=modules&M=quillet&P=api", body))

    def _answer(self, command, reply):
        status, _, data = reply
        try:
            answer = json.loads(data)
        except ValueError:
            sys.exit(f"real_site.py: {command} answered {status} and no JSON: {data[:300]!r}")
        if not answer.get("success"):
            sys.exit(f"real_site.py: {command} failed: {answer.get('error')}")
        if answer.get("XID"):
            self.xid = answer["XID"]
        return answer

    def get(self, cp_path):
        status, _, page = self.session.request("GET", f"{self.path}?/cp/{cp_path}")
        if status != 200:
            sys.exit(f"real_site.py: cp/{cp_path} answered {status}")
        return page.decode("utf-8", "replace")

    def post(self, cp_path, fields):
        return self.session.request("POST", f"{self.path}?/cp/{cp_path}", urllib.parse.urlencode(fields))


def csrf_token(page):
    marker = 'name="csrf_token" value="'
    start = page.find(marker)
    if start < 0:
        return ""
    start += len(marker)
    return page[start:page.find('"', start)]


# --- a control-panel form, as a browser sends it -----------------------------------------


class FormFields(html.parser.HTMLParser):
    """The fields of the form whose action contains ACTION, as a browser submits them:
    inputs (checked boxes and radios only), selected options, text areas, and the
    fields EE draws in the browser from a data-select-react attribute (its "selected"
    values). Buttons are left out: the caller adds the one it presses."""

    def __init__(self, action):
        super().__init__(convert_charrefs=True)
        self.action = action
        self.depth = 0  # inside the form when > 0
        self.fields = []
        self.select = None  # [name, multiple, options, chosen]
        self.option = None  # [value or None, text, selected]
        self.textarea = None  # [name, text]

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "form":
            if self.depth:
                self.depth += 1
            elif self.action in (a.get("action") or ""):
                self.depth = 1
            return
        if not self.depth:
            return
        if "data-select-react" in a:
            self._react(a["data-select-react"])
        name = a.get("name")
        if tag == "input" and name and "disabled" not in a:
            kind = (a.get("type") or "text").lower()
            if kind in ("submit", "button", "image", "reset", "file"):
                return
            if kind in ("checkbox", "radio"):
                if "checked" in a:
                    self.fields.append((name, a.get("value", "on")))
                return
            self.fields.append((name, a.get("value") or ""))
        elif tag == "select" and name and "disabled" not in a:
            self.select = [name, "multiple" in a, [], []]
        elif tag == "option" and self.select is not None:
            self.option = [a.get("value"), "", "selected" in a]
        elif tag == "textarea" and name and "disabled" not in a:
            self.textarea = [name, ""]

    def handle_data(self, data):
        if self.option is not None:
            self.option[1] += data
        if self.textarea is not None:
            self.textarea[1] += data

    def handle_endtag(self, tag):
        if tag == "form" and self.depth:
            self.depth -= 1
        elif tag == "option" and self.option is not None:
            value = self.option[0] if self.option[0] is not None else self.option[1]
            self.select[2].append(value)
            if self.option[2]:
                self.select[3].append(value)
            self.option = None
        elif tag == "select" and self.select is not None:
            name, multiple, options, chosen = self.select
            if not chosen and not multiple and options:
                chosen = options[:1]
            self.fields.extend((name, value) for value in chosen)
            self.select = None
        elif tag == "textarea" and self.textarea is not None:
            # A browser drops the newline that follows <textarea>.
            text = self.textarea[1]
            self.fields.append((self.textarea[0], text[1:] if text.startswith("\n") else text))
            self.textarea = None

    def _react(self, encoded):
        try:
            data = json.loads(base64.b64decode(encoded))
        except ValueError:
            return
        name = data.get("name")
        if not name:
            return
        selected = data.get("selected")
        values = list(selected.keys()) if isinstance(selected, dict) else list(selected or [])
        if data.get("multi"):
            self.fields.extend((name + "[]", str(v)) for v in values)
        else:
            self.fields.append((name, str(values[0]) if values else ""))


def form_fields(page, action):
    parser = FormFields(action)
    parser.feed(page)
    parser.close()
    if not parser.fields:
        sys.exit(f"real_site.py: no form posting to {action} on the page")
    return parser.fields


# --- generated templates ------------------------------------------------------------------

WORDS = ("template layout channel entry field snippet variable member category archive "
         "section header footer article summary related gallery listing detail author "
         "comment search feature update release notes guide product service team").split()


def template_text(group, name, size, marker=""):
    """Plausible template text of about SIZE bytes for GROUP/NAME; the first paragraph
    holds MARKER (the edits change only that)."""
    seed = sum(map(ord, group + "/" + name))
    words = lambda n, k: " ".join(WORDS[(seed + k * 7 + i * 3) % len(WORDS)] for i in range(n))
    head = (
        "{!-- " + f"{group}/{name}: generated for the benchmark" + " --}\n"
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
        "\t<meta charset=\"utf-8\">\n"
        f"\t<title>{name.replace('_', ' ').title()} | {{site_name}}</title>\n"
        "\t<link rel=\"stylesheet\" href=\"{path='common/styles'}\">\n"
        "</head>\n<body class=\"" + group + "\">\n"
        "\t<header><h1><a href=\"{homepage}\">{site_name}</a></h1></header>\n"
        f"\t<p class=\"revision\">{marker or 'first text'}</p>\n"
        "\t{if logged_in}<p class=\"greeting\">Hello, {screen_name}.</p>{/if}\n"
        "\t<main>\n"
        "\t\t{exp:channel:entries channel=\"blog\" limit=\"2\" dynamic=\"no\" "
        "disable=\"categories|category_fields|member_data|pagination\"}\n"
        "\t\t<article>\n\t\t\t<h2><a href=\"{url_title_path='blog/entry'}\">{title}</a></h2>\n"
        "\t\t\t<p class=\"date\">{entry_date format=\"%F %d, %Y\"}</p>\n"
        "\t\t</article>\n"
        "\t\t{if no_results}<p>No entries yet.</p>{/if}\n"
        "\t\t{/exp:channel:entries}\n"
    )
    tail = (
        "\t</main>\n"
        "\t<footer><p>&copy; {current_time format=\"%Y\"} {site_name}</p></footer>\n"
        "</body>\n</html>\n"
    )
    body = ""
    for k in range(1, size):
        part = f"\t\t<section id=\"part-{k}\">\n\t\t\t<h3>{words(3, k).title()}</h3>\n" \
               f"\t\t\t<p>{words(18, k)}.</p>\n\t\t</section>\n"
        if body and len(head) + len(body) + len(part) + len(tail) > size:
            break
        body += part
    return head + body + tail


def generate(groups, templates, size, out_path):
    cp = ControlPanel()
    cp.log_in(env("QUILLET_REAL_ADMIN_USER"), env("QUILLET_REAL_ADMIN_PASSWORD"))
    width = len(str(groups))
    group_ids = []
    for g in range(1, groups + 1):
        name = f"section_{g:0{width}d}"
        group_ids.append((name, cp.change("create_group", group_name=name)["group_id"]))
    # EE makes an index template in every group that has none when it reads the
    # templates folder (as list_all does): each group has one from the start.
    names = ["index"] + [f"page_{t:0{len(str(templates))}d}" for t in range(1, templates)]
    work = [(group, gid, name) for group, gid in group_ids for name in names]
    rows = []
    failures = []
    lock = threading.Lock()

    def worker(items):
        try:
            for group, gid, name in items:
                tid = cp.change("create_template", group_id=gid, name=name, type="webpage")["template_id"]
                text = template_text(group, name, size).encode()
                cp.change("update_template", id=tid, template_data=base64.b64encode(text).decode())
                with lock:
                    rows.append((group, name, tid))
        except SystemExit as failure:
            with lock:
                failures.append(str(failure))

    threads = [threading.Thread(target=worker, args=(work[i::4],)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        sys.exit(failures[0])
    with open(out_path, "w") as out:
        for group, name, tid in sorted(rows):
            out.write(f"{group}\t{name}\t{tid}\n")


def fill(groups, templates, size, out_path):
    """The same site as generate() makes, written straight into the database and the
    templates folder as ExpressionEngine keeps them (a row, and its file no newer than
    the row), for sizes the add-on's commands would take many minutes to make."""
    socket, database = env("QUILLET_REAL_DB_SOCKET"), env("QUILLET_REAL_DB_NAME")
    folder = os.path.join(env("QUILLET_REAL_SITE_DIR"), "system/user/templates/default_site")

    def sql(statements):
        run = subprocess.run(["mariadb", "--no-defaults", f"--socket={socket}", "-uroot", "-N", "-B", database],
                             input=statements.encode(), capture_output=True)
        if run.returncode != 0:
            sys.exit(f"real_site.py: the database refused the site: {run.stderr.decode()[:300]}")
        return run.stdout.decode()

    def quoted(text):
        return "X'" + text.encode().hex() + "'" if text else "''"

    width = len(str(groups))
    names = ["index"] + [f"page_{t:0{len(str(templates))}d}" for t in range(1, templates)]
    now = int(time.time())
    group_names = [f"section_{g:0{width}d}" for g in range(1, groups + 1)]
    order = int(sql("SELECT COALESCE(MAX(group_order), 0) FROM exp_template_groups").strip() or 0)
    sql("INSERT INTO exp_template_groups (site_id, group_name, group_order, is_site_default) VALUES "
        + ",".join(f"(1, '{name}', {order + i + 1}, 'n')" for i, name in enumerate(group_names)) + ";")
    group_ids = {}
    for line in sql("SELECT group_name, group_id FROM exp_template_groups WHERE site_id = 1").splitlines():
        name, gid = line.split("\t")
        group_ids[name] = int(gid)
    rows = []
    for group in group_names:
        os.makedirs(os.path.join(folder, group + ".group"), exist_ok=True)
        values = []
        for name in names:
            text = template_text(group, name, size)
            with open(os.path.join(folder, group + ".group", name + ".html"), "w") as f:
                f.write(text)
            os.utime(os.path.join(folder, group + ".group", name + ".html"), (now, now))
            values.append(f"(1, {group_ids[group]}, '{name}', 'webpage', {quoted(text)}, '', {now}, 1)")
        for start in range(0, len(values), 200):
            sql("INSERT INTO exp_templates (site_id, group_id, template_name, template_type, template_data, "
                "template_notes, edit_date, last_author_id) VALUES " + ",".join(values[start:start + 200]) + ";")
    ids = sql("SELECT g.group_name, t.template_name, t.template_id FROM exp_templates t JOIN exp_template_groups g "
              f"ON g.group_id = t.group_id WHERE g.group_name LIKE 'section\\_%'")
    for line in ids.splitlines():
        group, name, tid = line.split("\t")
        if group in group_ids:
            rows.append((group, name, int(tid)))
    with open(out_path, "w") as out:
        for group, name, tid in sorted(rows):
            out.write(f"{group}\t{name}\t{tid}\n")


# --- edit to live -------------------------------------------------------------------------


def edit_to_live(runs, size, targets):
    front = Session(env("QUILLET_REAL_URL"))
    front_path = urllib.parse.urlsplit(env("QUILLET_REAL_URL")).path.rstrip("/")
    cp = None
    ways = []
    for target in targets:
        label, _, where = target.partition("=")
        way, _, page = label.partition(":")
        if page.count("/") != 1:
            sys.exit(f"real_site.py: {target}: expected WAY:GROUP/NAME=TARGET")
        if way == "cp":
            if cp is None:
                cp = ControlPanel()
                # The template editor's form carries its own token: the add-on is not
                # asked, so the requests it hears are the volume's.
                cp.log_in(env("QUILLET_REAL_ADMIN_USER"), env("QUILLET_REAL_ADMIN_PASSWORD"),
                          module=False)
            ways.append((way, "cp", page, where))
        elif os.path.isfile(where):
            ways.append((way, "file", page, where))
        else:
            sys.exit(f"real_site.py: {target}: {where} is not a file")
    def live(page, marker):
        """The number of page loads until the page held MARKER."""
        deadline = time.monotonic() + POLL_LIMIT_S
        loads = 0
        while time.monotonic() < deadline:
            status, _, body = front.request("GET", f"{front_path}/index.php/{page}")
            loads += 1
            if marker.encode() in body:
                return loads
        sys.exit(f"real_site.py: {page} did not show the edit within {POLL_LIMIT_S} s (last answer {status})")

    def edit(label, kind, page, where, marker):
        """(ms until live, ms until the save returned, page loads)"""
        group, name = page.split("/")
        text = template_text(group, name, size, marker)
        start = time.monotonic()
        if kind == "file":
            with open(where, "w") as f:  # in place: O_TRUNC, write, close
                f.write(text)
        else:
            action = f"design/template/edit/{where}"
            fields = [(k, v) for k, v in form_fields(cp.get(action), action) if k != "template_data"]
            fields += [("template_data", text), ("submit", "save")]
            status, headers, _ = cp.post(action, fields)
            if status != 302:
                sys.exit(f"real_site.py: saving {page} in the template editor answered {status}")
        saved = time.monotonic()
        loads = live(page, marker)
        return (time.monotonic() - start) * 1000, (saved - start) * 1000, loads

    results = {label: [] for label, *_ in ways}
    for round_ in range(runs + 1):
        for label, kind, page, where in ways:
            marker = f"edit {label} {round_} {secrets.token_hex(6)}"
            result = edit(label, kind, page, where, marker)
            if round_ > 0:
                results[label].append(result)
    for label, *_ in ways:
        columns = zip(*results[label])
        print(label + "\t" + "\t".join(" ".join(f"{v:.1f}" if isinstance(v, float) else str(v) for v in column)
                                     for column in columns))


def main(argv):
    if len(argv) == 6 and argv[1] == "generate":
        generate(int(argv[2]), int(argv[3]), int(argv[4]), argv[5])
    elif len(argv) == 6 and argv[1] == "fill":
        fill(int(argv[2]), int(argv[3]), int(argv[4]), argv[5])
    elif len(argv) >= 5 and argv[1] == "edit-to-live":
        edit_to_live(int(argv[2]), int(argv[3]), argv[4:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    try:
        main(sys.argv)
    except KeyboardInterrupt:
        sys.exit(130)
