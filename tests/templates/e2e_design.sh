#!/usr/bin/env bash
# End to end: the real program under Xvfb, final accounts of the year that the first run of
# December 2026 creates. ADMIN opens 报表定制, makes a list "people" (a name and an amount) and a
# fixed table "total" (an item row, an amount typed in, and a cell summing the list's amounts
# across reports), saves and applies both. USER then opens 数据录入 for a unit, types two list
# rows and an amount of the fixed table and saves, and the fixed table's sum follows the list.
# Controls are found by name in the program's widget map, never by a fixed position.
#   tests/templates/e2e_design.sh <program folder> [screenshot folder]
set -euo pipefail
program_dir=$1
shots=${2:-}
work=$(mktemp -d)
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/instances"
cp -a "$program_dir/." "$work/prog/"
sed -i 's/^LastBudget=.*\r$/LastBudget=1\r/' "$work/prog/Varnolt.ini"
[ -n "$shots" ] && mkdir -p "$shots"
export VARNOLT_AUTOMATION="$work/windows.txt" VARNOLT_AUTOMATION_WIDGETS=1 VARNOLT_INSTANCE_DIR="$work/instances"
export VARNOLT_NOW="2026-12-18T09:30:00" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
unset VARNOLT_HOME
export WORK="$work" SHOTS="$shots"

