#!/usr/bin/env bash
# Measures the large roads in interleaved rounds, a before and an after build
# side by side, and prints one Markdown table: each figure's min / median / max
# over the rounds, its floor and the ratio to it (a ratio per round, from one
# process). Every figure runs in each round first through the before binary,
# then through the after binary, each in a process of its own, so that both meet
# the same load of a shared machine. The sales read is given in real and in
# processor time, and runs once more held to two cores (taskset -c 0,1) with
# its plain-SELECT floors in the same process.
#
#   bench/rounds.sh --before DIR [--after DIR] [--rounds N] [--sizes 20000,100000,300000]
#                   [--two-core-sizes 100000,300000] [--cache DIR]
#                   [--only salesread,window,taxora,extf,oss] [--out DIR]
#
# DIR is a folder with the bench binaries in bench/ (bench_salesread, bench_window,
# bench_taxora, bench_extf, bench_oss) and the ODBC files in odbc/: a Release tree
# built with -DBELLWYN_BUILD_BENCH=ON, or a folder of kept binaries laid out the
# same way. A binary the folder lacks gives "-" in its cells.
# See --help for the other switches.

set -u

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
summary="$script_dir/rounds_summary.py"

before=""
after="$script_dir/../build-bench"
rounds=5
sizes="20000,100000,300000"
cache="${BELLWYN_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/bellwyn-bench}"
only="salesread,window,taxora,extf,oss"
out=""
window_size=""
taxora_sizes="100000"
extf_sizes="100000,300000,1000000"
oss_sizes="92000,228000"
latency_size="100000"
two_core_sizes="100000,300000"
two_core_cpus="0,1"
latency_us="500"
timeout_s=3600
dry_run=0

usage() {
    cat <<'EOF'
Usage: bench/rounds.sh --before DIR [options]

  --before DIR         the older build: DIR/bench/bench_* and DIR/odbc/ (left out: after only)
  --after DIR          the newer build (default: build-bench of this tree)
  --rounds N           rounds (default 5)
  --sizes LIST         invoices of the sales reads (default 20000,100000,300000)
  --two-core-sizes LIST
                       invoices of the sales read run once more held to two cores
                       (taskset -c 0,1), with its plain-SELECT floors in the same process
                       (default 100000,300000; none: left out; left out where there is
                       no taskset); runs with salesread
  --cache DIR          keeps the demo ERP databases (BELLWYN_BENCH_CACHE; default
                       $BELLWYN_BENCH_CACHE, else ~/.cache/bellwyn-bench); never emptied
  --only LIST          of salesread,window,taxora,extf,oss (default all)
  --out DIR            raw outputs (JSON and log of every process) and table.md
                       (default rounds-<date>-<time> in the current folder)
  --window-size N      invoices of the read through the windows (default the largest of --sizes)
  --taxora-sizes LIST  documents of the Taxora export (default 100000; the bench has 10000 and 100000)
  --extf-sizes LIST    documents of the EXTF export, 12 months (default 100000,300000,1000000)
  --oss-sizes LIST     invoices of the OSS quarter (default 92000,228000: about 100k and 248k
                       documents; its database is kept in the cache, where an older build
                       builds it anew in every process)
  --latency-size N     invoices of the read with a simulated latency (default 100000; it runs
                       only where N is one of --sizes)
  --latency-us N       the latency per statement execution in microseconds (default 500; 0: none)
  --timeout S          seconds one process may take before it counts as failed (default 3600)
  --dry-run            print the plan, the commands and the expected time, run nothing
EOF
}

die() { echo "rounds.sh: $*" >&2; exit 2; }

while [ $# -gt 0 ]; do
    case "$1" in
        --before) before="${2:-}"; shift 2 ;;
        --after) after="${2:-}"; shift 2 ;;
        --rounds) rounds="${2:-}"; shift 2 ;;
        --sizes) sizes="${2:-}"; shift 2 ;;
        --two-core-sizes) two_core_sizes="${2:-}"; shift 2 ;;
        --cache) cache="${2:-}"; shift 2 ;;
        --only) only="${2:-}"; shift 2 ;;
        --out) out="${2:-}"; shift 2 ;;
        --window-size) window_size="${2:-}"; shift 2 ;;
        --taxora-sizes) taxora_sizes="${2:-}"; shift 2 ;;
        --extf-sizes) extf_sizes="${2:-}"; shift 2 ;;
        --oss-sizes) oss_sizes="${2:-}"; shift 2 ;;
        --latency-size) latency_size="${2:-}"; shift 2 ;;
        --latency-us) latency_us="${2:-}"; shift 2 ;;
        --timeout) timeout_s="${2:-}"; shift 2 ;;
        --dry-run) dry_run=1; shift ;;
        -h|--help) usage; exit 0 ;;
        *) usage >&2; die "unknown argument: $1" ;;
    esac
