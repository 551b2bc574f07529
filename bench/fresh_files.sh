# Sourced by the exchange benchmarks.
#
# benchFolders BUILD_DIR WORK_DIR: BUILD and WORK as absolute paths (WORK made), CLI the build's corvessa-exchange
# (or $CORVESSA_EXCHANGE), TEMPLATE its database template (or $CORVESSA_TEMPLATE), RESULTS an emptied
# WORK/results.txt.
benchFolders() {
    BUILD=$(cd "$1" && pwd)
    mkdir -p "$2"
    WORK=$(cd "$2" && pwd)
    CLI=${CORVESSA_EXCHANGE:-$BUILD/program/corvessa-exchange}
    TEMPLATE=${CORVESSA_TEMPLATE:-$BUILD/data.mdb.template}
    RESULTS=$WORK/results.txt
    : > "$RESULTS"
}

# fresh DIR: a program files folder with an empty database (the build's
# template, $TEMPLATE) at national level, so that every import is allowed.
fresh() {
    rm -rf "$1"
    mkdir -p "$1"
    cp "$TEMPLATE" "$1/data.mdb"
    printf '[xzqh]\r\nusertype=quanguo\r\n' > "$1/config.ini"
}
