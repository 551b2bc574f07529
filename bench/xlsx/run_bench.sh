#!/bin/sh
# The .xlsx and CSV exchange on the national data set (bench/exchange's gen_national), side by side with the data
# file in one run. Each round runs, one process each under /usr/bin/time (wall seconds, peak resident memory):
#   export .dat, export .xlsx, export .csv from a database holding the national records, then
#   import national.dat and import the exported .xlsx, each into an empty database;
# three rounds, interleaved, and the median of the three for each step. The exported workbook and CSV files are
# imported back and exported as .dat once at the end, to show that every record came back.
#
#   bench/xlsx/run_bench.sh BUILD_DIR WORK_DIR [SCALE]
set -eu
BUILD=$(cd "$1" && pwd)
WORK=$2
SCALE=${3:-1}
CLI=$BUILD/program/corvessa-exchange
TEMPLATE=$BUILD/data.mdb.template
GEN=$BUILD/bench/exchange/gen_national
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
RESULTS=$WORK/results.txt
: > "$RESULTS"

. "$(dirname "$0")/../fresh_files.sh"

measure() { # measure NAME COMMAND...: one line "NAME seconds peakKiB"
    name=$1
    shift
    /usr/bin/time -f "%e %M" -o "$WORK/time.out" "$@" > "$WORK/$name.stdout" 2> "$WORK/$name.stderr" ||
        { echo "$name failed:"; cat "$WORK/$name.stdout"; exit 1; }
    echo "$name $(cat "$WORK/time.out")" | tee -a "$RESULTS"
}

if [ ! -f "$WORK/national.dat" ]; then
    "$GEN" "$TEMPLATE" "$WORK" "$SCALE"
fi
DAT=$WORK/national.dat

fresh "$WORK/full"
"$CLI" --files "$WORK/full" import "$DAT" > /dev/null

for round in 1 2 3; do
    rm -f "$WORK"/export.dat "$WORK"/export.xlsx "$WORK"/export_*.csv
    measure export-dat "$CLI" --files "$WORK/full" export "$WORK/export.dat"
    measure export-xlsx "$CLI" --files "$WORK/full" export "$WORK/export.xlsx"
    measure export-csv "$CLI" --files "$WORK/full" export "$WORK/export.csv"
    fresh "$WORK/in-dat"
    measure import-dat "$CLI" --files "$WORK/in-dat" import "$DAT"
    fresh "$WORK/in-xlsx"
    measure import-xlsx "$CLI" --files "$WORK/in-xlsx" import "$WORK/export.xlsx"
done
echo "sizes: national.dat $(stat -c %s "$DAT") export.xlsx $(stat -c %s "$WORK/export.xlsx")" \
    "csv $(cat "$WORK"/export_*.csv | wc -c)" | tee -a "$RESULTS"
cat "$WORK/import-xlsx.stdout"

# Every record back: the workbook's import and the CSV files' import each export the .dat the full database does
# (ids aside, which every import gives anew).
fresh "$WORK/in-csv"
"$CLI" --files "$WORK/in-csv" import "$WORK"/export_zjry.csv "$WORK"/export_zjcs.csv "$WORK"/export_zjtt.csv \
    "$WORK"/export_zjyx.csv
rm -f "$WORK/back-xlsx.dat" "$WORK/back-csv.dat"
"$CLI" --files "$WORK/in-xlsx" export "$WORK/back-xlsx.dat" > /dev/null
"$CLI" --files "$WORK/in-csv" export "$WORK/back-csv.dat" > /dev/null
noid() { sed 's/^[0-9]*||//' "$1"; }
noid "$WORK/export.dat" > "$WORK/a.txt"
noid "$WORK/back-xlsx.dat" > "$WORK/b.txt"
noid "$WORK/back-csv.dat" > "$WORK/c.txt"
cmp "$WORK/a.txt" "$WORK/b.txt" && cmp "$WORK/a.txt" "$WORK/c.txt" && echo "every record back through .xlsx and .csv" |
    tee -a "$RESULTS"

# Medians of the three rounds and the ratios to the data file.
awk '
    NF == 3 { t[$1] = t[$1] " " $2; m[$1] = m[$1] " " $3 }
    function median(list,   a, n, i, j, x) {
        n = split(list, a, " ")
        for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] + 0 > x + 0; j--) a[j + 1] = a[j]; a[j + 1] = x }
        return a[int((n + 1) / 2)]
    }
    END {
        for (k in t) { ts[k] = median(t[k]); ms[k] = median(m[k]) / 1024 }
        printf "%-12s %8s %10s\n", "step", "seconds", "peak MiB"
        for (k in ts) printf "%-12s %8.2f %10.0f\n", k, ts[k], ms[k]
        printf "export .xlsx / .dat: %.2f x (goal <= 2)\n", ts["export-xlsx"] / ts["export-dat"]
        printf "export .csv / .dat: %.2f x (goal <= 1.2)\n", ts["export-csv"] / ts["export-dat"]
        printf "import .xlsx / .dat: %.2f x (goal <= 1.5)\n", ts["import-xlsx"] / ts["import-dat"]
        printf "peak memory, .xlsx export - .dat export: %+.0f MiB; .xlsx import - .dat import: %+.0f MiB (goal <= 64)\n",
            ms["export-xlsx"] - ms["export-dat"], ms["import-xlsx"] - ms["import-dat"]
    }' "$RESULTS" | tee "$WORK/summary.txt"
