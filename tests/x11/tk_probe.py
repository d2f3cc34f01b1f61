#!/usr/bin/env python3
"""A Tk entry that stores what it is typed, left to right as Tk 8.6 does.

tk_probe.py TITLE STATE_FILE [text]: an Entry, or with "text" a Text widget. After every change it writes {"text", "insert", "done"} to
STATE_FILE (whole, through a rename), so a test reads what it stores; each key press it gets goes
to STATE_FILE.keys (keysym, character, keycode, the text before it), for a failure's report.
Commands come through STATE_FILE.cmd, one a line, and "done" counts those carried out: "copy TEXT" (this window owns
the clipboard with TEXT), "paste" (Tk's own paste from CLIPBOARD), "clear", "focus" (to the
front, with the input focus)."""
import json
import os
import sys
import tkinter

title, state_file = sys.argv[1], sys.argv[2]
multiline = len(sys.argv) > 3 and sys.argv[3] == "text"
command_file = state_file + ".cmd"
root = tkinter.Tk()
# With an input method Tk looks each key up as it takes it off the X queue, not as it serves it
# after the MappingNotify events queued ahead; under CPU contention the first key on a keycode just
# bound (the program's spare keycodes) then came with no character, about one run in four. Without
# one it looks a key up as it serves it.
root.tk.call("tk", "useinputmethods", "0")
root.title(title)
entry = tkinter.Text(root, width=60, height=5) if multiline else tkinter.Entry(root, width=60)
entry.pack()
START = "1.0" if multiline else 0


def stored():
    return entry.get("1.0", "end-1c") if multiline else entry.get()


def insert_index():
    # The Text's "line.column" (lines from 1) as [line from 0, column], as mirvane-sim gives its caret.
    if multiline:
        line, column = entry.index(tkinter.INSERT).split(".")
        return [int(line) - 1, int(column)]
    return [0, entry.index(tkinter.INSERT)]
entry.focus_force()
keys_log = open(state_file + ".keys", "w", encoding="utf-8")


def key_pressed(event):
    # A key typed on a keycode whose binding Tk has not read yet arrives as "??" with no character.
    keys_log.write("%s %r %d %r\n" % (event.keysym, event.char, event.keycode, stored()))
    keys_log.flush()


entry.bind("<KeyPress>", key_pressed, add="+")
last = None
done = 0


def run(command):
    name, _, argument = command.partition(" ")
    if name == "copy":  # "\\n" in the argument stands for a line end
        root.clipboard_clear()
        root.clipboard_append(argument.replace("\\n", "\n"))
    elif name == "paste":
        entry.event_generate("<<Paste>>")
    elif name == "clear":
        entry.delete(START, tkinter.END)
    elif name == "focus":
        root.deiconify()
        root.lift()
        root.focus_force()
        entry.focus_force()


def poll():
    global last, done
    if os.path.exists(command_file):
        with open(command_file, encoding="utf-8") as f:
            commands = f.read().splitlines()
        os.remove(command_file)
        for command in commands:
            run(command)
            done += 1
    state = {"text": stored(), "insert": insert_index(), "done": done}
    if state != last:
        last = state
        tmp = state_file + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(state, f, ensure_ascii=False)
        os.replace(tmp, state_file)
    root.after(10, poll)


root.after(10, poll)
root.mainloop()