done

is_count() { [[ "$1" =~ ^[0-9]+$ ]] && [ "$1" -gt 0 ]; }
is_list() { [[ "$1" =~ ^[0-9]+(,[0-9]+)*$ ]]; }
is_count "$rounds" || die "--rounds wants a number above 0"
is_count "$timeout_s" || die "--timeout wants seconds"
[[ "$latency_us" =~ ^[0-9]+$ ]] || die "--latency-us wants microseconds"
is_count "$latency_size" || die "--latency-size wants invoices"
[ "$two_core_sizes" = none ] && two_core_sizes=""
for list in "$sizes" "$taxora_sizes" "$extf_sizes" "$oss_sizes" ${two_core_sizes:+"$two_core_sizes"}; do
    is_list "$list" || die "a size list is numbers with commas: $list"
done
for kind in ${only//,/ }; do
    case "$kind" in salesread|window|taxora|extf|oss) ;; *) die "--only knows salesread,window,taxora,extf,oss, not $kind" ;; esac
done
if [ -z "$window_size" ]; then
    window_size=$(tr ',' '\n' <<<"$sizes" | sort -n | tail -1)
fi
is_count "$window_size" || die "--window-size wants invoices"
command -v python3 >/dev/null || die "python3 is needed for the table"
if [[ ",$only," == *",window,"* ]] && ! command -v xvfb-run >/dev/null; then
    echo "rounds.sh: warning: no xvfb-run: the windows are shown on ${DISPLAY:-the offscreen platform}" >&2
fi
# The two-core run: what the table says of it when it does not run.
two_core_note=""
if [[ ",$only," != *",salesread,"* ]]; then
    two_core_sizes=""
elif [ -z "$two_core_sizes" ]; then
    two_core_note="left out (--two-core-sizes none)"
elif ! command -v taskset >/dev/null; then
    two_core_note="left out: no taskset on this machine"
    echo "rounds.sh: note: no taskset: the sales read held to two cores is left out" >&2
    two_core_sizes=""
elif ! taskset -c "$two_core_cpus" true 2>/dev/null; then
    two_core_note="left out: this process may not run on cores $two_core_cpus"
    echo "rounds.sh: note: taskset -c $two_core_cpus fails here: the sales read held to two cores is left out" >&2
    two_core_sizes=""
fi

# A build folder: its absolute path, the folder of its binaries and of its ODBC files.
resolve() {
    local dir="$1"
    [ -d "$dir" ] || die "no such folder: $dir"
    (cd "$dir" && pwd)
}
bin_dir() { if [ -d "$1/bench" ]; then echo "$1/bench"; else echo "$1"; fi; }
odbc_dir() { if [ -d "$1/odbc" ]; then echo "$1/odbc"; else echo "$1/../odbc"; fi; }

after=$(resolve "$after")
[ -n "$before" ] && before=$(resolve "$before")
[ -n "$out" ] || out="$PWD/rounds-$(date +%Y%m%d-%H%M%S)"
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
if [ "$dry_run" = 1 ]; then
    # A dry run leaves --out and the cache as they were: its plan is worked out
    # in a folder of its own, removed at the end.
    out=$(absolute "$out")
    cache=$(absolute "$cache")
    [ -e "$out/runs.tsv" ] && echo "note: $out holds a run already: the run itself would refuse it (give another --out)"
    plan=$(mktemp -d) || die "cannot make a temporary folder"
    trap 'rm -rf "$plan"' EXIT
else
    [ -e "$out/runs.tsv" ] && die "$out holds a run already: give another --out"
    mkdir -p "$out" "$cache" || die "cannot make $out or $cache"
    out=$(cd "$out" && pwd)
    cache=$(cd "$cache" && pwd)
    plan="$out"
