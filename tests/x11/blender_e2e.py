#!/usr/bin/env python3
"""The slow scenario: mirvane typing into Blender's Text Editor on Xvfb (llvmpipe), the text read
back through a bpy timer (blender_probe.py) and compared with mirvane-sim on the same keys.

blender_e2e.py BUILD_DIR. Needs the Debian package blender; not part of scripts/test."""
import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import stage  # noqa: E402

# Per layout, the keys typed (the lam-alef key carries U+FEFB).
KEYS = [("il", "שלום 123 עולם"), ("ara", "مرحبا ك\ufefb سلام")]


def main():
    if not shutil.which("blender"):
        print("blender-e2e: blender is not installed (apt-get install blender)")
        return 2
    st = stage.Stage()
    try:
        st.layout("il")
        st.user("group", "1")
        state_file = os.path.join(st.tmp, "blender.json")
        st.env["MIRVANE_BLENDER_STATE"] = state_file
        blender = st.start(["blender", "--factory-startup", "--python", os.path.join(HERE, "blender_probe.py")])
        stage.wait_for("Blender's text editor", lambda: os.path.exists(state_file), timeout=120)
        stage.wait_for("Blender in front", lambda: "blender" in st.front().lower(), timeout=30)
        title = st.front()
        st.user("click", "512", "384")  # closes the splash; keys go to the area under the pointer

        def state():
            with open(state_file, encoding="utf-8") as f:
                return json.load(f)

        app = stage.Mirvane(st)
        for number, (layout, keys) in enumerate(KEYS):
            if number:
                # Another right-to-left layout: the program restarts itself, and the text starts afresh.
                with open(state_file + ".cmd", "w") as f:
                    f.write("clear\n")
                stage.wait_for("the text cleared", lambda: state()["text"] == "")
                st.layout(layout)
                st.user("group", "1")
                stage.wait_for("the program restarted", lambda: app.output().count("Mirvane: Running") > number)
            stage.wait_for("the keyboard grabbed", app.grabbed, timeout=10)
            st.user("type", "--every", "80", keys)
            expected = stage.sim(layout, [("type", keys, 80)], st.app, window="Blender")
            try:
                stage.wait_for("Blender's text", lambda: state()["text"] == expected["text"], timeout=20)
            finally:
                print("blender-e2e: window %r, layout us,%s" % (title, layout))
                print("blender-e2e: stored %r insert %s" % (state()["text"], state()["insert"]))
                print("blender-e2e: sim    %r caret  %s" % (expected["text"], expected["caret"]))
        print("blender-e2e: PASS")
        st.stop(app.process)
        st.stop(blender)
        return 0
    except AssertionError as e:
        print("blender-e2e: FAIL %s" % e)
        return 1
    finally:
        st.close()


if __name__ == "__main__":
    sys.exit(main())
