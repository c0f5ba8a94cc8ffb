#!/usr/bin/env bash
# End to end: the way up, in the real program under Xvfb (final accounts of 2027). Program folder A,
# a reporting office, holds rows of its units 001001 and 001002 and sends the data pack of its
# department 001 through 数据上报. Program folder B, the office above with the same templates and no
# units yet, receives the pack through 数据接收: the units appear in its unit picker, 数据录入 shows
# the received rows and 数据汇总 over 001 sums both units. Receiving the same pack again (全部覆盖)
# leaves one copy of each row. Controls are found by name in the program's widget map.
#   tests/exchange/e2e_datapack.sh <program folder> <e2e_entry_setup> [screenshot folder]
set -euo pipefail
program_dir=$1
setup=$2
shots=${3:-}
year=2027
work=$(mktemp -d)
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/transfer"
[ -n "$shots" ] && mkdir -p "$shots"

# Both offices: the templates FixA (fixed: 工资, 补贴, 合计) and ListA (姓名, 职务, 金额) of the
# data-entry run. A adds its second unit and the rows; B keeps the templates and no unit.
for office in A B; do
  mkdir -p "$work/$office/instances"
  cp -a "$program_dir/." "$work/$office/prog/"
  sed -i "s/^LastUsers=[^\r]*/LastUsers=USER/" "$work/$office/prog/Varnolt.ini"
  sed -i 's/^LastBudget=.*\r$/LastBudget=1\r/' "$work/$office/prog/Varnolt.ini"
  "$setup" "$work/$office/prog" 2>"$work/setup_$office.txt" || { echo "FAIL: setup"; cat "$work/setup_$office.txt"; exit 1; }
done
sys() { sqlite3 "$work/$1/prog/System_Dazodad.mdb" "$2"; }
fin() { sqlite3 -cmd "attach '$work/$1/prog/System_Dazodad.mdb' as s" "$work/$1/prog/${year}J_Dazodad.mdb" "$2"; }
sys A "insert into Unit (CurYear, Dept_Code, Dept_Name, UnitTypeCode, UnitTypeName, UnitCode, ParenCode, IsDept, IsLeaf,
         IDClass, Name, Benelux, Address, LinkPerson, LinkPhone, Principal, HndlePrincipal, PersonnelPrincipal, IsAtBJ,
         ProCode) select CurYear, Dept_Code, Dept_Name, UnitTypeCode, UnitTypeName, '001002', ParenCode, IsDept, IsLeaf,
         IDClass, '第二单位', '某部/第二单位', '南大街2号', LinkPerson, LinkPhone, Principal, HndlePrincipal,
         PersonnelPrincipal, IsAtBJ, ProCode from Unit where UnitCode='001001'"
fin A "
  insert into ListA (UnitId, UnitCode, OutFlag, RecieveFlag, Name, Duty, Amt)
    select u.Id, u.UnitCode, 0, 0, p.n, p.d, p.a from s.Unit u join
      (select '001001' c, '张三' n, '正部' d, 1200.5 a union all select '001001', '李四', '副部', 800
       union all select '001002', '王五', '正处', 300) p on p.c=u.UnitCode order by u.UnitCode, p.a desc;
  insert into FixA (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, Item, Amt, Num)
    select u.Id, u.UnitCode, 0, 0, r.rn, r.item, case u.UnitCode when '001001' then r.a1 else r.a2 end,
           case u.UnitCode when '001001' then r.n1 else r.n2 end from s.Unit u join
      (select 4 rn, '工资' item, 5000 a1, 4000 a2, 3 n1, 1 n2 union all select 5, '补贴', 1000, 500, 2, 1
       union all select 6, '合计', 6000, 4500, 0, 0) r
    where u.UnitCode in ('001001','001002') order by u.UnitCode, r.rn;"
sys B "delete from Unit"

# The shell's opener (the pack's folder after sending) only notes what it got.
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/opened.txt"
EOF
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" BROWSER="$work/bin/xdg-open"
export VARNOLT_AUTOMATION_WIDGETS=1 VARNOLT_NOW="2026-12-18T09:30:00" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
unset VARNOLT_HOME
export WORK="$work" SHOTS="$shots" YEAR=$year

