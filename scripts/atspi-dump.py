#!/usr/bin/env python3
"""Reads the client's window as a screen reader does, over the AT-SPI bus.

Prints every accessible object of the running address-client (role, name,
description, relations), then drives one exchange with the server through the
bus as a screen-reader user would (connect, load the tree, ask for the houses
of the first street) and prints the events it hears on the way and what the
captions and fields read afterwards.

Run it inside scripts/atspi-dump.sh, which starts the virtual display, the
session and accessibility buses, the demo server and the client.
"""
import os
import sys
import time

import pyatspi

APP_NAME = "address-client"
# The tree's rows are the server's data: a few are enough to show their shape.
TREE_ROWS_SHOWN = 3


def relations(acc):
    out = []
    for rel in acc.getRelationSet():
        kind = pyatspi.relationToString(rel.getRelationType())
        targets = [rel.getTarget(i) for i in range(rel.getNTargets())]
        out.append("%s %s" % (kind, ", ".join("%s %r" % (t.getRoleName(), t.name) for t in targets)))
    return out


def describe(acc):
    text = "%s %r" % (acc.getRoleName(), acc.name)
    if acc.description:
        text += " description=%r" % acc.description
    rels = relations(acc)
    if rels:
        text += " [" + "; ".join(rels) + "]"
    return text


def dump(acc, depth=0):
    print("  " * depth + describe(acc))
    shown = 0
    for child in acc:
        if child is None:
            continue
        if child.getRole() in (pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TREE_ITEM):
            shown += 1
            if shown > TREE_ROWS_SHOWN:
                continue
        dump(child, depth + 1)
    if shown > TREE_ROWS_SHOWN:
        print("  " * (depth + 1) + "... %d more rows" % (shown - TREE_ROWS_SHOWN))


def find_app(timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == APP_NAME and app.childCount > 0:
                return app
        time.sleep(0.2)
    sys.exit("atspi-dump: no %s on the accessibility bus" % APP_NAME)


def by_name(root, role, name):
    return pyatspi.findDescendant(root, lambda a: a.getRole() == role and a.name == name)


def row(tree, name):
    for child in tree:
        if child is not None and child.getRole() == pyatspi.ROLE_TABLE_CELL and child.name == name:
            return child
    return None


def click(acc, offset=None):
    """Clicks the middle of the object, or `offset` pixels right of its left edge."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x = box.x + (box.width // 2 if offset is None else offset)
    pyatspi.Registry.generateMouseEvent(x, box.y + box.height // 2, pyatspi.MOUSE_B1C)
    wait(0.3)


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            action.doAction(i)
            return
    action.doAction(0)


heard = []


def on_event(event):
    source = event.source
    try:
        who = "%s %r" % (source.getRoleName(), source.name)
        if "description" in event.type:
            who += " description=%r" % source.description
    except Exception:  # the object may be gone by now
        who = "?"
    heard.append("%s on %s" % (event.type, who))


def wait(seconds):
    """Runs the bus's event loop for a while, so that events are delivered."""
    from gi.repository import GLib

    loop = GLib.MainLoop()
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()


def until(condition, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        wait(0.2)
        if condition():
            return True
    return False


def flush(title):
    print("-- heard while %s:" % title)
    for line in heard:
        print("   " + line)
    heard.clear()


def main():
    app = find_app()
    print("== the window as it starts")
    dump(app)

    window = app[0]
    label3 = by_name(window, pyatspi.ROLE_STATUS_BAR, "Нет соединения")
    route = by_name(window, pyatspi.ROLE_STATUS_BAR, "Длинна маршрута")
    combo = pyatspi.findDescendant(window, lambda a: a.getRole() == pyatspi.ROLE_COMBO_BOX)
    tree = pyatspi.findDescendant(window, lambda a: a.getRole() == pyatspi.ROLE_TREE)

    for kind in ("object:property-change:accessible-name", "object:property-change:accessible-description"):
        pyatspi.Registry.registerEventListener(on_event, kind)

    print("\n== connect (Соединение) to the demo server, typed into the fields found by their names")
    for name, value in (("Сервер", "127.0.0.1"), ("порт", os.environ["ADDRESS_PORT"])):
        field = by_name(window, pyatspi.ROLE_TEXT, name)
        field.queryEditableText().setTextContents(value)
        print("%s reads: %s, text %r" % (name, describe(field), field.queryText().getText(0, -1)))
    press(by_name(window, pyatspi.ROLE_PUSH_BUTTON, "Соединение"))
    until(lambda: label3.name.startswith("Соединение с"))
    flush("connecting")
    print("status reads: %s" % describe(label3))

    print("\n== load the tree (Загрузить)")
    press(by_name(window, pyatspi.ROLE_PUSH_BUTTON, "Загрузить"))
    until(lambda: tree.childCount > 0)
    flush("loading")
    print("tree reads: %s, %d rows in sight" % (describe(tree), tree.childCount))

    print("\n== ask for the houses of a street (загрузить), chosen in the tree with the mouse")
    # The mouse, as a sighted helper would: the tree's rows offer no expand
    # action on the bus, only selection.
    for name in ("Московская область", "Подольск"):
        click(row(tree, name), offset=-10)  # its expand button, left of the text
        until(lambda: row(tree, name) is not None and row(tree, name).getState().contains(pyatspi.STATE_EXPANDED))
    click(row(tree, "улица Ленина"))
    wait(0.3)
    press(by_name(window, pyatspi.ROLE_PUSH_BUTTON, "загрузить"))
    until(lambda: combo.name not in ("", "дома на текущей улице"))
    flush("asking for the houses")
    caption = pyatspi.findDescendant(window, lambda a: a.getRole() == pyatspi.ROLE_LABEL and a.name.startswith("Дома на"))
    print("caption reads: %s" % (describe(caption) if caption else "(no caption starting with 'Дома на')"))
    print("house list reads: %s" % describe(combo))

    print("\n== the route from that house to itself (Добавить в маршруты twice, длинна мршрута)")
    add = by_name(window, pyatspi.ROLE_PUSH_BUTTON, "Добавить в маршруты")
    press(add)
    wait(0.3)
    press(add)
    wait(0.3)
    press(by_name(window, pyatspi.ROLE_PUSH_BUTTON, "длинна мршрута"))
    until(lambda: route.name != "Длинна маршрута")
    flush("asking for the route length")
    print("route length reads: %s" % describe(route))


if __name__ == "__main__":
    main()
