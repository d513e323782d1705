"""Prepares documents in a running headless Writer for the Writer add-in tests.

    writer_fixture.py --uno PIPE letter FOLDER SOURCE [--records N] [--offset K] [--exclude NAME]
        a CSV of N recipients from the K-th on (name, fax number, subject; values quoted so numbers
        keep their leading zeros) registered as data source SOURCE, NAME kept out by the table's
        filter, and FOLDER/letter.odt with a merge field for each column
    writer_fixture.py --uno PIPE plain FILE PAGES   a document of PAGES pages without data source
    writer_fixture.py --uno PIPE close FILE         closes the open documents of FILE
    writer_fixture.py --uno PIPE documents          the URLs of the documents open in Writer, each
                                                    followed by " (modified)" when it is
    writer_fixture.py --uno PIPE busy FOLDER STOP   acts as a user until the file STOP exists: makes
        new documents and types into them, and opens files it stored in FOLDER, again and again;
        then prints "made N" and "kept N" (still open with their text), and closes them
    writer_fixture.py --uno PIPE menu               the extension's menu and tool bar entries, the
                                                    tool bar's name and the commands' pictures
    writer_fixture.py --uno PIPE dispatch COMMAND [FILE]
        chooses the extension's COMMAND in FILE (opened hidden) or in a new document; prints
        "dispatched COMMAND" once Writer has it
    writer_fixture.py --uno PIPE terminate          ends Writer as its Exit does
"""

import argparse
import os
import sys
import time

import uno
from com.sun.star.beans import PropertyValue

COLUMNS = ("ReceiverName", "ReceiverFax", "Subject")
RECIPIENTS = [("Anna Alpha", "0301111", "Offer for Anna"), ("Bert Beta", "0302222", "Offer for Bert"),
              ("Carl Gamma", "0303333", "Offer for Carl"), ("Dora Delta", "0304444", "Offer for Dora"),
              ("Emil Epsilon", "0305555", "Offer for Emil"), ("Zora Zeta", "0306666", "Offer for Zora"),
              ("Yusuf Ypsilon", "0307777", "Offer for Yusuf"), ("Xaver Xi", "0308888", "Offer for Xaver"),
              ("Fritz Phi", "0309999", "Offer for Fritz"), ("Greta Chi", "0301212", "Offer for Greta"),
              ("Hanna Psi", "0301313", "Offer for Hanna"), ("Ida Omega", "0301414", "Offer for Ida")]
# More recipients for longer runs, each with a first name of their own.
RECIPIENTS += [("Kim%02d Kappa" % n, "03040%02d" % n, "Offer for Kim%02d" % n) for n in range(1, 41)]


def pv(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(pipe):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + 90
    while True:
        try:
            return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except Exception:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.3)


def new_document(desktop):
    return desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0, (pv("Hidden", True),))


def letter(ctx, desktop, folder, source, records, exclude, offset=0):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "people.csv"), "w") as csv:
        csv.write(",".join(COLUMNS) + "\n")
        for row in RECIPIENTS[offset:offset + records]:
            csv.write(",".join('"%s"' % value for value in row) + "\n")
    smgr = ctx.ServiceManager
    context = smgr.createInstanceWithContext("com.sun.star.sdb.DatabaseContext", ctx)
    ds = context.createInstance()
    ds.URL = "sdbc:flat:" + uno.systemPathToFileUrl(folder)
    ds.Settings.Extension = "csv"
    ds.Settings.HeaderLine = True
    ds.Settings.FieldDelimiter = ","
    ds.Settings.StringDelimiter = '"'
    ds.DatabaseDocument.storeAsURL(uno.systemPathToFileUrl(os.path.join(folder, "people.odb")), ())
    if context.hasByName(source):
        context.revokeObject(source)
    context.registerObject(source, ds)
    if exclude:
        connection = ds.getConnection("", "")
        table = connection.getTables().getByName("people")
        table.Filter = "\"ReceiverName\" <> '%s'" % exclude
        table.ApplyFilter = True
        ds.DatabaseDocument.store()
        connection.close()
    doc = new_document(desktop)
    text = doc.Text
    cursor = text.createTextCursor()
    text.insertString(cursor, "Dear ", False)
    for column in COLUMNS:
        master = doc.createInstance("com.sun.star.text.fieldmaster.Database")
        master.DataBaseName = source
        master.DataTableName = "people"
        master.DataColumnName = column
        master.DataCommandType = 0
        field = doc.createInstance("com.sun.star.text.textfield.Database")
        field.attachTextFieldMaster(master)
        text.insertTextContent(cursor, field, False)
        text.insertString(cursor, " / ", False)
    doc.storeToURL(uno.systemPathToFileUrl(os.path.join(folder, "letter.odt")), (pv("FilterName", "writer8"),))
    doc.close(True)


