"""Run inside Blender (blender --python blender_probe.py): the largest area becomes a Text
Editor on a new text, and a timer writes {"text", "insert"} to $MIRVANE_BLENDER_STATE whenever
the text changes, as tk_probe.py does for Tk; a line "clear" in $MIRVANE_BLENDER_STATE.cmd
empties the text."""
import json
import os

import bpy

STATE = os.environ["MIRVANE_BLENDER_STATE"]
last = None


def setup():
    screen = bpy.context.window_manager.windows[0].screen
    area = max(screen.areas, key=lambda a: a.width * a.height)
    area.type = "TEXT_EDITOR"
    area.spaces.active.text = bpy.data.texts.new("probe")
    return None


def report():
    global last
    text = bpy.data.texts.get("probe")
    if text is not None and os.path.exists(STATE + ".cmd"):
        os.remove(STATE + ".cmd")
        text.clear()
    if text is not None:
        state = {"text": text.as_string(), "insert": [text.current_line_index, text.current_character]}
        if state != last:
            last = state
            with open(STATE + ".tmp", "w", encoding="utf-8") as f:
                json.dump(state, f, ensure_ascii=False)
            os.replace(STATE + ".tmp", STATE)
    return 0.05


bpy.app.timers.register(setup, first_interval=0.5)
bpy.app.timers.register(report, first_interval=1.0)
