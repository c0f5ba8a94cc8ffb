#!/usr/bin/env bash
# End to end: the real program under Xvfb. USER logs in (final accounts), opens 数据录入, picks the
# leaf unit 001001 in the picker, appends two rows to the list 人员名单 and types them (from where
# the append left the cursor), leaving the
# second row's standard duty empty; the save stops at the check report (opened through the shell,
# here a stand-in xdg-open that only notes the file). USER chooses the duty, saves, types into the
# fixed form 人员经费表, saves, closes the window, opens it again and copies both sheets: the
# clipboard and the final-accounts database hold what was typed.
#   tests/entry/e2e_entry.sh <program folder> <e2e_entry_setup> [screenshot folder]
set -euo pipefail
program_dir=$1
setup=$2
shots=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/instances" "$work/bin"
cp -a "$program_dir/." "$work/prog/"
sed -i "s/^LastUsers=[^\r]*/LastUsers=USER/" "$work/prog/Varnolt.ini"
sed -i 's/^LastBudget=.*\r$/LastBudget=1\r/' "$work/prog/Varnolt.ini"
"$setup" "$work/prog" 2>"$work/setup.txt" || { echo "FAIL: setup"; cat "$work/setup.txt"; exit 1; }
[ -n "$shots" ] && mkdir -p "$shots"
# Nothing real is launched for the check report: the shell's opener only writes down what it got.
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/opened.txt"
EOF
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" BROWSER="$work/bin/xdg-open"
export VARNOLT_AUTOMATION="$work/windows.txt" VARNOLT_INSTANCE_DIR="$work/instances"
export VARNOLT_NOW="2026-12-18T09:30:00" QT_QPA_PLATFORM=xcb
unset VARNOLT_HOME
export WORK="$work" SHOTS="$shots"

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  now() { sed -n "/^\[now\]/,/^\[seen\]/p" "$WORK/windows.txt" 2>/dev/null; }
  shot() { [ -n "$SHOTS" ] && import -window root "$SHOTS/$1.png" || true; }
  # Waits until a line of the visible windows is (or, with "!", is no longer) the given text.
  waitnow() {
    for _ in $(seq 1 100); do
      if [ "$1" = "!" ]; then now | grep -qxF "$2" || return 0; else now | grep -qxF "$1" && return 0; fi
      sleep 0.1
    done
    echo "timed out waiting for $*" >>"$WORK/steps.txt"; return 1
  }
  waitpanel() {
    for _ in $(seq 1 100); do grep -qxF "panel3=$1" "$WORK/windows.txt.main" 2>/dev/null && return 0; sleep 0.1; done
    echo "timed out waiting for panel $1" >>"$WORK/steps.txt"; return 1
  }
  click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.3}"; }
  typed() { sleep 0.2; xdotool type --delay 150 "$1"; sleep 0.2; }
  # Selects the cells from the first to the second point and copies them.
  copycells() { click "$1" "$2" 0.7; click "$1" "$2" 0.2; xdotool keydown shift; click "$3" "$4" 0.2; xdotool keyup shift; xdotool key ctrl+c; sleep 0.5
                xclip -o -selection clipboard >"$WORK/$5" 2>/dev/null || true; }
  openentry() {
    xdotool key alt+m; sleep 0.5; xdotool key r
    waitnow "选择单位"; sleep 0.5
    xdotool key Down; sleep 0.2; xdotool key Right; sleep 0.3; xdotool key Down; sleep 0.3   # 001 某部, its 001001
    shot "$1"
    click 692 617                                                                               # 确定
    waitpanel "当前功能:数据录入 [第一单位]"; waitnow "!" "数据处理中"; sleep 1
  }
  okbox() { waitnow "提示信息	$1" && { sleep 0.3; shot "$2"; xdotool key Return; waitnow "!" "提示信息	$1"; sleep 0.5; }; }

  "$WORK/prog/Varnolt" >"$WORK/out.txt" 2>&1 &
  pid=$!
  waitnow "用户登录"; sleep 0.5
  xdotool windowfocus --sync "$(xdotool search --name "^用户登录\$" | head -n1)" 2>/dev/null || true
  for _ in 1 2 3; do xdotool key Return; sleep 0.3; done
  for _ in $(seq 1 100); do [ -f "$WORK/windows.txt.main" ] && ! now | grep -qx "用户登录" && break; sleep 0.1; done
  sleep 1
  xdotool windowfocus --sync "$(xdotool search --name "^Varnolt\$" | head -1)" 2>/dev/null || true

  openentry picker
  shot entry_opened
  click 72 168 1.5                                   # the list 人员名单
  click 173 36                                       # 追加行
  waitnow "追加行" && { shot append_dialog; typed 2; xdotool key Return; waitnow "!" "追加行"; sleep 0.5; }
  typed "张三"; xdotool key Tab; typed "副"; xdotool key Tab; typed "1200.5"; xdotool key Return
  click 316 205; typed "李四"; xdotool key Tab; sleep 0.2; xdotool key Tab; typed "800"; xdotool key Return
  sleep 0.5; shot list_typed
  click 370 36                                       # 保存: the empty duty stops it
  for _ in $(seq 1 100); do [ -s "$WORK/opened.txt" ] && break; sleep 0.1; done
  sleep 1
  now >"$WORK/after_check.txt"
  cp "$WORK/prog/Error/"*.txt "$WORK/report.txt" 2>/dev/null || true
  shot check_report

  click 388 205; typed "正"; xdotool key Tab; sleep 0.3   # the duty chosen from its list
  shot list_mended
  click 370 36
  okbox "保存成功！" list_saved
  ls "$WORK/prog/Error/" >"$WORK/error_after_save.txt" 2>&1 || true

  click 78 152 1.5                                   # the fixed form 人员经费表
  click 74 36 0.8                                    # 编辑
  click 388 183; typed 5000; xdotool key Tab; typed 3; xdotool key Return
  click 388 205; typed 1000; xdotool key Tab; typed 2; xdotool key Return
  sleep 0.5; shot fixed_typed
  click 370 36
  okbox "保存成功！" fixed_saved

  click 26 36 1                                      # 关闭
  waitpanel "当前功能:"; shot closed
  openentry picker_again
  shot reopened_fixed
  copycells 316 183 460 227 fixed_clip.txt
  click 72 168 1.5
  shot reopened_list
  copycells 316 183 460 205 list_clip.txt

  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
