#!/usr/bin/env bash
# End to end: the real program under Xvfb, with the four functions that are hidden from every user
# shown for the run: FTP传输 uploads a pack to a pyftpdlib server, 邮件传输 mails two recipients
# through an aiosmtpd server, 数据库备份 and 数据库还原 put Varnolt.mdb into an archive and back.
# The run has a network and a hosts file of its own (the servers listen on the fixed ports 21 and
# 25 of its loopback, and the sender's server smtp.mail.test is that loopback); without the
# rights for that it is skipped (77).
#   tests/exchange/e2e_transfer.sh <program folder> [screenshot folder]
set -euo pipefail
program_dir=$1
shots=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${VARNOLT_E2E_INSIDE:-}" ]; then
  unshare -mn true 2>/dev/null || { echo "SKIP: no private network namespace"; exit 77; }
  exec env VARNOLT_E2E_INSIDE=1 unshare -mn bash "$0" "$@"
fi
ip link set lo up
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{ cat /etc/hosts; echo "127.0.0.1 smtp.mail.test"; } >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts
[ -n "$shots" ] && mkdir -p "$shots"
year=2027

mkdir -p "$work/prog/$year" "$work/instances" "$work/ftp" "$work/mail"
cp -a "$program_dir/." "$work/prog/"
sed -i "s/^LastUsers=[^\r]*/LastUsers=ADMIN/" "$work/prog/Varnolt.ini"
sed -i 's/^LastBudget=.*\r$/LastBudget=1\r/' "$work/prog/Varnolt.ini"
# The server of the upload, the sender and a book of two entries.
sed -i -e '/^\[FTP SETUP\]/,/^\[/ s/^FTP=[^\r]*/FTP=127.0.0.1/' \
  -e '/^\[SMTP SETUP\]/,/^\[/ s/^USERNAME=[^\r]*/USERNAME=clerk@mail.test/' \
  -e '/^\[SMTP SETUP\]/,/^\[/ s/^ReceiveTotal=[^\r]*\(\r*\)$/ReceiveTotal=2\1\nRNAME1=Zhang|a@unit.test\1\nRNAME2=Li|b@unit.test\1/' \
  "$work/prog/Varnolt.ini"
head -c 300000 /dev/urandom >"$work/prog/$year/e2e.RAR"

# The servers end when their standard input, a pipe this script holds open, closes.
mkfifo "$work/servers.in"
/usr/bin/python3 "$here/ftp_server.py" "$work/ftp" --anonymous --port 21 <"$work/servers.in" >"$work/ftp.port" &
/usr/bin/python3 "$here/smtp_server.py" "$work/mail" --login clerk@mail.test:pw --port 25 <"$work/servers.in" >"$work/smtp.port" &
exec 3>"$work/servers.in"
for _ in $(seq 1 200); do [ -s "$work/ftp.port" ] && [ -s "$work/smtp.port" ] && break; sleep 0.1; done
[ -s "$work/ftp.port" ] && [ -s "$work/smtp.port" ] || { echo "FAIL: the servers did not start"; exit 1; }

