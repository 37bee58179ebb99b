#!/usr/bin/env bash
# Draws the output of bench/e2e.sh as an SVG bar chart: for every row (place,
# side, job, pinning), rastrel's median time beside the write floor's and the
# stream floor's, and the baseline's where the run had one (E2E_BASELINE).
#   bench/e2e.sh 11 > e2e.txt; docs/plot_e2e.sh e2e.txt > docs/e2e.svg
# Only awk: the rows are the lines whose fifth to seventh fields are times.
set -euo pipefail
awk '
function esc(s) { gsub(/&/, "\\&amp;", s); gsub(/</, "\\&lt;", s); return s }
$1 == "place" { base = ($14 == "base_ms"); next }
NF >= 13 && $5 ~ /^[0-9.]+$/ && $6 ~ /^[0-9.]+$/ && $7 ~ /^[0-9.]+$/ {
    n++
    label[n] = $1 " " $2 "² " $3 " " ($4 == "all" ? "" : "taskset -c " $4)
    w[n] = $5; s[n] = $6; r[n] = $7; b[n] = (base && NF >= 16) ? $14 : ""
    # Each row on its own scale: the longest bar of the row is full width.
    m = w[n]; if (s[n] > m) m = s[n]; if (r[n] > m) m = r[n]; if (b[n] != "" && b[n] > m) m = b[n]
    top[n] = m
}
END {
    if (n == 0) { print "docs/plot_e2e.sh: no rows of bench/e2e.sh output found" > "/dev/stderr"; exit 1 }
    bars = base ? 4 : 3
    rowh = 12 * bars + 18; left = 260; width = 420
    h = 40 + n * rowh + 30
    printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" font-family=\"sans-serif\" font-size=\"11\">\n", left + width + 90, h
    printf "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
    printf "<text x=\"8\" y=\"18\" font-size=\"13\">bench/e2e.sh: median wall time of each row, longest bar = 100 %% of its row</text>\n"
    split("write floor,stream floor,rastrel,baseline", name, ",")
    split("#9aa7b8,#5f7a99,#d9822b,#8c5fa8", colour, ",")
    for (k = 1; k <= bars; k++)
        printf "<rect x=\"%d\" y=\"26\" width=\"10\" height=\"10\" fill=\"%s\"/><text x=\"%d\" y=\"35\">%s</text>\n", 8 + (k - 1) * 110, colour[k], 22 + (k - 1) * 110, name[k]
    for (i = 1; i <= n; i++) {
        y = 44 + (i - 1) * rowh
        printf "<text x=\"8\" y=\"%d\">%s</text>\n", y + 6 * bars + 4, esc(label[i])
        v[1] = w[i]; v[2] = s[i]; v[3] = r[i]; v[4] = b[i]
        for (k = 1; k <= bars; k++) {
            len = top[i] > 0 ? width * v[k] / top[i] : 0
            printf "<rect x=\"%d\" y=\"%d\" width=\"%.1f\" height=\"10\" fill=\"%s\"/>", left, y + (k - 1) * 12, len, colour[k]
            printf "<text x=\"%.1f\" y=\"%d\">%s ms</text>\n", left + len + 4, y + (k - 1) * 12 + 9, v[k]
        }
    }
    print "</svg>"
}' "$@"