'

status=0
fail() { echo "FAIL: $*"; status=1; }
q() { sqlite3 "$work/prog/2027J_Dazodad.mdb" "$1"; }
report="$work/prog/Error/第一单位[001001]人员名单错误数据.txt"
[ -f "$work/steps.txt" ] && fail "$(cat "$work/steps.txt")"

# The check report: opened through the shell, GBK, CR LF, the heading of an open session once.
opened=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(open(sys.argv[1]).read().strip()))' \
         "$work/opened.txt" 2>/dev/null || true)
[ "$opened" = "file://$report" ] || fail "the shell opened [$opened], expected the check report $report"
expected=$(printf '\r\n★以下数据是错误的数据，如需临时保存数据，请导出Excel:\r\n\r\n第5行：[职务]不能为空！\r\n' | iconv -f UTF-8 -t GBK | od -An -tx1)
[ "$(od -An -tx1 "$work/report.txt" 2>/dev/null)" = "$expected" ] || fail "check report: $(iconv -f GBK -t UTF-8 "$work/report.txt" 2>&1 | od -c | head -8)"
grep -q $'\t' "$work/after_check.txt" && fail "a message box after the failed check: $(cat "$work/after_check.txt")"
[ -s "$work/error_after_save.txt" ] && fail "the check report was left after the clean save: $(cat "$work/error_after_save.txt")"

# What was stored, and what the reopened sheets show.
unit=$(sqlite3 "$work/prog/System_Dazodad.mdb" "select Id from Unit where UnitCode='001001'")
[ "$(q "select group_concat(UnitId||'|'||UnitCode||'|'||Name||'|'||Duty||'|'||Amt, ';') from (select * from ListA order by Id)")" \
  = "$unit|001001|张三|副部|1200.5;$unit|001001|李四|正部|800.0" ] || fail "list rows: $(q 'select * from ListA')"
[ "$(q "select group_concat(RowNum||'|'||Item||'|'||Amt||'|'||Num, ';') from (select * from FixA where UnitId=$unit order by Id)")" \
  = "4|工资|5000.0|3;5|补贴|1000.0|2;6|合计|6000.0|0" ] || fail "fixed rows: $(q 'select * from FixA')"
[ "$(cat "$work/list_clip.txt" 2>/dev/null)" = "$(printf '李四\t正部\t800.00\r\n张三\t副部\t1200.50\r')" ] \
  || fail "the reopened list shows: $(od -c "$work/list_clip.txt" 2>&1 | head -5)"
[ "$(cat "$work/fixed_clip.txt" 2>/dev/null)" = "$(printf '工资\t5000.00\t3\r\n补贴\t1000.00\t2\r\n合计\t6000.00\t0\r')" ] \
  || fail "the reopened fixed form shows: $(od -c "$work/fixed_clip.txt" 2>&1 | head -5)"
# The only boxes of the whole road are the two saves' success.
boxes=$(sed -n '/^\[seen\]/,$p' "$work/windows.txt" | grep $'\t' | sort -u || true)
[ "$boxes" = $'提示信息\t保存成功！' ] || fail "message boxes seen: [$boxes]"
if [ $status -ne 0 ]; then
  echo "--- windows"; cat "$work/windows.txt" 2>/dev/null || true
  echo "--- main"; cat "$work/windows.txt.main" 2>/dev/null || true
  echo "--- program output"; cat "$work/out.txt" || true
fi
exit $status
