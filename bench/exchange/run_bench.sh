#!/bin/sh
# The national-scale exchange benchmark, corvessa-exchange side by side with the sqlite3 shell in one run:
#   ours:  import national.dat into an empty database, the same import again (every row a duplicate), export .dat,
#          export .html, import that .html into an empty database, import twice the national set (national2.dat);
#   shell: .import of the same rows as CSV into a copy of the same database template (the program's schema and
#          indexes), its CSV dump of the four tables, and .import of twice the national set.
# Each round runs every step once, ours and the shell's alternating, so that a busy machine slows both sides
# alike; the table is the median of the rounds. Each step is its own process under /usr/bin/time (wall seconds,
# peak resident memory) inside a shell that reads its own /proc/PID/io after waiting for it (bytes the step passed
# to write calls, and bytes that reached the disk).
#
#   bench/exchange/run_bench.sh BUILD_DIR WORK_DIR [ROUNDS]
set -eu
. "$(dirname "$0")/../fresh_files.sh"
benchFolders "$1" "$2"
ROUNDS=${3:-3}
GEN=$BUILD/bench/exchange/gen_national

freshShell() { # freshShell DIR: the template alone, for the sqlite3 shell
    rm -rf "$1"
    mkdir -p "$1"
    cp "$TEMPLATE" "$1/data.mdb"
    # The program's import leaves the search index to be filled after it (its connection runs no trigger); the
    # shell cannot turn triggers off, so the index's insert triggers go, and the shell stores what the program does.
    for t in zjry zjcs zjtt zjyx; do
        sqlite3 "$1/data.mdb" "drop trigger ${t}_search_insert; drop trigger ${t}_search_insert_wide;"
    done
}

# measure NAME ROUND COMMAND...: one line "NAME ROUND seconds peakKiB wchar write_bytes"
measure() {
    name=$1
    round=$2
    shift 2
    /usr/bin/time -f "%e %M" -o "$WORK/time.out" \
        sh -c '"$@" > "$0.stdout" 2> "$0.stderr"; s=$?; cat /proc/$$/io > "$0.io"; exit $s' "$WORK/$name" "$@"
    wchar=$(awk '/^wchar/ {print $2}' "$WORK/$name.io")
    wbytes=$(awk '/^write_bytes/ {print $2}' "$WORK/$name.io")
    echo "$name $round $(cat "$WORK/time.out") $wchar $wbytes" | tee -a "$RESULTS"
}

if [ ! -f "$WORK/national.dat" ]; then
    "$GEN" "$TEMPLATE" "$WORK" 1
fi
if [ ! -f "$WORK/x2/national.dat" ]; then
    mkdir -p "$WORK/x2"
    "$GEN" "$TEMPLATE" "$WORK/x2" 2
fi
DAT=$WORK/national.dat

