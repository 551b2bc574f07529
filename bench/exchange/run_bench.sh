#!/bin/sh
# The national-scale exchange benchmark, side by side in one run:
#   corvessa-exchange: import national.dat into an empty database, the same import again (every row a duplicate),
#   export .dat, export .html, and the same import pair for the exported .html;
#   sqlite3 shell: .import of the same rows as CSV into the same schema and indexes, and a CSV dump of the tables;
#   and the clergy imported in four slices one after another, to show whether the cost per row grows.
# Each step runs as its own process under /usr/bin/time (wall seconds, peak resident memory).
#
#   bench/exchange/run_bench.sh BUILD_DIR WORK_DIR [SCALE]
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

fresh() { # fresh DIR: a program files folder with an empty database, national level
    rm -rf "$1"
    mkdir -p "$1"
    cp "$TEMPLATE" "$1/data.mdb"
    printf '[xzqh]\r\nusertype=quanguo\r\n' > "$1/config.ini"
}

measure() { # measure NAME BYTES COMMAND...: one line "NAME seconds peakKiB bytes"
    name=$1
    bytes=$2
    shift 2
    /usr/bin/time -f "%e %M" -o "$WORK/time.out" "$@" > "$WORK/$name.stdout" 2> "$WORK/$name.stderr"
    echo "$name $(cat "$WORK/time.out") $bytes" | tee -a "$RESULTS"
}

size() { stat -c %s "$1"; }

if [ ! -f "$WORK/national.dat" ]; then
    "$GEN" "$TEMPLATE" "$WORK" "$SCALE"
fi
DAT=$WORK/national.dat

fresh "$WORK/prog"
measure import-dat "$(size "$DAT")" "$CLI" --files "$WORK/prog" import "$DAT"
measure reimport-dat "$(size "$DAT")" "$CLI" --files "$WORK/prog" import "$DAT"
rm -f "$WORK/export.dat" "$WORK/export.html"
measure export-dat 0 "$CLI" --files "$WORK/prog" export "$WORK/export.dat"
measure export-html 0 "$CLI" --files "$WORK/prog" export "$WORK/export.html"
fresh "$WORK/prog-html"
measure import-html "$(size "$WORK/export.html")" "$CLI" --files "$WORK/prog-html" import "$WORK/export.html"
measure reimport-html "$(size "$WORK/export.html")" "$CLI" --files "$WORK/prog-html" import "$WORK/export.html"

rm -rf "$WORK/sqlite"
mkdir -p "$WORK/sqlite"
cp "$TEMPLATE" "$WORK/sqlite/data.mdb"
CSVBYTES=$(cat "$WORK"/zjry.csv "$WORK"/zjcs.csv "$WORK"/zjtt.csv "$WORK"/zjyx.csv | wc -c)
measure sqlite-import "$CSVBYTES" sqlite3 "$WORK/sqlite/data.mdb" \
    ".import --csv --skip 1 $WORK/zjry.csv zjry" ".import --csv --skip 1 $WORK/zjcs.csv zjcs" \
    ".import --csv --skip 1 $WORK/zjtt.csv zjtt" ".import --csv --skip 1 $WORK/zjyx.csv zjyx"
measure sqlite-dump 0 sh -c "sqlite3 -csv -header '$WORK/sqlite/data.mdb' 'select * from zjry' 'select * from zjcs' \
    'select * from zjtt' 'select * from zjyx' > '$WORK/sqlite/dump.csv'"

fresh "$WORK/prog-slices"
for part in 1 2 3 4; do
    measure "clergy-slice-$part" "$(size "$WORK/zjry-part$part.dat")" \
        "$CLI" --files "$WORK/prog-slices" import "$WORK/zjry-part$part.dat"
done

# The exported data file must give back exactly what was imported.
cmp -s "$DAT" "$WORK/export.dat" && echo "export.dat equals national.dat" | tee -a "$RESULTS"
for t in zjry zjcs zjtt zjyx; do
    a=$(sqlite3 "$WORK/prog/data.mdb" "select count(*) from $t")
    b=$(sqlite3 "$WORK/prog-html/data.mdb" "select count(*) from $t")
    echo "rows $t: dat $a html $b" | tee -a "$RESULTS"
done
