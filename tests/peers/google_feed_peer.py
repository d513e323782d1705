"""HTTPS stand-in for the Google contacts data feed (protocol version 3.0) on 127.0.0.1.

Usage: google_feed_peer.py <work folder> --cert <pem> --key <pem>; prints "PORT <n>".

The account is read from <folder>/feed.json at each request:
  {"account": "user@example.test", "token": "at-1", "page_size": 2,
   "groups": ["<entry>...</entry>", ...], "contacts": ["<entry>...</entry>", ...],
   "next_override": {"groups": href, "contacts": href},     (optional)
   "fail_start": n,          (optional) the page starting at entry n answers 404
   "endless": true,          (optional) every page links on; entries are served round and round
   "page_delay": seconds}    (optional) each page's body comes that much later
Groups are served at /m8/feeds/groups/<account>/full and contacts at
/m8/feeds/contacts/<account>/full, page_size entries a page with a "next" link; a "group" query
keeps only the contacts with a groupMembershipInfo of that id. A request whose Authorization is
not "OAuth <token>" gets Google's HTML error page with status 401. HEAD answers with the headers
of the GET. Every request is appended to <folder>/requests.jsonl (method, path, query,
authorization, gdata-version, and for HEAD the size the client should learn from it).
"""

import html
import json
import os
import re
import sys
import time
from urllib.parse import parse_qs, quote, unquote, urlsplit
from xml.sax.saxutils import quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import https_peer  # noqa: E402

FEED_HEAD = ("<?xml version='1.0' encoding='UTF-8'?>\n"
             "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:openSearch='http://a9.com/-/spec/opensearch/1.1/'"
             " xmlns:gContact='http://schemas.google.com/contact/2008'"
             " xmlns:batch='http://schemas.google.com/gdata/batch' xmlns:gd='http://schemas.google.com/g/2005'>")

ERROR_PAGE = ("<HTML>\n<HEAD>\n<TITLE>Token invalid - Invalid token: Cannot parse referred token string</TITLE>\n"
              "</HEAD>\n<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\n<H1>Token invalid</H1>\n"
              "<H2>Error 401</H2>\n</BODY>\n</HTML>\n")


def membership_of(entry, group_id):
    hrefs = re.findall(r"groupMembershipInfo[^>]*?href=['\"]([^'\"]*)['\"]", entry)
    return group_id in [html.unescape(h) for h in hrefs]


def main():
    args = https_peer.arguments()
    folder = args.folder

    class Handler(https_peer.Handler):
        def page(self):
            with open(os.path.join(folder, "feed.json"), encoding="utf-8") as f:
                feed = json.load(f)
            parts = urlsplit(self.path)
            query = parse_qs(parts.query, keep_blank_values=True)
            account = quote(feed["account"], safe="")
            if self.headers.get("Authorization") != "OAuth " + feed["token"]:
                return 401, "text/html; charset=UTF-8", ERROR_PAGE
            kind = None
            for name in ("groups", "contacts"):
                if parts.path == f"/m8/feeds/{name}/{account}/full":
                    kind = name
            if kind is None:
                return 404, "text/html; charset=UTF-8", "<HTML>\n<HEAD>\n<TITLE>Not Found</TITLE>\n</HEAD>\n</HTML>\n"
            entries = feed.get(kind, [])
            if kind == "contacts" and "group" in query:
                group_id = query["group"][0]
                entries = [e for e in entries if membership_of(e, group_id)]
            size = feed.get("page_size", 25)
            start = int(query.get("start-index", ["1"])[0])
            if start == feed.get("fail_start"):
                return 404, "text/html; charset=UTF-8", "<HTML>\n<HEAD>\n<TITLE>Not Found</TITLE>\n</HEAD>\n</HTML>\n"
            chosen = entries[start - 1:start - 1 + size]
            if feed.get("endless") and entries:
                chosen = [entries[(start - 1 + i) % len(entries)] for i in range(size)]
            base = f"https://127.0.0.1:{self.server.server_address[1]}{parts.path}"
            links = [f"<link rel='self' type='application/atom+xml' href={quoteattr(base)}/>"]
            if start - 1 + size < len(entries) or feed.get("endless"):
                next_query = {k: v[0] for k, v in query.items() if k not in ("start-index", "max-results")}
                next_query["start-index"] = str(start + size)
                next_query["max-results"] = str(size)
                href = base + "?" + "&".join(f"{k}={quote(v, safe='')}" for k, v in next_query.items())
                href = feed.get("next_override", {}).get(kind, href)
                links.append(f"<link rel='next' type='application/atom+xml' href={quoteattr(href)}/>")
            body = (FEED_HEAD + f"<id>{feed['account']}</id><updated>2026-12-14T08:00:00.000Z</updated>"
                    f"<title>{kind}</title>" + "".join(links) +
                    f"<openSearch:totalResults>{len(entries)}</openSearch:totalResults>"
                    f"<openSearch:startIndex>{start}</openSearch:startIndex>"
                    f"<openSearch:itemsPerPage>{size}</openSearch:itemsPerPage>" + "".join(chosen) + "</feed>\n")
            return 200, "application/atom+xml; charset=UTF-8", body

        def answer(self, head_only):
            status, content_type, body = self.page()
            data = body.encode("utf-8")
            reason = self.responses[status][0]
            headers = [("Content-Type", content_type), ("Content-Length", str(len(data))),
                       ("GData-Version", "3.0")]
            record = {"method": self.command, "path": urlsplit(self.path).path,
                      "query": {k: v[0] for k, v in parse_qs(urlsplit(self.path).query, keep_blank_values=True).items()},
                      "url": unquote(self.path), "authorization": self.headers.get("Authorization", ""),
                      "gdata-version": self.headers.get("GData-Version", ""), "status": status}
            if head_only:
                lines = [f"HTTP/1.1 {status} {reason}"] + [f"{k}: {v}" for k, v in headers if k != "Content-Length"]
                record["expected_length"] = len(data) + sum(len(line) + 2 for line in lines)
            https_peer.append_line(os.path.join(folder, "requests.jsonl"), record)
            self.send_response_only(status, reason)
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            if not head_only:
                time.sleep(https_peer.read_json(os.path.join(folder, "feed.json")).get("page_delay", 0))
                self.wfile.write(data)

        def do_GET(self):
            self.answer(False)

        def do_HEAD(self):
            self.answer(True)

    https_peer.serve(Handler, args.cert, args.key)


if __name__ == "__main__":
    main()