export VARNOLT_AUTOMATION="$work/windows.txt" VARNOLT_AUTOMATION_CLOSE_BOXES=1 VARNOLT_AUTOMATION_WIDGETS=1
export VARNOLT_AUTOMATION_SHOW=MeuTransfer,MeuFTP,MeuSmtp,MeuDatabase,MeuPackDatabase,MeuRecoverDatabase
export VARNOLT_INSTANCE_DIR="$work/instances" VARNOLT_NOW="2026-12-18T09:30:00" QT_QPA_PLATFORM=xcb
export WORK="$work" SHOTS="$shots" YEAR=$year
unset VARNOLT_HOME

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  now() { sed -n "/^\[now\]/,/^\[seen\]/p" "$WORK/windows.txt" 2>/dev/null; }
  seen() { grep -qF -- "$1" "$WORK/windows.txt" 2>/dev/null; }
  wait_for() { for _ in $(seq 1 200); do seen "$1" && return 0; sleep 0.1; done; echo "timeout: $1" >>"$WORK/log.txt"; return 1; }
  shot() { [ -n "$SHOTS" ] && import -window root "$SHOTS/$1.png" || true; }
  # Clicks a control by name (of the given window when one is named) at its centre, or at x+dx.
  click() {
    local name=$1 window=${2:-} dx=${3:-}
    for _ in $(seq 1 100); do
      line=$(awk -F "\t" -v n="$name" -v w="$window" "\$2==n && (w==\"\" || \$1==w)" "$WORK/windows.txt.widgets" 2>/dev/null | tail -1)
      [ -n "$line" ] && break
      sleep 0.1
    done
    [ -n "$line" ] || { echo "no control $name" >>"$WORK/log.txt"; return 1; }
    read -r x y w h <<<"$(echo "$line" | awk -F "\t" "{print \$4, \$5, \$6, \$7}")"
    local cx=$((x + w / 2)); [ -n "$dx" ] && cx=$((x + dx))
    xdotool mousemove $cx $((y + h / 2)) click 1
    sleep 0.4
  }
  type_into() { click "$1"; xdotool key ctrl+a; xdotool type --delay 40 "$2"; sleep 0.3; }
  menu() { main=$(xdotool search --name "^Varnolt\$" | head -1); xdotool windowfocus --sync "$main" 2>/dev/null || true
           xdotool key "alt+$1"; sleep 0.6; xdotool key "$2"; sleep 1.5; }

  "$WORK/prog/Varnolt" >"$WORK/out.txt" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do now | grep -qx "用户登录" && break; sleep 0.1; done
  sleep 0.5
  wid=$(xdotool search --name "^用户登录\$" | head -n1)
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  for _ in 1 2 3; do xdotool key Return; sleep 0.3; done
  for _ in $(seq 1 300); do [ -f "$WORK/windows.txt.main" ] && ! now | grep -qx "用户登录" && break; sleep 0.1; done
  sleep 1
  # The legacy database the backup copies (made now, so the start-up does not migrate it).
  head -c 100000 /dev/urandom >"$WORK/prog/Varnolt.mdb"
  cp "$WORK/prog/Varnolt.mdb" "$WORK/original.mdb"

  menu t f
  click tBtnTestNet
  wait_for "FTP服务器连接成功！"
  sleep 0.5
  click btnFile
  sleep 1.5
  xdotool type --delay 30 "$WORK/prog/$YEAR/e2e.RAR"; xdotool key Return; sleep 1
  click tBtnUpLoad
  wait_for "上传成功！"
  sleep 1
  shot transfer_ftp

  menu t m
  type_into edtSPassword pw
  type_into edtSubject "e2e pack"
  type_into mmContent "hello <%mail%>"
  type_into edtREmail "x@unit.test"
  click "lvREmail/Li" "" 8
  sleep 0.5
  shot transfer_smtp
  click tBtnEmail
  for _ in $(seq 1 50); do now | grep -qF "是否现在发送邮件" && break; sleep 0.1; done
  xdotool key Return
  wait_for "发送成功！"
  sleep 0.5

  menu d p
  sleep 0.5
  shot transfer_backup
  click tBtnBackup "数据库备份"
  wait_for "数据库备份成功！"
  sleep 0.5
  click tBtnClose "数据库备份"
  sleep 1
  head -c 1000 /dev/urandom >"$WORK/prog/Varnolt.mdb"

  menu d r
  sleep 0.5
  shot transfer_restore
  click tbnRecover "数据库还原"
  for _ in $(seq 1 50); do now | grep -qF "确认要还原数据库吗" && break; sleep 0.1; done
  xdotool key Return
  wait_for "数据库还原成功！"
  sleep 0.5
  click tBtnClose "数据库还原"
  sleep 0.5
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
'
exec 3>&-
wait
status=0
fail() { echo "FAIL: $*"; status=1; }
cmp -s "$work/ftp/e2e.RAR" "$work/prog/$year/e2e.RAR" || fail "the pack did not arrive on the FTP server"
grep -qF "$(printf '提示信息\tFTP服务器连接成功！')" "$work/windows.txt" || fail "no connection box"
mails=$(find "$work/mail" -name '*.json' | wc -l)
[ "$mails" = 2 ] || fail "mails received: $mails"
grep -qF 'clerk@mail.test-->b@unit.test，发送成功！' "$work/windows.txt" || fail "no result line for b@unit.test"
cat "$work/mail"/*.json >"$work/mails.txt" 2>/dev/null || true
grep -qF '"rcpt": ["b@unit.test"]' "$work/mails.txt" || fail "no message for the ticked entry"
grep -qF '"body": "hello x@unit.test' "$work/mails.txt" || fail "the tag was not replaced"
archive=$(find "$work/prog/back" -name '*.RAR' 2>/dev/null | head -1)
[ -n "$archive" ] || fail "no backup archive"
cmp -s "$work/prog/Varnolt.mdb" "$work/original.mdb" || fail "the restore did not bring the database back"
if [ $status -ne 0 ]; then
  echo "--- windows"; cat "$work/windows.txt" 2>/dev/null || true
  echo "--- log"; cat "$work/log.txt" 2>/dev/null || true
  echo "--- program output"; cat "$work/out.txt" || true
fi
[ $status = 0 ] && echo "upload, mail, backup and restore went through"
exit $status
