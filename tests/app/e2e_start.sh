#!/usr/bin/env bash
# End to end: the real program, started under Xvfb from a copy of the laid-out program folder,
# reaches its login dialog. The X server's own window list confirms what the program reports.
#   tests/app/e2e_start.sh <program folder> [screenshot.png]
set -euo pipefail
program_dir=$1
shot=${2:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/instances"
cp -a "$program_dir/." "$work/prog/"

export VARNOLT_AUTOMATION="$work/windows.txt"
export VARNOLT_INSTANCE_DIR="$work/instances"
export QT_QPA_PLATFORM=xcb
unset VARNOLT_HOME
export WORK="$work" SHOT="$shot"

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  "$WORK/prog/Varnolt" >"$WORK/out.txt" 2>&1 &
  pid=$!
  found=0
  for _ in $(seq 1 200); do
    if [ -f "$WORK/windows.txt" ] && sed -n "/^\[now\]/,/^\[seen\]/p" "$WORK/windows.txt" | grep -qx "用户登录"; then
      found=1; break
    fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.5
  xwininfo -root -tree >"$WORK/tree.txt" 2>&1 || true
  if [ -n "$SHOT" ]; then import -window root "$SHOT" || true; fi
  alive=0; kill -0 $pid 2>/dev/null && alive=1
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  echo "$found $alive" >"$WORK/result.txt"
'

read -r found alive <"$work/result.txt"
status=0
if [ "$found" != 1 ]; then
  echo "FAIL: the login dialog did not appear"; status=1
fi
if [ "$alive" != 1 ]; then
  echo "FAIL: the program ended before its login"; status=1
fi
if ! grep -q '"用户登录"' "$work/tree.txt"; then
  echo "FAIL: the X server has no window named 用户登录"; status=1
fi
if grep -q $'\t' "$work/windows.txt" 2>/dev/null; then
  echo "FAIL: a message box appeared on the way"; status=1
fi
if [ $status -ne 0 ]; then
  echo "--- windows"; cat "$work/windows.txt" 2>/dev/null || true
  echo "--- program output"; cat "$work/out.txt" || true
  exit $status
fi