cat >"$work/lib.sh" <<'LIB'
set -u
log() { echo "$*" >>"$WORK/steps.txt"; }
now() { sed -n "/^\[now\]/,/^\[seen\]/p" "$WORK/windows.txt" 2>/dev/null; }
shot() { [ -n "$SHOTS" ] && import -window root "$SHOTS/$1.png" || true; }
die() { log "FAILED: $*"; shot "failed"; echo "$*" >"$WORK/failed.txt"; kill "$pid" 2>/dev/null; exit 1; }
waitwin() {  # <title>: until a window of that title is shown
  for _ in $(seq 1 150); do now | grep -qx "$1" && return 0; sleep 0.1; done
  die "no window $1"
}
gonewin() {
  for _ in $(seq 1 150); do now | grep -qx "$1" || return 0; sleep 0.1; done
  die "window $1 stays"
}
# The centre of the first enabled control of a window whose name (or, with -t, text) matches an
# extended regular expression.
at() {
  local field=2
  [ "$1" = -t ] && { field=9; shift; }
  for _ in $(seq 1 100); do
    local p
    p=$(awk -F'\t' -v w="$1" -v n="^($2)\$" -v f=$field \
      '$1 == w && $f ~ n && $8 == 1 {
         x = ($3 == "QCheckBox" || $3 == "QRadioButton") ? $4 + 8 : $4 + $6 / 2
         printf "%d %d\n", x, $5 + $7 / 2; exit }' \
      "$WORK/windows.txt.widgets" 2>/dev/null)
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
  sleep 0.4
}
text_of() {  # <window> <name>: the control's text in the map
  awk -F'\t' -v w="$1" -v n="$2" '$1 == w && $2 == n { print $9; exit }' "$WORK/windows.txt.widgets" 2>/dev/null
}
has_text() {  # <window> <name> <text>: within three seconds
  for _ in $(seq 1 30); do [ "$(text_of "$1" "$2")" = "$3" ] && return 0; sleep 0.1; done
  return 1
}
has_match() {  # <window> <name> <extended regular expression>: within three seconds
  for _ in $(seq 1 30); do text_of "$1" "$2" | grep -qxE "$3" && return 0; sleep 0.1; done
  return 1
}
has_text_soon() {  # within two seconds
  for _ in $(seq 1 20); do [ "$(text_of "$1" "$2")" = "$3" ] && return 0; sleep 0.1; done
  return 1
}
is_checked() {  # <window> <name>
  for _ in $(seq 1 30); do
    [ "$(awk -F'\t' -v w="$1" -v n="$2" '$1 == w && $2 == n { print $10; exit }' "$WORK/windows.txt.widgets")" = 1 ] &&
      return 0
    sleep 0.1
  done
  return 1
}
# Types into a line edit after emptying it, character by character until the edit holds each: a
# character typed through a remapped key can get lost while the machine is busy.
fill() {  # <window> <name> <text>
  local try i k
  for try in 1 2 3; do
    click "$1" "$2"
    xdotool key End; sleep 0.1
    xdotool key shift+Home; sleep 0.1
    xdotool key BackSpace; sleep 0.1
    # Chinese text goes in through the clipboard: typing it through remapped keys is unreliable.
    if [ "$try" = 1 ] && printf '%s' "$3" | LC_ALL=C grep -q '[^ -~]'; then
      printf '%s' "$3" | xclip -selection clipboard -i 2>/dev/null && { sleep 0.2; xdotool key ctrl+v; }
      has_text_soon "$1" "$2" "$3" && return 0
      xdotool key End; sleep 0.1; xdotool key shift+Home; sleep 0.1; xdotool key BackSpace; sleep 0.1
    fi
    for ((i = 0; i < ${#3}; i++)); do
      for k in 1 2 3; do
        xdotool type "${3:i:1}"
        has_text_soon "$1" "$2" "${3:0:i+1}" && break
      done
    done
    has_text "$1" "$2" "$3" && return 0
    log "retyping $3 into $2 (got $(text_of "$1" "$2"))"
  done
  die "$2 does not take $3"
}
# Chooses the entry of a drop-down list by its place (0 the first) and checks its text.
choose() {  # <window> <name> <index> <text>
  click "$1" "$2"
  sleep 0.3
  xdotool key Home
  local i
  for ((i = 0; i < $3; i++)); do xdotool key Down; sleep 0.1; done
  xdotool key Return
  has_text "$1" "$2" "$4" || die "$2 shows $(text_of "$1" "$2"), not $4"
}
keys() { for k in "$@"; do xdotool key "$k"; sleep 0.12; done; }
LIB

cat >"$work/admin.sh" <<'ADMIN'
. "$WORK/lib.sh"
"$WORK/prog/Varnolt" >"$WORK/out_admin.txt" 2>&1 &
pid=$!
waitwin "用户登录"
sleep 0.5
wid=$(xdotool search --name "^用户登录\$" | head -n1)
xdotool windowfocus --sync "$wid" 2>/dev/null || true
for _ in 1 2 3; do xdotool key Return; sleep 0.3; done
gonewin "用户登录"
sleep 1
main=$(xdotool search --name "^Varnolt\$" | head -1)
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key alt+m; sleep 0.5; xdotool key t; sleep 1.5
at Varnolt TbtnNew >/dev/null || die "the designer did not open"
shot designer_empty

grid() {  # <col> <row>: the designer's current cell
  click Varnolt "Cell1"
  xdotool key ctrl+Home; sleep 0.2
  local i
  for ((i = 1; i < $1; i++)); do xdotool key Right; sleep 0.05; done
  for ((i = 1; i < $2; i++)); do xdotool key Down; sleep 0.05; done
  sleep 0.3
}
new_template() {  # <caption> <title> <type index> <type>
  click -t Varnolt "报表样式"
  click Varnolt TbtnNew
  waitwin "报表属性设置"
  fill "报表属性设置" EditCaption "$1"
  fill "报表属性设置" EditShowStr "$2"
  choose "报表属性设置" CmbReportType "$3" "$4"
  shot "new_$1"
  click "报表属性设置" BtnOk
  gonewin "报表属性设置"
}
column() {  # <col> <name> <caption> <type index> <type> [fixed]
  grid "$1" 6
  click Varnolt TB_SetFormula
  waitwin "数据选择"
  fill "数据选择" EditField1 "$2"
  fill "数据选择" EditCaption1 "$3"
  [ "$4" = 0 ] || choose "数据选择" CmbDataType1 "$4" "$5"
  if [ "${6:-}" = fixed ]; then
    click "数据选择" CbFixCol1
    is_checked "数据选择" CbFixCol1 || die "the fixed column box is not checked"
  fi
  [ "$1" -le 3 ] && shot "column_$2"
  click "数据选择" BtnOk
  gonewin "数据选择"
}
rest() {  # <first col>: integer columns up to the last, as a template is applied only whole
  local c
  for ((c = $1; c <= 15; c++)); do
    column $c "f$(printf "\\$(printf %o $((96 + c)))")" "c$c" 0 -
  done
}
save_and_apply() {
  click Varnolt TbtnSave
  sleep 1.5
  click Varnolt TbtnApply
  sleep 1.5
}

# The list.
new_template people "人员名单" 1 "行浮动表"
click -t Varnolt "(.* )?人员名单"
click Varnolt TbtnEdit
column 1 xm "姓名" 1 "字符"
column 2 je "金额" 3 "数字（双精度浮点数）"
rest 3
shot list_designed
save_and_apply
shot list_applied

# The fixed table.
new_template total "住房补贴汇总" 0 "行列固定表"
click -t Varnolt "(.* )?住房补贴汇总"
click Varnolt TbtnEdit
column 1 xm "项目" 1 "字符" fixed
column 2 bnje "本年数" 3 "数字（双精度浮点数）"
column 3 mdje "名单合计" 3 "数字（双精度浮点数）"
rest 4
for try in 1 2 3 4; do
  grid 1 6
  xdotool type --delay 250 "住房补贴"; sleep 0.5; xdotool key Return; sleep 0.5
  grid 1 6
  has_text Varnolt Cell1 "住房补贴" && break
  log "retyping the fixed row (got $(text_of Varnolt Cell1))"
done
has_text Varnolt Cell1 "住房补贴" || die "the fixed row's text is not taken"
shot fixed_row
grid 3 6
click Varnolt TB_SetForm
waitwin "数据选择"
choose "数据选择" CmbEditType4 4 "计算公式（无计算条件）"
choose "数据选择" CmbCanculate4 1 "跨表列公式"
click "数据选择" BtnFormula4
waitwin "计算公式"
choose "计算公式" CbReport1 0 "1|people"
click "计算公式" BtnSum1
click "计算公式" LbField1
keys Home
click "计算公式" BtnIn1
shot cross_formula
click "计算公式" BtnOk
gonewin "计算公式"
shot cell_settings
click "数据选择" BtnOk
gonewin "数据选择"
shot fixed_designed
save_and_apply
shot fixed_applied
echo done >"$WORK/admin_done.txt"
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
ADMIN

cat >"$work/user.sh" <<'USER'
. "$WORK/lib.sh"
"$WORK/prog/Varnolt" >"$WORK/out_user.txt" 2>&1 &
pid=$!
waitwin "用户登录"
sleep 0.5
wid=$(xdotool search --name "^用户登录\$" | head -n1)
xdotool windowfocus --sync "$wid" 2>/dev/null || true
for _ in 1 2 3; do xdotool key Return; sleep 0.3; done
gonewin "用户登录"
sleep 1
main=$(xdotool search --name "^Varnolt\$" | head -1)
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key alt+m; sleep 0.5; xdotool key r
waitwin "选择单位"
click -t "选择单位" "104 .*"
keys Right Down
shot entry_unit
click "选择单位" bbOk
gonewin "选择单位"
at Varnolt tbEdit >/dev/null || die "the data-entry window did not open"
sleep 1
shot entry_fixed_form

cell() {  # <col> <row>: the sheet's current cell
  click Varnolt CllReport
  xdotool key ctrl+Home; sleep 0.2
  local i
  for ((i = 1; i < $1; i++)); do xdotool key Right; sleep 0.05; done
  for ((i = 1; i < $2; i++)); do xdotool key Down; sleep 0.05; done
  sleep 0.3
}
put() {  # <col> <row> <text> [<text shown, a regular expression>]
  local try
  for try in 1 2 3 4; do
    cell "$1" "$2"
    xdotool type --delay 250 "$3"; sleep 0.4
    xdotool key Return; sleep 0.4
    cell "$1" "$2"
    has_match Varnolt CllReport "${4:-$3}" && return 0
    log "retyping $3 (got $(text_of Varnolt CllReport))"
  done
  die "the cell ($1, $2) does not take $3"
}
saved() {  # the save and its box, closed with its button
  click Varnolt tbSave
  for _ in $(seq 1 100); do now | grep -q $'\t保存成功！' && break; sleep 0.1; done
  now | grep -q $'\t保存成功！' || die "no saving box"
  shot "$1"
  xdotool key Return
  for _ in $(seq 1 50); do now | grep -q $'\t保存成功！' || break; sleep 0.1; done
  sleep 1
}

# The fixed table: this year's amount.
click Varnolt tbEdit
put 2 6 1500 "1500(\.00)?"
shot entry_fixed_typed
saved entry_fixed_saving
shot entry_fixed_saved

# The list: two people.
click -t Varnolt "(.* )?人员名单"
sleep 1
click Varnolt tbAppend
waitwin "追加行"
fill "追加行" spetRows 2
click -t "追加行" "确定"
gonewin "追加行"
put 1 6 "张三"
put 2 6 1200 "1200(\.00)?"
put 1 7 "李四"
put 2 7 800.5 "800\.50?"
shot entry_list_typed
saved entry_list_saving
shot entry_list_saved

# Back to the fixed table: the sheet shown before is refreshed, and the sum follows the list.
click -t Varnolt "(.* )?住房补贴汇总"
sleep 1
click Varnolt tbRefresh
sleep 1.5
cell 3 6
has_text Varnolt CllReport "2000.50" || die "the sum shows $(text_of Varnolt CllReport)"
shot entry_fixed_follows
echo done >"$WORK/user_done.txt"
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
USER

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  sed -i "s/^LastUsers=[^\r]*/LastUsers=ADMIN/" "$WORK/prog/Varnolt.ini"
  bash "$WORK/admin.sh"
  [ -f "$WORK/admin_done.txt" ] || exit 0
  sed -i "s/^LastUsers=[^\r]*/LastUsers=USER/" "$WORK/prog/Varnolt.ini"
  sqlite3 "$WORK/prog/System_Dazodad.mdb" "
    insert into Unit (CurYear, Dept_id, Dept_Code, Dept_Name, UnitTypeCode, UnitTypeName, UnitCode, ParenCode, IsDept,
                      IsLeaf, IDClass, Name, Benelux, IsAtBJ, ProCode)
      select 2027, ID, dept_code, dept_name, '\''01'\'', '\''行政'\'', dept_code, dept_code, 1, 0, 1, dept_name,
             dept_name, 1, '\''110000'\'' from Dept where dept_code='\''104'\'';
    insert into Unit (CurYear, Dept_id, Dept_Code, Dept_Name, UnitTypeCode, UnitTypeName, UnitCode, ParenCode, IsDept,
                      IsLeaf, IDClass, Name, Benelux, Address, LinkPerson, LinkPhone, Principal, HndlePrincipal,
                      PersonnelPrincipal, IsAtBJ, ProCode)
      select 2027, ID, dept_code, dept_name, '\''01'\'', '\''行政'\'', '\''104001'\'', '\''104'\'', 0, 1, 2, '\''机关'\'',
             dept_name || '\''/机关'\'', '\''北京路1号'\'', '\''张三'\'', '\''66001234'\'', '\''李四'\'', '\''王五'\'',
             '\''赵六'\'', 1, '\''110000'\'' from Dept where dept_code='\''104'\'';"
  bash "$WORK/user.sh"
'
status=0
fail() { echo "FAIL: $*"; status=1; }
[ -f "$work/failed.txt" ] && fail "$(cat "$work/failed.txt")"
[ -f "$work/admin_done.txt" ] || fail "the designer run did not end"
[ -f "$work/user_done.txt" ] || fail "the data-entry run did not end"
y() { sqlite3 "$work/prog/2027J_Dazodad.mdb" "$1"; }
[ "$(y "select Caption||'|'||RepType||'|'||IsApply from ReportM order by Id")" = $'people|1|1\ntotal|0|1' ] \
  || fail "templates: $(y "select Caption||'|'||RepType||'|'||IsApply from ReportM order by Id" | tr '\n' ' ')"
[ "$(y "select FName||','||FieldType from ReportCol where ReportId=(select Id from ReportM where Caption='people') order by ColNum limit 3")" \
  = $'xm,2\nje,4\nfc,1' ] || fail "the list's columns"
[ "$(y "select FName||','||FieldType||','||IsFiexedCol from ReportCol where ReportId=(select Id from ReportM where Caption='total') order by ColNum limit 4")" \
  = $'xm,2,1\nbnje,4,0\nmdje,4,0\nfd,1,0' ] || fail "the fixed table's columns"
[ "$(y "select ShowStr||','||RowNum from ReportFiexedRow")" = "住房补贴,6" ] || fail "the fixed row"
[ "$(y "select (t.QuateReportId=(select Id from ReportM where Caption='people'))||','||c.FName||','||t.QuateRowId||','||t.SingleMethod
        from FormCanculate t join ReportCol c on c.Id=t.QuateColId")" = "1,je,-1,sum" ] || fail "the cross-report term"
[ "$(y "select xm||','||je from people2027 where UnitCode='104001' order by RowNum")" = $'张三,1200.0\n李四,800.5' ] \
  || fail "the list's rows: $(y "select xm||','||je from people2027" | tr '\n' ' ')"
[ "$(y "select xm||','||bnje||','||mdje from total2027 where UnitCode='104001' and RowNum=6")" = "住房补贴,1500.0,2000.5" ] \
  || fail "the fixed table's row: $(y "select xm||','||bnje||','||mdje from total2027" | tr '\n' ' ')"
if [ $status -ne 0 ]; then
  echo "--- steps"; cat "$work/steps.txt" 2>/dev/null || true
  echo "--- windows"; cat "$work/windows.txt" 2>/dev/null || true
  echo "--- templates"; y "select * from ReportM" || true; y "select * from ReportCol" || true
  echo "--- program output"; cat "$work/out_admin.txt" "$work/out_user.txt" 2>/dev/null || true
fi
exit $status
