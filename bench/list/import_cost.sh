#!/bin/sh
# What the search index costs the national data-file import: the same national.dat (bench/exchange's gen_national)
# imported by corvessa-exchange into the database template as shipped and into a copy whose search indexes and
# their triggers are dropped, one after the other, round by round.
#
#   bench/list/import_cost.sh BUILD_DIR WORK_DIR [ROUNDS]
set -eu
BUILD=$1
WORK=$2
ROUNDS=${3:-3}
CLI=$BUILD/program/corvessa-exchange
TEMPLATE=$BUILD/data.mdb.template
mkdir -p "$WORK"
if [ ! -f "$WORK/national.dat" ]; then
    "$BUILD/bench/exchange/gen_national" "$TEMPLATE" "$WORK" 1
fi
cp "$TEMPLATE" "$WORK/without.mdb"
for t in zjry zjcs zjtt zjyx; do
    sqlite3 "$WORK/without.mdb" "drop trigger ${t}_search_insert; drop trigger ${t}_search_insert_wide;
        drop trigger ${t}_search_update; drop trigger ${t}_search_delete; drop table ${t}_search;
        drop table ${t}_search_pending;"
done
sqlite3 "$WORK/without.mdb" "vacuum"
run() { # run NAME ROUND TEMPLATE_FILE
    rm -rf "$WORK/prog"
    mkdir -p "$WORK/prog"
    cp "$3" "$WORK/prog/data.mdb"
    printf '[xzqh]\r\nusertype=quanguo\r\n' > "$WORK/prog/config.ini"
    /usr/bin/time -f "$1 $2 %e s %M KiB" -a -o "$WORK/results.txt" \
        "$CLI" --files "$WORK/prog" import "$WORK/national.dat" > "$WORK/$1.out" 2>&1
    ls -l "$WORK/prog/data.mdb" | awk -v n="$1" '{print n, "file", $5}' >> "$WORK/results.txt"
}
: > "$WORK/results.txt"
round=1
while [ "$round" -le "$ROUNDS" ]; do
    run with-index "$round" "$TEMPLATE"
    run without-index "$round" "$WORK/without.mdb"
    round=$((round + 1))
done
cat "$WORK/results.txt"