cat >"$work/lib.sh" <<'LIB'
set -u
export VARNOLT_AUTOMATION="$WORK/$OFFICE/windows.txt" VARNOLT_INSTANCE_DIR="$WORK/$OFFICE/instances"
log() { echo "$OFFICE: $*" >>"$WORK/steps.txt"; }
now() { sed -n "/^\[now\]/,/^\[seen\]/p" "$VARNOLT_AUTOMATION" 2>/dev/null; }
shot() { [ -n "$SHOTS" ] && import -window root "$SHOTS/datapack_$1.png" || true; }
die() { log "FAILED: $*"; shot "failed_$OFFICE"; echo "$*" >>"$WORK/failed.txt"; kill "$pid" 2>/dev/null; exit 1; }
waitwin() {  # <title>
  for _ in $(seq 1 200); do now | grep -qx "$1" && return 0; sleep 0.1; done
  die "no window $1"
}
gonewin() {
  for _ in $(seq 1 200); do now | grep -qx "$1" || return 0; sleep 0.1; done
  die "window $1 stays"
}
waitbox() {  # <text>: a box of this text was seen (closed by the automation when it has one button)
  for _ in $(seq 1 300); do grep -qF "	$1" "$VARNOLT_AUTOMATION" 2>/dev/null && return 0; sleep 0.1; done
  die "no box $1"
}
at() {  # [-t] <window> <name or text, an extended regular expression>: the centre of the control
  local field=2
  [ "$1" = -t ] && { field=9; shift; }
  for _ in $(seq 1 100); do
    local p
    p=$(awk -F'\t' -v w="$1" -v n="^($2)\$" -v f=$field \
      '$1 == w && $f ~ n && $8 == 1 { printf "%d %d\n", $4 + $6 / 2, $5 + $7 / 2; exit }' \
      "$VARNOLT_AUTOMATION.widgets" 2>/dev/null)
    [ -n "$p" ] && { echo "$p"; return 0; }
    sleep 0.1
  done
  return 1
}
click() {  # [-t] <window> <name>
  local p
  p=$(at "$@") || die "no control $* to click"
  log "click $* at $p"
  xdotool mousemove $p click 1
  sleep 0.5
}
text_of() {
  awk -F'\t' -v w="$1" -v n="$2" '$1 == w && $2 == n { print $9; exit }' "$VARNOLT_AUTOMATION.widgets" 2>/dev/null
}
has_text() {  # <window> <name> <text>: within three seconds
  for _ in $(seq 1 30); do [ "$(text_of "$1" "$2")" = "$3" ] && return 0; sleep 0.1; done
  return 1
}
keys() { for k in "$@"; do xdotool key "$k"; sleep 0.15; done; }
login() {
  "$WORK/$OFFICE/prog/Varnolt" >"$WORK/$OFFICE/out.txt" 2>&1 &
  pid=$!
  waitwin "用户登录"
  sleep 0.5
  xdotool windowfocus --sync "$(xdotool search --name "^用户登录\$" | head -n1)" 2>/dev/null || true
  for _ in 1 2 3; do xdotool key Return; sleep 0.3; done
  gonewin "用户登录"
  sleep 1
  xdotool windowfocus --sync "$(xdotool search --name "^Varnolt\$" | head -1)" 2>/dev/null || true
}
LIB

# ---- A sends the department's data.
cat >"$work/send.sh" <<'SEND'
OFFICE=A
. "$WORK/lib.sh"
export VARNOLT_AUTOMATION_CLOSE_BOXES=1
login
xdotool key alt+t; sleep 0.5; xdotool key u
at Varnolt tBtnExport >/dev/null || die "数据上报 did not open"
click -t Varnolt "001 ?某部|.*\[001\].*某部"
shot send_unit
click Varnolt tBtnExport
waitbox "上报信息打包完毕!"
sleep 0.5
shot send_done
echo done >"$WORK/send_done.txt"
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
SEND

# ---- B receives it, looks at units, rows and sums, and receives it again.
cat >"$work/receive.sh" <<'RECEIVE'
OFFICE=B
. "$WORK/lib.sh"
pack=$(ls "$WORK/transfer/"*.RAR | head -1)
okbox() {  # <text> <shot>: the one-button box, seen and closed with Return
  for _ in $(seq 1 300); do now | grep -qF "	$1" && break; sleep 0.1; done
  now | grep -qF "	$1" || die "no box $1: $(now | tr '\n' '|')"
  sleep 0.3; shot "$2"; xdotool key Return
  for _ in $(seq 1 50); do now | grep -qF "	$1" || break; sleep 0.1; done
  sleep 0.5
}
receive() {  # <shot prefix> [overwrite button]
  xdotool key alt+t; sleep 0.5; xdotool key r
  waitwin "数据接收"
  sleep 0.5
  shot "$1_form"
  click "数据接收" btnBrows
  # The open dialog: the pack's path goes into its file name through the clipboard.
  local dlg="打开"
  waitwin "$dlg"
  click "$dlg" fileNameEdit
  printf '%s' "$pack" | xclip -selection clipboard -i
  sleep 0.3; xdotool key ctrl+a; xdotool key ctrl+v; sleep 0.5
  shot "$1_dialog"
  xdotool key Return
  gonewin "$dlg"
  has_text "数据接收" edtZipPath "$pack" || die "the pack path shows $(text_of "数据接收" edtZipPath)"
  shot "$1_chosen"
  click "数据接收" tBtnImport
  if [ -n "${2:-}" ]; then
    waitwin "确认"
    sleep 0.3; shot "$1_question"
    click -t "确认" "$2"
  fi
  okbox "数据导入结束!" "$1_done"
  click "数据接收" tBtnClose
  gonewin "数据接收"
}
login
receive first