def plain(desktop, path, pages):
    from com.sun.star.style.BreakType import PAGE_BEFORE
    doc = new_document(desktop)
    text = doc.Text
    cursor = text.createTextCursor()
    for page in range(pages):
        if page:
            text.insertControlCharacter(cursor, 0, False)  # paragraph break
            cursor.BreakType = PAGE_BEFORE
        text.insertString(cursor, "Page %d" % (page + 1), False)
    doc.storeToURL(uno.systemPathToFileUrl(path), (pv("FilterName", "writer8"),))
    doc.close(True)


def close(desktop, path):
    url = uno.systemPathToFileUrl(os.path.abspath(path))
    components = desktop.getComponents().createEnumeration()
    while components.hasMoreElements():
        component = components.nextElement()
        if getattr(component, "URL", "") == url:
            component.close(True)


def expanded_path(ctx, url):
    """A configured picture's file: %origin% is already the extension's (macro) URL."""
    if url.startswith("vnd.sun.star.expand:"):
        expander = ctx.getValueByName("/singletons/com.sun.star.util.theMacroExpander")
        from urllib.parse import unquote
        url = expander.expandMacros(unquote(url[len("vnd.sun.star.expand:"):]))
    try:
        return uno.fileUrlToSystemPath(url)
    except Exception:
        return url


def documents(desktop):
    found = desktop.getComponents().createEnumeration()
    while found.hasMoreElements():
        component = found.nextElement()
        modified = hasattr(component, "isModified") and component.isModified()
        print((getattr(component, "URL", "") or "(new)") + (" (modified)" if modified else ""))


def busy(desktop, folder, stop):
    """What a user does in Writer meanwhile: new documents typed into, files opened."""
    os.makedirs(folder, exist_ok=True)
    made = []  # (document, its text)
    round_ = 0
    while not os.path.exists(stop):
        round_ += 1
        typed = desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0, ())
        text = "Typed by the user, round %d" % round_
        typed.Text.insertString(typed.Text.getEnd(), text, False)
        made.append((typed, text))
        path = os.path.join(folder, "file%d.odt" % round_)
        stored = new_document(desktop)
        content = "Stored by the user, round %d" % round_
        stored.Text.insertString(stored.Text.getEnd(), content, False)
        stored.storeToURL(uno.systemPathToFileUrl(path), (pv("FilterName", "writer8"),))
        stored.close(True)
        opened = desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0, ())
        made.append((opened, content))
        if round_ == 1:
            print("busy", flush=True)
        time.sleep(0.05)
    kept = 0
    for document, text in made:
        try:
            if document.Text.getString() == text:
                kept += 1
        except Exception:  # closed: the object is gone
            pass
    print("made %d" % len(made))
    print("kept %d" % kept)
    for document, _ in made:
        try:
            document.close(True)
        except Exception:
            pass


