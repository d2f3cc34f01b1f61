# Sourced by scripts/run, wine-tests, release-tests and screenshots: the one way this project
# brings up Wine. The order matters: the X display first, then the prefix, then the program. A
# prefix made by wineboot without a display starts Wine's desktop process without one, and the
# next window a program opens fails with CreateWindowExW error 1400.
#
#   wine_start_display 1280x800x24   # a private Xvfb display; sets DISPLAY and wine_xvfb_pid
#   wine_make_prefix                 # creates $WINEPREFIX when it does not exist yet
#   wine_stop                        # ends the prefix's processes and the display (for a trap)
#
# The caller sets WINEPREFIX; these set WINEDEBUG and WINEDLLOVERRIDES unless given.

export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts in a new prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine_xvfb_pid=""

# wine_start_display SCREEN: Xvfb on a free display number (-displayfd tells which). -noreset
# keeps the display's keymap and settings when its last client leaves.
wine_start_display() {
  local screen=${1:-1280x800x24} display_file n
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
  wine_xvfb_pid=$!
  for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.1; done
  n=$(head -1 "$display_file")
  rm -f "$display_file"
  if [[ -z $n ]]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
}

# wine_make_prefix: a new prefix only once DISPLAY is up, with crash dialogs off (a crash ends
# the process instead of waiting for a user). An existing prefix is used as it is.
wine_make_prefix() {
  [[ -n ${DISPLAY:-} ]] || { echo "wine_make_prefix: no DISPLAY" >&2; return 1; }
  [[ -f $WINEPREFIX/system.reg ]] && return 0
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w
}

wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [[ -n $wine_xvfb_pid ]]; then
    kill "$wine_xvfb_pid" 2>/dev/null || true
    wait "$wine_xvfb_pid" 2>/dev/null || true
    wine_xvfb_pid=""
  fi
}