fi

# What the benchmarks read from the environment is set per process below; a
# setting of the caller must not change what is measured (nor write the record).
unset BELLWYN_BENCH_SIZE BELLWYN_BENCH_REPEAT BELLWYN_BENCH_RECORD BELLWYN_BENCH_QT_READ \
      BELLWYN_BENCH_EXTF_LARGE BELLWYN_BENCH_LATENCY_US BELLWYN_BENCH_LATENCY_SIZE

side_dir() { if [ "$1" = before ]; then echo "$before"; else echo "$after"; fi; }

for dir in "$before" "$after"; do
    [ -n "$dir" ] && [ ! -f "$(odbc_dir "$dir")/odbcinst.ini" ] &&
        echo "rounds.sh: warning: no odbc/odbcinst.ini in $dir: its reads of the demo ERP will fail" >&2
done

binary() {   # side bench -> path, empty when the build has none
    local dir; dir=$(side_dir "$1")
    [ -n "$dir" ] || return 0
    local b; b="$(bin_dir "$dir")/$2"
    [ -x "$b" ] && echo "$b"
}

# The jobs of a round: kind, size, bench, filter, extra environment (space separated).
jobs=()
sep=$'\x1f'
add_job() { jobs+=("$1$sep$2$sep$3$sep$4$sep${5:-}"); }
has_kind() { [[ ",$only," == *",$1,"* ]]; }

