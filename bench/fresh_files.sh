# Sourced by the exchange benchmarks. fresh DIR: a program files folder with an empty database (the build's
# template, $TEMPLATE) at national level, so that every import is allowed.
fresh() {
    rm -rf "$1"
    mkdir -p "$1"
    cp "$TEMPLATE" "$1/data.mdb"
    printf '[xzqh]\r\nusertype=quanguo\r\n' > "$1/config.ini"
}
