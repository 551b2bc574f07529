#!/bin/sh
# The .xlsx and CSV exchange on the national data set (bench/exchange's gen_national), side by side with the data
# file in one run. Each round runs, one process each under /usr/bin/time (wall seconds, peak resident memory):
#   export .dat, export .xlsx, export .csv from a database holding the national records, then
#   import national.dat, the exported .xlsx and the four exported CSV files, each into an empty database;
# three rounds, interleaved, and the median of the three for each step. The exported workbook and CSV files are
# imported back and exported as .dat once at the end, to show that every record came back.
#
#   bench/xlsx/run_bench.sh BUILD_DIR WORK_DIR [SCALE]
set -eu
. "$(dirname "$0")/../fresh_files.sh"
benchFolders "$1" "$2"
SCALE=${3:-1}
GEN=$BUILD/bench/exchange/gen_national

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
    fresh "$WORK/in-csv"
    measure import-csv "$CLI" --files "$WORK/in-csv" import "$WORK"/export_zjry.csv "$WORK"/export_zjcs.csv \
        "$WORK"/export_zjtt.csv "$WORK"/export_zjyx.csv
done
echo "sizes: national.dat $(stat -L -c %s "$DAT") export.xlsx $(stat -c %s "$WORK/export.xlsx")" \
    "csv $(cat "$WORK"/export_*.csv | wc -c)" | tee -a "$RESULTS"
cat "$WORK/import-xlsx.stdout"

# Every record back: the workbook's import and the CSV files' import (of the last round) each export the .dat the
# full database does (ids aside, which every import gives anew).
rm -f "$WORK/back-xlsx.dat" "$WORK/back-csv.dat"
"$CLI" --files "$WORK/in-xlsx" export "$WORK/back-xlsx.dat" > /dev/null
"$CLI" --files "$WORK/in-csv" export "$WORK/back-csv.dat" > /dev/null
noid() { sed 's/^[0-9]*||//' "$1"; }
noid "$WORK/export.dat" > "$WORK/a.txt"
noid "$WORK/back-xlsx.dat" > "$WORK/b.txt"
noid "$WORK/back-csv.dat" > "$WORK/c.txt"
cmp "$WORK/a.txt" "$WORK/b.txt" && cmp "$WORK/a.txt" "$WORK/c.txt" && echo "every record back through .xlsx and .csv" |
    tee -a "$RESULTS"

# Medians of the three rounds; a ratio to the data file is the median of the ratios within each round, so that the
# load of a shared machine falls on both sides of each ratio alike.
awk '
    NF == 3 { n[$1]++; t[$1, n[$1]] = $2; m[$1, n[$1]] = $3 }
    function median3(a, b, c) { return a > b ? (b > c ? b : (a > c ? c : a)) : (a > c ? a : (b > c ? c : b)) }
    function med(k, arr) { return median3(arr[k, 1], arr[k, 2], arr[k, 3]) }
    function ratio(k, base) { return median3(t[k, 1] / t[base, 1], t[k, 2] / t[base, 2], t[k, 3] / t[base, 3]) }
    function rounds(k, base) { return sprintf("%.2f / %.2f / %.2f", t[k, 1] / t[base, 1], t[k, 2] / t[base, 2], t[k, 3] / t[base, 3]) }
    END {
        printf "%-12s %24s %8s %10s\n", "step", "seconds (rounds)", "median", "peak MiB"
        for (k in n)
            printf "%-12s %8.2f %7.2f %7.2f %8.2f %10.0f\n", k, t[k, 1], t[k, 2], t[k, 3], med(k, t), med(k, m) / 1024
        printf "export .xlsx / .dat: %.2f x (rounds %s; goal <= 2)\n", ratio("export-xlsx", "export-dat"), rounds("export-xlsx", "export-dat")
        printf "export .csv / .dat: %.2f x (rounds %s; goal <= 1.2)\n", ratio("export-csv", "export-dat"), rounds("export-csv", "export-dat")
        printf "import .xlsx / .dat: %.2f x (rounds %s; goal <= 1.5)\n", ratio("import-xlsx", "import-dat"), rounds("import-xlsx", "import-dat")
        printf "import .csv / .dat: %.2f x (rounds %s)\n", ratio("import-csv", "import-dat"), rounds("import-csv", "import-dat")
        printf "peak memory, .xlsx export - .dat export: %+.0f MiB; .xlsx import - .dat import: %+.0f MiB (goal <= 64)\n",
            (med("export-xlsx", m) - med("export-dat", m)) / 1024, (med("import-xlsx", m) - med("import-dat", m)) / 1024
        printf "peak memory, .csv import - .dat import: %+.0f MiB\n", (med("import-csv", m) - med("import-dat", m)) / 1024
    }' "$RESULTS" | tee "$WORK/summary.txt"
