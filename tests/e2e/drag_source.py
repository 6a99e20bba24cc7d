"""A window of another program that a link can be dragged from, as from a browser or a file
manager: `drag_source.py URL`. Prints "ready" once shown and, when a drag ends, the action the
drop's target chose ("none" when it refused it). Runs on the system's Python, which has GTK."""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

url = sys.argv[1]
window = Gtk.Window(title="drag source")
window.set_default_size(160, 160)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.LINK)
box.drag_source_add_uri_targets()
box.drag_source_add_text_targets()


def data_get(widget, context, data, info, time):
    if data.get_target().name() == "text/uri-list":
        data.set_uris([url])
    else:
        data.set_text(url, -1)


def drag_end(widget, context):
    action = context.get_selected_action()
    print(action.first_value_nick if action else "none", flush=True)


box.connect("drag-data-get", data_get)
box.connect("drag-end", drag_end)
window.connect("destroy", Gtk.main_quit)
window.show_all()
print("ready", flush=True)
Gtk.main()