if has_kind salesread; then
    for n in ${sizes//,/ }; do
        add_job salesread "$n" bench_salesread '^BM_(SalesRead|ODBCSelect|PlainSelect|ReadStatements|SalesReadLatency)/' \
            "BELLWYN_BENCH_SIZE=$n BELLWYN_BENCH_LATENCY_SIZE=$latency_size BELLWYN_BENCH_LATENCY_US=$latency_us"
    done
    # The read and its plain-SELECT floors again, the whole process held to two cores.
    for n in ${two_core_sizes//,/ }; do
        add_job twocore "$n" bench_salesread '^BM_(SalesRead|ODBCSelect|PlainSelect)/' \
            "BELLWYN_BENCH_SIZE=$n BELLWYN_BENCH_LATENCY_US=0"
    done
fi
if has_kind window; then
    add_job window "$window_size" bench_window '^BM_ReadYear/' "BELLWYN_BENCH_SIZE=$window_size"
fi
if has_kind taxora; then
    for n in ${taxora_sizes//,/ }; do
        add_job taxora "$n" bench_taxora "^BM_(TaxoraExport|StoreWalk)/$n/"
    done
fi
if has_kind extf; then
    for n in ${extf_sizes//,/ }; do
        # The sizes the bench has built in run with them; any other through BELLWYN_BENCH_EXTF_LARGE.
        add_job extf "$n" bench_extf "^BM_(EXTFExport|StoreWalk|StoreScan)/$n/12/0/" "@extf"
    done
fi
if has_kind oss; then
    for n in ${oss_sizes//,/ }; do
        add_job oss "$n" bench_oss '^BM_OSSQuarter' "BELLWYN_BENCH_SIZE=$n"
    done
fi
[ ${#jobs[@]} -gt 0 ] || die "nothing to run"

# The environment of one process of a job on a side (one assignment a line).
job_env() {   # side kind size extra
    local side="$1" kind="$2" size="$3" extra="$4" dir odbc
    dir=$(side_dir "$side")
    odbc=$(odbc_dir "$dir")
    echo "ODBCSYSINI=$odbc"
    echo "ODBCINI=$odbc/odbc.ini"
    echo "QT_QPA_PLATFORM=offscreen"
    echo "BELLWYN_BENCH_CACHE=$cache"
    if [ "$extra" = "@extf" ]; then
        local b; b=$(binary "$side" bench_extf)
        if ! "$b" --benchmark_list_tests 2>/dev/null | grep -q "^BM_EXTFExport/$size/12/0/"; then
            echo "BELLWYN_BENCH_EXTF_LARGE=$size"
        fi
    else
        local kv
        for kv in $extra; do echo "$kv"; done
    fi
}

# The command line of one process, as an array in cmd.
make_cmd() {   # side kind size bench filter extra json
    local side="$1" kind="$2" size="$3" bench="$4" filter="$5" extra="$6" json="$7" b
    b=$(binary "$side" "$bench")
    mapfile -t envs < <(job_env "$side" "$kind" "$size" "$extra")
    cmd=(env "${envs[@]}")
    # The windows on a display, as the user has them: under Xvfb (the bench itself leaves the
    # offscreen platform where there is a display).
    [ "$kind" = window ] && command -v xvfb-run >/dev/null && cmd+=(xvfb-run -a)
    [ "$kind" = twocore ] && cmd+=(taskset -c "$two_core_cpus")
    cmd+=("$b" "--benchmark_filter=$filter" "--benchmark_out=$json" --benchmark_out_format=json)
}

# Whether a side's binary has the job's benchmarks: asked of the binary where that is
# cheap (the Taxora and EXTF stores are filled only when a case runs); the sales
# read, the window and the OSS bench build their databases before they list.
has_case() {   # side kind size bench filter extra
    local side="$1" kind="$2" size="$3" bench="$4" filter="$5" extra="$6" b
    b=$(binary "$side" "$bench")
    [ -n "$b" ] || return 1
    case "$kind" in
        taxora|extf)
            mapfile -t envs < <(job_env "$side" "$kind" "$size" "$extra")
            [ -n "$(env "${envs[@]}" "$b" --benchmark_list_tests "--benchmark_filter=$filter" 2>/dev/null)" ] ;;
        *) return 0 ;;
    esac
}

# A command line as one would type it.
shown() {
    local word line=""
    for word in "$@"; do
        if [[ "$word" =~ ^[A-Za-z0-9_./=:,@%+-]+$ ]]; then line+=" $word"; else line+=" '${word//\'/\'\\\'\'}'"; fi
    done
    echo "${line# }"
}

# The plan (what runs in one round) and the settings, for the table and the estimate.
{
    printf 'key\tvalue\n'
    printf 'rounds\t%s\nbefore\t%s\nafter\t%s\nlatency_us\t%s\nlatency_size\t%s\nstarted\t%s\n' \
        "$rounds" "${before:--}" "$after" "$latency_us" "$latency_size" "$(date -u '+%Y-%m-%d %H:%M UTC')"
    printf 'two_core_cpus\t%s\ntwo_core_note\t%s\n' "$two_core_cpus" "$two_core_note"
} >"$plan/config.tsv"
{
    printf 'kind\tsize\tside\tpresent\tlatency\n'
    for job in "${jobs[@]}"; do
        IFS=$sep read -r kind size bench filter extra <<<"$job"
        for side in before after; do
            present=0; has_case "$side" "$kind" "$size" "$bench" "$filter" "$extra" && present=1
            latency=0; [ "$kind" = salesread ] && [ "$size" = "$latency_size" ] && [ "$latency_us" != 0 ] && latency=1
            printf '%s\t%s\t%s\t%s\t%s\n' "$kind" "$size" "$side" "$present" "$latency"
        done
    done
} >"$plan/plan.tsv"
printf 'round\tjob\tside\trc\tseconds\tjson\tlog\n' >"$plan/runs.tsv"

hms() { if [ "$1" -ge 3600 ]; then printf '%dh%02dm' $(($1 / 3600)) $(($1 % 3600 / 60)); else printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); fi; }

per_round=$(python3 "$summary" estimate "$plan")
echo "before: ${before:-(none: after only)}"
echo "after:  $after"
echo "cache:  $cache   raw outputs and table: $out"
echo "rounds: $rounds; each round runs, figure by figure, the before binary, then the after binary:"
for job in "${jobs[@]}"; do
    IFS=$sep read -r kind size bench filter extra <<<"$job"
    for side in before after; do
        [ "$side" = before ] && [ -z "$before" ] && continue
        if [ -z "$(binary "$side" "$bench")" ]; then
            echo "  [$side] $kind $size: no $bench in this build (its cells show \"-\")"
            continue
        fi
        if ! has_case "$side" "$kind" "$size" "$bench" "$filter" "$extra"; then
            echo "  [$side] $kind $size: $bench of this build has no such case (its cells show \"-\")"
            continue
        fi
        make_cmd "$side" "$kind" "$size" "$bench" "$filter" "$extra" "$out/raw/<round>/$kind.$size.$side.json"
        echo "  [$side] $kind $size: $(shown "${cmd[@]:1}")"
    done
done
echo "expected: about $(hms "$per_round") a round, $(hms $((per_round * rounds))) in all" \
     "(more when a demo database is not yet in the cache and is built first; less for a faster after build)"
if [ ! -f "$cache/bench-salesread-$window_size.sqlite" ] && has_kind window; then
    echo "note: the window's year is read from $cache/bench-salesread-$window_size.sqlite, built in the first run"
fi
[ -n "$two_core_note" ] && echo "note: the sales read held to two cores is $two_core_note"
if has_kind salesread; then
    for n in $(tr ',' '\n' <<<"$sizes,$two_core_sizes" | sed '/^$/d' | sort -nu); do
        [ -f "$cache/bench-salesread-$n.sqlite" ] ||
            echo "note: $cache/bench-salesread-$n.sqlite is not there yet: the first process of $n invoices builds it"
    done
fi
[ "$dry_run" = 1 ] && exit 0

child=""
stop() {
    [ -n "$child" ] && kill -TERM "$child" 2>/dev/null && wait "$child" 2>/dev/null
    echo "rounds.sh: stopped; the table of the runs done so far: $out/table.md" >&2
    python3 "$summary" table "$out" >/dev/null 2>&1
    exit 130
}
trap stop INT TERM

start_all=$(date +%s)
for ((round = 1; round <= rounds; round++)); do
    start_round=$(date +%s)
    mkdir -p "$out/raw/$round"
    for job in "${jobs[@]}"; do
        IFS=$sep read -r kind size bench filter extra <<<"$job"
        for side in before after; do
            json="$out/raw/$round/$kind.$size.$side.json"
            log="$out/raw/$round/$kind.$size.$side.log"
            if ! has_case "$side" "$kind" "$size" "$bench" "$filter" "$extra"; then
                printf '%s\t%s\t%s\tmissing\t0\t\t\n' "$round" "$kind.$size" "$side" >>"$out/runs.tsv"
                continue
            fi
            make_cmd "$side" "$kind" "$size" "$bench" "$filter" "$extra" "$json"
            echo "[round $round/$rounds $(date -u +%H:%M:%S)] $side $kind $size: $(shown "${cmd[@]:1}") >$(shown "$log") 2>&1"
            rm -f "$json"
            t0=$(date +%s.%N)
            # In the background, so that an interrupt of this script ends the bench with it
            # (timeout passes the signal on to the bench's whole process group).
            (cd "$out" && exec timeout --kill-after=30 "$timeout_s" "${cmd[@]}" >"$log" 2>&1) &
            child=$!
            wait "$child"
            rc=$?
            child=""
            t1=$(date +%s.%N)
            seconds=$(python3 -c "print(f'{$t1 - $t0:.1f}')")
            case "$rc" in
                0) echo "  done in $seconds s" ;;
                1) if [[ "$kind" =~ ^(salesread|twocore)$ ]] && grep -q DIFFERS "$log"; then
                       echo "  done in $seconds s; a store checksum DIFFERS from the recorded one"
                   else
                       echo "  failed: exit code 1, see $log"
                   fi ;;
                124|137) echo "  failed: took longer than $timeout_s s" ;;
                *) echo "  failed: exit code $rc, see $log" ;;
            esac
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$round" "$kind.$size" "$side" "$rc" "$seconds" "$json" "$log" \
                >>"$out/runs.tsv"
        done
    done
    now=$(date +%s)
    took=$((now - start_round))
    left=$((took * (rounds - round)))
    echo "[round $round/$rounds] took $(hms "$took"); about $(hms "$left") left"
    # The table so far, kept after every round (a run cut short still has one).
    sed -i "/^now\t/d" "$out/config.tsv"
    printf 'now\t%s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')" >>"$out/config.tsv"
    python3 "$summary" table "$out" >/dev/null || echo "rounds.sh: the table could not be written" >&2
done

echo
echo "all rounds took $(hms $(($(date +%s) - start_all)))"
echo
cat "$out/table.md"
echo
echo "(the table is also in $out/table.md; the raw JSON and logs in $out/raw)"