def menu(ctx, desktop):
    smgr = ctx.ServiceManager
    provider = smgr.createInstanceWithContext("com.sun.star.configuration.ConfigurationProvider", ctx)
    # Menus keep their entries in a submenu, tool bars directly.
    for group, items in (("OfficeMenuBar", "Submenu"), ("OfficeToolBar", None)):
        access = provider.createInstanceWithArguments(
            "com.sun.star.configuration.ConfigurationAccess",
            (pv("nodepath", "/org.openoffice.Office.Addons/AddonUI/" + group),))
        for name in access.getElementNames():
            node = access.getByName(name)
            if items and not node.hasByName(items):
                continue
            entries = node.getByName(items) if items else node
            for entry in entries.getElementNames():
                item = entries.getByName(entry)
                print("%s\t%s\t%s" % (group, item.getByName("Title"), item.getByName("URL")))
    # The tool bar's name, and the pictures of the commands.
    state = provider.createInstanceWithArguments(
        "com.sun.star.configuration.ConfigurationAccess",
        (pv("nodepath", "/org.openoffice.Office.UI.WriterWindowState/UIElements/States"),))
    for name in state.getElementNames():
        if name.startswith("private:resource/toolbar/addon_"):
            print("toolbar\t%s\t%s" % (name, state.getByName(name).UIName))
    images = provider.createInstanceWithArguments(
        "com.sun.star.configuration.ConfigurationAccess", (pv("nodepath", "/org.openoffice.Office.Addons/AddonUI/Images"),))
    for name in images.getElementNames():
        node = images.getByName(name)
        pictures = node.getByName("UserDefinedImages")
        for size in ("ImageSmallURL", "ImageBigURL"):
            path = expanded_path(ctx, pictures.getByName(size) or "")
            print("image\t%s\t%s\t%s" % (node.URL, size, "exists" if os.path.isfile(path) else "missing " + path))
    # The commands resolve to the extension's handler in a Writer frame.
    doc = new_document(desktop)
    parser = smgr.createInstanceWithContext("com.sun.star.util.URLTransformer", ctx)
    for command in ("SendAsFax", "MassFax"):
        url = uno.createUnoStruct("com.sun.star.util.URL")
        url.Complete = "com.dravik.quorvane.writer:" + command
        _, url = parser.parseStrict(url)
        dispatch = doc.getCurrentController().getFrame().queryDispatch(url, "_self", 0)
        print("dispatch\t%s\t%s" % (command, "yes" if dispatch is not None else "no"))
    doc.close(True)


def dispatch(ctx, desktop, command, path=None):
    if path:
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0,
                                           (pv("Hidden", True),))
    else:
        doc = new_document(desktop)
    parser = ctx.ServiceManager.createInstanceWithContext("com.sun.star.util.URLTransformer", ctx)
    url = uno.createUnoStruct("com.sun.star.util.URL")
    url.Complete = "com.dravik.quorvane.writer:" + command
    _, url = parser.parseStrict(url)
    doc.getCurrentController().getFrame().queryDispatch(url, "_self", 0).dispatch(url, ())
    # The dispatch is one-way: a call that waits for its answer has it on its way to Writer.
    doc.getURL()
    print("dispatched\t%s" % command)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--uno", required=True)
    parser.add_argument("what")
    parser.add_argument("args", nargs="*")
    parser.add_argument("--records", type=int, default=3)
    parser.add_argument("--exclude")
    parser.add_argument("--offset", type=int, default=0)
    options = parser.parse_args()
    ctx = connect(options.uno)
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    if options.what == "letter":
        letter(ctx, desktop, options.args[0], options.args[1], options.records, options.exclude, options.offset)
    elif options.what == "plain":
        plain(desktop, options.args[0], int(options.args[1]))
    elif options.what == "close":
        close(desktop, options.args[0])
    elif options.what == "menu":
        menu(ctx, desktop)
    elif options.what == "dispatch":
        dispatch(ctx, desktop, options.args[0], options.args[1] if len(options.args) > 1 else None)
    elif options.what == "documents":
        documents(desktop)
    elif options.what == "busy":
        busy(desktop, options.args[0], options.args[1])
    elif options.what == "terminate":
        try:
            desktop.terminate()
        except Exception:  # Writer may be gone before it answers
            pass
    elif options.what == "ready":
        pass
    else:
        return 2
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    code = main()
    sys.stdout.flush()
    sys.stderr.flush()
    # Without the interpreter's clean-up: tearing down the UNO bridge while its threads still
    # run has crashed the fixture now and then on a loaded machine.
    os._exit(code if code is not None else 0)