# The received units in the picker of 数据录入, and the rows of 001001.
xdotool key alt+m; sleep 0.5; xdotool key r
waitwin "选择单位"
click -t "选择单位" "001 ?某部|.*\[001\].*某部"
keys Right
sleep 0.3
at -t "选择单位" ".*第一单位" >/dev/null || die "001001 is not in the picker"
at -t "选择单位" ".*第二单位" >/dev/null || die "001002 is not in the picker"
shot picker
keys Down
click "选择单位" bbOk
gonewin "选择单位"
at Varnolt tbEdit >/dev/null || die "the data-entry window did not open"
sleep 1
cell() {  # <col> <row>: the sheet's current cell
  click Varnolt CllReport
  xdotool key ctrl+Home; sleep 0.2
  local i
  for ((i = 1; i < $1; i++)); do xdotool key Right; sleep 0.05; done
  for ((i = 1; i < $2; i++)); do xdotool key Down; sleep 0.05; done
  sleep 0.4
}
expect_cell() {  # <col> <row> <text>
  cell "$1" "$2"
  has_text Varnolt CllReport "$3" || die "cell ($1, $2) shows $(text_of Varnolt CllReport), not $3"
}
click -t Varnolt "(.* )?人员名单"
sleep 1
shot entry_list
expect_cell 1 4 "张三"
expect_cell 3 4 "1200.50"
expect_cell 1 5 "李四"
click -t Varnolt "(.* )?人员经费表"
sleep 1
shot entry_fixed
expect_cell 2 4 "5000.00"

# 数据汇总 over the department: both units' amounts.
click Varnolt tBtnClose 2>/dev/null || true
xdotool key alt+m; sleep 0.5; xdotool key s
waitwin "选择单位"
click -t "选择单位" "001 ?某部|.*\[001\].*某部"
keys space
sleep 0.3
shot sum_picker
click "选择单位" bbOk
gonewin "选择单位"
sleep 1.5
click -t Varnolt "(.* )?人员经费表"
sleep 1
shot sum_fixed
expect_cell 2 4 "9000.00"
expect_cell 2 6 "10500.00"

# The same pack again: asked once, 全部覆盖.
receive second "全部覆盖"
echo done >"$WORK/receive_done.txt"
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
RECEIVE

xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/send.sh" || true
status=0
fail() { echo "FAIL: $*"; status=1; }
packfile="$work/A/prog/$year/${year}住房改革支出决算报表[001 某部].RAR"
if [ -f "$work/send_done.txt" ] && [ -f "$packfile" ]; then
  cp "$packfile" "$work/transfer/"
  xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/receive.sh" || true
  [ -f "$work/receive_done.txt" ] || fail "the receipt did not run to its end"
else
  fail "no pack from A: $(ls "$work/A/prog/$year" 2>&1)"
fi
[ -f "$work/failed.txt" ] && fail "$(cat "$work/failed.txt")"

# What B holds: the units with its own ids and this year, each received row once.
[ "$(sys B "select group_concat(UnitCode||':'||Name||':'||IsLeaf||':'||CurYear, ' ') from (select * from Unit order by UnitCode)")" \
  = "001:某部:0:$year 001001:第一单位:1:$year 001002:第二单位:1:$year" ] || fail "units of B: $(sys B 'select * from Unit')"
[ "$(fin B "select group_concat(UnitCode||':'||Name||':'||Duty||':'||Amt||':'||OutFlag||':'||RecieveFlag||':'||(UnitId=(select Id from s.Unit where UnitCode=ListA.UnitCode)), ' ') from (select * from ListA order by Id) ListA")" \
  = "001001:张三:正部:1200.5:0:1:1 001001:李四:副部:800.0:0:1:1 001002:王五:正处:300.0:0:1:1" ] \
  || fail "list rows of B: $(fin B 'select * from ListA')"
[ "$(fin B "select count(*)||':'||sum(Amt) from FixA")" = "6:21000.0" ] || fail "fixed rows of B: $(fin B 'select * from FixA')"
[ "$(fin B "select count(*) from sqlite_master where name like '%tmp' or name like '%copy'")" = 0 ] || fail "work tables left in B"
[ "$(fin A "select count(*) from ListA where OutFlag=1")" = 3 ] || fail "A's rows are not marked as sent"
seen=$(sed -n '/^\[seen\]/,$p' "$work/B/windows.txt" 2>/dev/null | grep $'\t' | sort -u || true)
[ "$seen" = "$(printf '提示信息\t数据导入结束!')" ] || fail "boxes seen in B: [$seen]"
# The four-button question (its own dialog, not a message box) came once, at the second receipt.
grep -qx "确认" "$work/B/windows.txt" || fail "no overwrite question in B"
if [ $status -ne 0 ]; then
  echo "--- steps"; cat "$work/steps.txt" 2>/dev/null || true
  for office in A B; do
    echo "--- windows $office"; cat "$work/$office/windows.txt" 2>/dev/null || true
    echo "--- program output $office"; cat "$work/$office/out.txt" 2>/dev/null || true
  done
else
  echo "a data pack went up from A to B and was received once"
fi
exit $status
