#!/bin/sh
# The national import into the office server, corvessa-exchange side by side with psql in one run:
#   ours:  corvessa-exchange server import of national.dat into a database that `server init` set up;
#   psql:  \copy of the same rows (the CSV files of gen_national, without their id column) into a database set
#          up the same way: the same tables, identity indexes and audit triggers.
# Both connect as the same clerk role over the server's Unix socket. Each round runs ours, then psql, each a new
# database and its own process under /usr/bin/time; the table is the median of the rounds, a ratio the median of
# the rounds' ratios. The server is a PostgreSQL 15 cluster of the benchmark's own in WORK_DIR (as the ordinary
# user corvessa-test when run as root), stopped at the end.
#
#   bench/server/run_bench.sh BUILD_DIR WORK_DIR [ROUNDS]
set -eu
. "$(dirname "$0")/../fresh_files.sh"
benchFolders "$1" "$2"
ROUNDS=${3:-3}
GEN=$BUILD/bench/exchange/gen_national
PGBIN=/usr/lib/postgresql/15/bin

# The server runs as an ordinary user: as root, as corvessa-test (the account the tests use).
if [ "$(id -u)" = 0 ]; then
    id corvessa-test > /dev/null 2>&1 ||
        useradd --system --no-create-home --user-group --shell /usr/sbin/nologin corvessa-test
    AS="setpriv --reuid=$(id -u corvessa-test) --regid=$(id -g corvessa-test) --clear-groups --"
else
    AS=
fi
SOCK=$(mktemp -d /tmp/corvessa-bench-pg-XXXXXX)
chmod 755 "$SOCK"
[ -n "$AS" ] && chown corvessa-test:corvessa-test "$SOCK"
PGDATA=$SOCK/data
$AS "$PGBIN/initdb" -D "$PGDATA" -U postgres -E UTF8 --locale=C.UTF-8 --auth=trust > "$WORK/initdb.log"
$AS "$PGBIN/pg_ctl" -D "$PGDATA" -l "$SOCK/log" -o "-k $SOCK -c listen_addresses='' -p 5432" -w start > /dev/null
trap '$AS "$PGBIN/pg_ctl" -D "$PGDATA" -m fast -w stop > /dev/null; rm -rf "$SOCK"' EXIT
trap 'exit 130' INT TERM
ADMIN="host=$SOCK port=5432 user=postgres"
psql -X -q -d "$ADMIN dbname=postgres" -c "create role corvessa_owner login" -c "create role corvessa_clerk nologin" \
    -c "create role clerk1 login in role corvessa_clerk"

if [ ! -f "$WORK/national.dat" ]; then
    "$GEN" "$TEMPLATE" "$WORK" 1
fi
# The CSV files without their id, which the server gives (the tables' ids are identity columns).
for t in zjry zjcs zjtt zjyx; do
    if [ ! -f "$WORK/$t-noid.csv" ]; then
        python3 -c 'import csv, sys
r = csv.reader(open(sys.argv[1], newline="", encoding="utf-8"))
w = csv.writer(open(sys.argv[2], "w", newline="", encoding="utf-8"), lineterminator="\n")
for row in r:
    w.writerow(row[1:])' "$WORK/$t.csv" "$WORK/$t-noid.csv"
    fi
done
COPYSCRIPT=$WORK/copy.sql
: > "$COPYSCRIPT"
for t in zjry zjcs zjtt zjyx; do
    printf '%s\n' "\\copy $t ($(head -n 1 "$WORK/$t-noid.csv")) from '$WORK/$t-noid.csv' with (format csv, header true)" \
        >> "$COPYSCRIPT"
done

# newdb NAME: a new database set up by server init, from a fresh program folder (for its divisions).
newdb() {
    psql -X -q -d "$ADMIN dbname=postgres" -c "set client_min_messages = warning" -c "drop database if exists $1" -c "create database $1 owner corvessa_owner"
    "$CLI" --files "$WORK/init" server init "host=$SOCK port=5432 dbname=$1 user=corvessa_owner" > /dev/null
}

# measure NAME ROUND COMMAND...: one line "NAME ROUND seconds peakKiB"
measure() {
    name=$1
    round=$2
    shift 2
    /usr/bin/time -f "%e %M" -o "$WORK/time.out" sh -c '"$@" > "$0.stdout" 2> "$0.stderr"' "$WORK/$name" "$@"
    echo "$name $round $(cat "$WORK/time.out")" | tee -a "$RESULTS"
}

count() { # count DB: the records of the four tables
    psql -X -A -t -d "$ADMIN dbname=$1" -c \
        "select (select count(*) from zjry) + (select count(*) from zjcs) + (select count(*) from zjtt) + (select count(*) from zjyx)"
}

fresh "$WORK/init"
round=1
while [ "$round" -le "$ROUNDS" ]; do
    fresh "$WORK/prog"
    newdb ours
    measure server-import "$round" "$CLI" --files "$WORK/prog" server import \
        "host=$SOCK port=5432 dbname=ours user=clerk1" "$WORK/national.dat"
    newdb reference
    measure psql-copy "$round" psql -X -q -v ON_ERROR_STOP=1 -d "host=$SOCK port=5432 dbname=reference user=clerk1" \
        -f "$COPYSCRIPT"
    echo "rows $round $(count ours) $(count reference)" | tee -a "$RESULTS"
    round=$((round + 1))
done

# The medians, and the median of the rounds' ratios.
awk '
    $1 == "server-import" { ours[$2] = $3; oursMem[$2] = $4 }
    $1 == "psql-copy" { ref[$2] = $3; refMem[$2] = $4 }
    function median(a,   n, i, j, t, v) {
        n = 0; for (i in a) v[++n] = a[i]
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        return v[int((n + 1) / 2)]
    }
    END {
        for (r in ours) ratio[r] = ours[r] / ref[r]
        printf "server import %.1f s (peak %d MiB), psql \\copy %.1f s: %.2f x (rounds:", median(ours), median(oursMem) / 1024, median(ref), median(ratio)
        for (r = 1; r in ratio; r++) printf " %.2f", ratio[r]
        print ")"
    }' "$RESULTS" | tee -a "$RESULTS"
