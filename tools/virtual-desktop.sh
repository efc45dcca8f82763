# Sourced by the scripts that need a desktop of their own (tools/take-screenshot,
# the package test): a private HOME and XDG folders, an X server (Xvfb) with a
# window manager (openbox), and helpers to wait for things and end what was started.
# Needs: Xvfb, openbox, xdotool.

virtual_desktop_pids=()

# Runs a command until it succeeds, for at most 15 s; false when it never did.
wait_for() {
  local _
  for _ in $(seq 150); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "$(basename "$0"): gave up waiting for: $*" >&2
  return 1
}

# find_window PATTERN: prints the first window whose name matches, waiting for
# it as wait_for does. A search can fail when a window goes while xdotool walks
# the tree (the splash closing), so it is asked again.
find_window() {
  local _ ids
  for _ in $(seq 150); do
    ids=$(xdotool search --name "$1" 2>/dev/null) && [ -n "$ids" ] && { head -n1 <<<"$ids"; return 0; }
    sleep 0.1
  done
  echo "$(basename "$0"): gave up waiting for a window named $1" >&2
  return 1
}

# start_virtual_desktop FOLDER: HOME and the XDG folders inside FOLDER (so no
# setting of this machine's user is read or written), then Xvfb and openbox.
start_virtual_desktop() {
  local folder=$1
  export HOME=$folder XDG_CONFIG_HOME=$folder/config XDG_DATA_HOME=$folder/data XDG_CACHE_HOME=$folder/cache
  export XDG_CONFIG_DIRS=$folder/config-dirs GDK_BACKEND=x11 NO_AT_BRIDGE=1
  unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_DIRS"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$folder/display" 2>/dev/null &
  virtual_desktop_pids+=($!)
  wait_for test -s "$folder/display"
  export DISPLAY=":$(head -n1 "$folder/display")"
  openbox >/dev/null 2>&1 &
  virtual_desktop_pids+=($!)
}

# Remembers a background process for stop_virtual_desktop.
also_stop() { virtual_desktop_pids+=("$1"); }

# Ends what was started, the newest first.
stop_virtual_desktop() {
  local i
  for ((i = ${#virtual_desktop_pids[@]} - 1; i >= 0; i--)); do
    kill "${virtual_desktop_pids[i]}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  virtual_desktop_pids=()
}
