#!/usr/bin/env bash
# Fails when a source outside platform/ (and the tests) includes a header of
# the operating system (POSIX or Windows) or names one of its signals or types that standard C++
# does not know: such code belongs behind platform/'s small interfaces, so that another
# system needs one more source file there and nothing else. Prints the
# offending lines. Checks the tree at $1 (default: this checkout).
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
system_headers='unistd\.h|fcntl\.h|sys/[^>"]*|pwd\.h|grp\.h|dirent\.h|poll\.h|signal\.h'
system_headers+='|termios\.h|dlfcn\.h|pthread\.h|spawn\.h|syslog\.h|netinet/[^>"]*|arpa/[^>"]*'
system_headers+='|netdb\.h|sched\.h|semaphore\.h|strings\.h|utime\.h|glob\.h|fnmatch\.h'
system_headers+='|libgen\.h|iconv\.h|langinfo\.h|linux/[^>"]*|X11/[^>"]*|xcb/[^>"]*'
system_headers+='|windows\.h|io\.h|direct\.h|shlobj\.h|winreg\.h|shellapi\.h|winbase\.h'
system_headers+='|winnls\.h|winerror\.h|fileapi\.h|processthreadsapi\.h|wincon\.h'
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($system_headers)[>\"]"
# Outside comment lines.
signals='SIG(PIPE|XFSZ|CHLD|HUP|KILL|USR1|USR2|ALRM|STOP|CONT|QUIT|TSTP|TTIN|TTOU|BUS)'
signals+='|ssize_t|off_t|pid_t|mode_t|uid_t|gid_t'
signals+='|HANDLE|DWORD|HKEY|HMODULE|LSTATUS'
signal_pattern="^[[:space:]]*([^/[:space:]].*)?\\b($signals)\\b"
folders=()
for folder in app core document ui program cli; do
    [ -d "$root/$folder" ] && folders+=("$root/$folder")
done
[ ${#folders[@]} -gt 0 ] || { echo "no sources under $root" >&2; exit 2; }
found=0
while IFS= read -r -d '' file; do
    if grep -nE "$pattern|$signal_pattern" "$file" | sed "s|^|${file#"$root"/}:|"; then
        found=1
    fi
done < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
if [ $found -ne 0 ]; then
    echo "system headers, signals and types belong in platform/ only" >&2
    exit 1
fi