round=1
while [ "$round" -le "$ROUNDS" ]; do
    fresh "$WORK/prog"
    measure import-dat "$round" "$CLI" --files "$WORK/prog" import "$DAT"
    freshShell "$WORK/sqlite"
    measure sqlite-import "$round" sqlite3 "$WORK/sqlite/data.mdb" \
        ".import --csv --skip 1 $WORK/zjry.csv zjry" ".import --csv --skip 1 $WORK/zjcs.csv zjcs" \
        ".import --csv --skip 1 $WORK/zjtt.csv zjtt" ".import --csv --skip 1 $WORK/zjyx.csv zjyx"
    measure reimport-dat "$round" "$CLI" --files "$WORK/prog" import "$DAT"
    ls -l "$WORK/prog/data.mdb" | awk -v r="$round" '{print "db-size", r, $5}' | tee -a "$RESULTS"
    rm -f "$WORK/export.dat" "$WORK/export.html"
    measure export-dat "$round" "$CLI" --files "$WORK/prog" export "$WORK/export.dat"
    measure sqlite-dump "$round" sh -c "sqlite3 -csv -header '$WORK/sqlite/data.mdb' 'select * from zjry' \
        'select * from zjcs' 'select * from zjtt' 'select * from zjyx' > '$WORK/sqlite/dump.csv'"
    measure export-html "$round" "$CLI" --files "$WORK/prog" export "$WORK/export.html"
    fresh "$WORK/prog-html"
    measure import-html "$round" "$CLI" --files "$WORK/prog-html" import "$WORK/export.html"
    fresh "$WORK/prog-x2"
    measure import-dat-x2 "$round" "$CLI" --files "$WORK/prog-x2" import "$WORK/x2/national.dat"
    freshShell "$WORK/sqlite-x2"
    measure sqlite-import-x2 "$round" sqlite3 "$WORK/sqlite-x2/data.mdb" \
        ".import --csv --skip 1 $WORK/x2/zjry.csv zjry" ".import --csv --skip 1 $WORK/x2/zjcs.csv zjcs" \
        ".import --csv --skip 1 $WORK/x2/zjtt.csv zjtt" ".import --csv --skip 1 $WORK/x2/zjyx.csv zjyx"
    ls -l "$WORK/prog-x2/data.mdb" | awk -v r="$round" '{print "db-size-x2", r, $5}' | tee -a "$RESULTS"
    round=$((round + 1))
done

# The exported data file must give back exactly what was imported, and every import every row.
cmp -s "$DAT" "$WORK/export.dat" && echo "export.dat equals national.dat" | tee -a "$RESULTS"
for t in zjry zjcs zjtt zjyx; do
    a=$(sqlite3 "$WORK/prog/data.mdb" "select count(*) from $t")
    b=$(sqlite3 "$WORK/prog-html/data.mdb" "select count(*) from $t")
    c=$(sqlite3 "$WORK/sqlite/data.mdb" "select count(*) from $t")
    echo "rows $t: dat $a html $b shell $c" | tee -a "$RESULTS"
done
ls -l "$DAT" "$WORK/export.html" "$WORK/x2/national.dat" | awk '{print "file-size", $NF, $5}' | tee -a "$RESULTS"

# Medians of the rounds, each column by itself: seconds, peak MiB, MiB written, MiB that reached the disk.
median() { # median STEP COLUMN
    awk -v s="$1" -v c="$2" '$1 == s {print $c}' "$RESULTS" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}
echo "step seconds peak-MiB written-MiB disk-MiB" | tee -a "$RESULTS"
for step in import-dat sqlite-import reimport-dat export-dat sqlite-dump export-html import-html import-dat-x2 \
    sqlite-import-x2; do
    echo "$step $(median "$step" 3) $(median "$step" 4) $(median "$step" 5) $(median "$step" 6)" |
        awk '{printf "median %s %.1f %.0f %.0f %.0f\n", $1, $2, $3 / 1024, $4 / 1048576, $5 / 1048576}' | tee -a "$RESULTS"
done

# Ours against the shell within each round (both sides of a round met the same load), and the median of those.
ratio() { # ratio OURS SHELL
    for r in $(seq 1 "$ROUNDS"); do
        a=$(awk -v s="$1" -v r="$r" '$1 == s && $2 == r {print $3}' "$RESULTS")
        b=$(awk -v s="$2" -v r="$r" '$1 == s && $2 == r {print $3}' "$RESULTS")
        echo "$a $b" | awk '{printf "%.2f\n", $1 / $2}'
    done | sort -n | tr '\n' ' ' | awk -v o="$1" -v s="$2" '{n = split($0, v, " "); printf "ratio %s/%s rounds %s median %s\n", o, s, $0, v[int((n + 1) / 2)]}' |
        tee -a "$RESULTS"
}
ratio import-dat sqlite-import
ratio reimport-dat sqlite-import
ratio import-html sqlite-import
ratio export-dat sqlite-dump
ratio export-html sqlite-dump
ratio import-dat-x2 sqlite-import-x2
