#!/usr/bin/env bash
# The Debian package as an office gets it: `cpack -G DEB` in the build folder makes corvessa_VERSION_amd64.deb with
# both programs, their links, the desktop entry, icon, documents and template database, and dependencies worked
# out from the libraries; lintian finds no error. Unpacked, root-owned, the programs are then run as an ordinary
# user: they keep files/ in that user's data folder, while a program folder the user may write keeps its own.
#
#   test_debian_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

# --- the package ---------------------------------------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" > "$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
}
debs=("$work"/out/corvessa_*_amd64.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "FAIL: no single corvessa_VERSION_amd64.deb: $(ls "$work/out")"
    exit 1
fi
deb=${debs[0]}
echo "made $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{ print $6 ($7 == "->" ? " -> " $8 : "") }' | sed 's|^\./|/|' > "$work/contents"
for entry in /usr/lib/corvessa/corvessa /usr/lib/corvessa/corvessa-exchange /usr/lib/corvessa/modules/corvessa-charts.so \
             "/usr/bin/corvessa -> ../lib/corvessa/corvessa" \
             "/usr/bin/corvessa-exchange -> ../lib/corvessa/corvessa-exchange" \
             /usr/lib/corvessa/files/data.mdb /usr/lib/corvessa/files/help.html /usr/lib/corvessa/files/fillIntro.html \
             /usr/lib/corvessa/files/zjtt.html /usr/lib/corvessa/files/zjyx.html /usr/lib/corvessa/files/zjcs.html \
             /usr/lib/corvessa/files/zjry.html /usr/share/applications/corvessa.desktop \
             /usr/share/icons/hicolor/scalable/apps/corvessa.svg /usr/share/doc/corvessa/copyright \
             /usr/share/doc/corvessa/changelog.gz /usr/share/man/man1/corvessa.1.gz \
             /usr/share/man/man1/corvessa-exchange.1.gz; do
    check "package holds $entry" grep -qxF "$entry" "$work/contents"
done
# Nothing of a build or of the tests slips in, and nothing lands outside /usr.
check "package holds only the program's files" \
    bash -c '! grep -vE "^/usr/(bin|lib/corvessa|share/(applications|icons|doc|lintian|man))(/|$)|^/usr/(lib|share)?/?$" "$1"' \
    _ "$work/contents"

depends=$(dpkg-deb -f "$deb" Depends)
# The libraries loaded when first used are named by hand (libpq5 and the Excel ones).
for lib in libc6 libqt6core6 libqt6widgets6 libqt6svg6 libqt6charts6 libsqlite3-0 libgsf-1-114 libpq5 libxlsxwriter4 \
           libzip4; do
    check "Depends names $lib" grep -qE "(^|, )$lib( |,|$)" <<< "$depends"
done
check "architecture amd64" test "$(dpkg-deb -f "$deb" Architecture)" = amd64

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
lib=$work/root/usr/lib/corvessa
check "desktop entry starts the installed program" \
    grep -qxF "Exec=/usr/lib/corvessa/corvessa" "$work/root/usr/share/applications/corvessa.desktop"
check "the chart module finds its libraries" bash -c '! ldd "$1" | grep -q "not found"' _ "$lib/modules/corvessa-charts.so"
check "template database in the package is the build's" cmp -s "$lib/files/data.mdb" "$build/data.mdb.template"

if command -v lintian > /dev/null; then
    # lintian warns when run as root; only errors fail the package.
    lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1
    status=$?
    sed 's/^/lintian: /' "$work/lintian.log"
    check "lintian reports no error" test "$status" -eq 0
else
    fail "lintian is not installed (Debian package lintian, in tools/debian-packages-test.txt)"
fi

# --- the folder rule, as an ordinary user ----------------------------------------------------------------------
# Root may write everywhere, so as root the programs run as the ordinary test account; as anyone else the unpacked
# program folder is made read-only instead.
home=$work/home
mkdir "$home"
if [ "$(id -u)" -eq 0 ]; then
    account=corvessa-test
    # Other test programs may create the same account at the same time; useradd refuses while one holds the lock.
    for _ in $(seq 100); do
        id -u "$account" > /dev/null 2>&1 && break
        useradd --system --no-create-home --user-group --shell /usr/sbin/nologin "$account" 2> /dev/null || sleep 0.1
    done
    uid=$(id -u "$account")
    gid=$(id -g "$account")
    chown "$uid:$gid" "$home"
    as_user() { setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$@"; }
else
    chmod -R a-w "$work/root"
    as_user() { "$@"; }
fi
user_env=(env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen)

# A county office may not import; the settings of a city office, in code page 936 as the program writes them.
city_settings() {
    printf '[xzqh]\r\nusertype=shi\r\n' > "$1/config.ini"
}
# One organisation record in a data file, as an office passes it on.
printf '%s\r\n' '[table:zjry]' '[tableend:zjry]' '[table:zjcs]' '[tableend:zjcs]' '[table:zjtt]' \
    'id||jiaobie||paibie||sheng||shi||xian||mingcheng||leibie||dizhi||yzbm||ywzgdw||djjg||djsj||djzh||stdm||fzrxm||fzrdh||bzrys||syrys||uqid||record_date' \
    '1||佛教||||北京市||市辖区||东城区||佛教协会||全国||地址||100010||单位||机关||2001-01-01||证号||代码||张三||010||5||6||AA-BB||2026-12-21' \
    '[tableend:zjtt]' '[table:zjyx]' '[tableend:zjyx]' | iconv -f UTF-8 -t GB18030 > "$home/one.dat"
chmod 644 "$home/one.dat"
before=$(cd "$lib/files" && ls)

# corvessa-exchange with XDG_DATA_HOME set: the user's folder is laid out there and takes the records.
xdg=$home/xdg
if as_user "${user_env[@]}" XDG_DATA_HOME="$xdg" "$lib/corvessa-exchange" export "$home/first.dat" > "$work/out.txt" 2>&1; then
    echo "ok: corvessa-exchange export as an ordinary user"
else
    cat "$work/out.txt"
    fail "corvessa-exchange export as an ordinary user"
fi
# The Excel exports load their libraries on first use: the installed program finds them.
for ext in xls xlsx; do
    if as_user "${user_env[@]}" XDG_DATA_HOME="$xdg" "$lib/corvessa-exchange" export "$home/first.$ext" > "$work/out.txt" 2>&1; then
        echo "ok: corvessa-exchange export .$ext as an ordinary user"
    else
        cat "$work/out.txt"
        fail "corvessa-exchange export .$ext as an ordinary user"
    fi
done
check "the .xls export is an OLE2 compound file" \
    test "$(head -c 8 "$home/first.xls" | od -An -tx1 | tr -d ' ')" = d0cf11e0a1b11ae1
check "the .xlsx export is a zip file" test "$(head -c 2 "$home/first.xlsx")" = PK
files=$xdg/corvessa/files
for name in data.mdb help.html fillIntro.html zjry.html config.ini; do
    check "\$XDG_DATA_HOME/corvessa/files/$name laid out" test -f "$files/$name"
done
if [ -f "$files/config.ini" ]; then
    as_user bash -c "$(declare -f city_settings); city_settings '$files'"
    if as_user "${user_env[@]}" XDG_DATA_HOME="$xdg" "$lib/corvessa-exchange" import "$home/one.dat" > "$work/out.txt" 2>&1; then
        echo "ok: corvessa-exchange import as an ordinary user"
    else
        cat "$work/out.txt"
        fail "corvessa-exchange import as an ordinary user"
    fi
    check "the record went into the user's database" test "$(sqlite3 "$files/data.mdb" 'select count(*) from zjtt')" = 1
fi
check "the program folder's files/ is left as installed" test "$(cd "$lib/files" && ls)" = "$before"
check "the installed template is unchanged" cmp -s "$lib/files/data.mdb" "$build/data.mdb.template"

# corvessa without XDG_DATA_HOME: the user's folder is ~/.local/share/corvessa/files. The window stays open until
# the timeout ends it; an early end is a failed start.
set +e
as_user "${user_env[@]}" timeout 5 "$lib/corvessa" > "$work/out.txt" 2>&1
status=$?
set -e
if [ "$status" -eq 124 ]; then echo "ok: corvessa starts as an ordinary user"; else cat "$work/out.txt"; fail "corvessa start (status $status)"; fi
check "corvessa laid out ~/.local/share/corvessa/files/data.mdb" test -f "$home/.local/share/corvessa/files/data.mdb"
check "corvessa laid out ~/.local/share/corvessa/files/help.html" test -f "$home/.local/share/corvessa/files/help.html"

# A program folder the user may write (a copy on a USB stick) keeps its own files/.
cp -r "$lib" "$home/stick"
[ "$(id -u)" -eq 0 ] && chown -R "$uid:$gid" "$home/stick"
chmod -R u+w "$home/stick"
as_user "${user_env[@]}" XDG_DATA_HOME="$home/unused" "$home/stick/corvessa-exchange" export "$home/stick.dat" > "$work/out.txt" 2>&1 ||
    { cat "$work/out.txt"; fail "corvessa-exchange export from a writable program folder"; }
check "a writable program folder keeps its own files/" test -f "$home/stick/files/config.ini"
check "a writable program folder leaves the data folder alone" test ! -e "$home/unused"

if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
