#!/bin/sh
# The largest exchange workbook, through corvessa-exchange as an office runs it:
#   export of 65,535 clergy rows (a full sheet) to .xls, the import of that workbook into an empty database, the
#   same import again (every row a duplicate), the same rows through the data file for comparison, and the refusal
#   once the table holds one row more than a sheet.
# Each step runs as its own process under /usr/bin/time (wall seconds, peak resident memory).
#
#   bench/xls/run_bench.sh BUILD_DIR WORK_DIR
set -eu
. "$(dirname "$0")/../fresh_files.sh"
benchFolders "$1" "$2"
GEN=$BUILD/bench/xls/gen_clergy

measure() { # measure NAME COMMAND...: one line "NAME seconds peakKiB"
    name=$1
    shift
    /usr/bin/time -f "%e %M" -o "$WORK/time.out" "$@" > "$WORK/$name.stdout" 2> "$WORK/$name.stderr" || true
    echo "$name $(cat "$WORK/time.out" | tail -1)" | tee -a "$RESULTS"
}

fresh "$WORK/source"
"$GEN" "$WORK/source/data.mdb" 65535
rm -f "$WORK/full.xls"
measure export-xls "$CLI" --files "$WORK/source" export "$WORK/full.xls"
echo "workbook bytes $(stat -c %s "$WORK/full.xls")" | tee -a "$RESULTS"
fresh "$WORK/target"
measure import-xls "$CLI" --files "$WORK/target" import "$WORK/full.xls"
measure reimport-xls "$CLI" --files "$WORK/target" import "$WORK/full.xls"
echo "rows imported $(sqlite3 "$WORK/target/data.mdb" 'select count(*) from zjry')" | tee -a "$RESULTS"
# The same rows through the data file, for comparison.
rm -f "$WORK/full.dat"
measure export-dat "$CLI" --files "$WORK/source" export "$WORK/full.dat"
fresh "$WORK/target-dat"
measure import-dat "$CLI" --files "$WORK/target-dat" import "$WORK/full.dat"

"$GEN" "$WORK/source/data.mdb" 1
measure refuse-65536 "$CLI" --files "$WORK/source" export "$WORK/over.xls"
head -c 300 "$WORK/refuse-65536.stdout" | tee -a "$RESULTS"
test ! -e "$WORK/over.xls" && echo "no over.xls written" | tee -a "$RESULTS"
