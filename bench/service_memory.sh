#!/bin/sh
# Resident memory of VLService recording 10 emulated QT recorders, every line active and named,
# in continuous mode (40 recordings growing at once). Goal: under 64 MiB.
#   bench/service_memory.sh [bin-folder] [seconds]
# bin-folder holds VLService and recorder-emulator of an optimised build (default build/release/bin).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$here/build/release/bin}
seconds=${2:-30}
devices=10

root=$(mktemp -d /tmp/vocalon-bench-XXXXXX)
pids=""
cleanup() {
  [ -n "${service:-}" ] && kill -TERM "$service" 2>/dev/null && wait "$service" 2>/dev/null || true
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT INT TERM

mkdir -p "$root/VLService" "$root/VLManager/TempData" "$root/VLHttpServer" "$root/locks" "$root/bus"
cp "$bin/VLService" "$root/VLService/"
for p in VLManager/VLManager VLHttpServer/VLHttp; do
  printf '#!/bin/sh\nexec sleep 100000\n' > "$root/$p"
  chmod 755 "$root/$p"
done

python3 - "$root" "$devices" <<'PY'
import struct, sys
root, n = sys.argv[1], int(sys.argv[2])
def records(size, count):
    out = bytearray()
    for r in range(count):
        rec = bytearray(b' ' * (size - 2) + b'\r\n')
        rec[0:5] = b'%02d:-:' % (r + 1)
        out += rec
    return out
qt = records(501, 25)
for r in range(n):
    base = r * 501
    qt[base + 5:base + 20] = b'KORVID_QT1016%02d' % r
    for k in range(4):
        qt[base + 23 + 19 * k:base + 39 + 19 * k] = b'Line %-11d' % (k + 1)
open(f'{root}/VLManager/QT', 'wb').write(qt)
open(f'{root}/VLManager/QC', 'wb').write(records(501, 30))
open(f'{root}/VLManager/QB', 'wb').write(records(2001, 5))
open(f'{root}/VLManager/QMS', 'wb').write(records(1026, 5))
# No users, no storage folder, minimum call length 0, SyncMode 1: every active named line records.
open(f'{root}/VLManager/data', 'wb').write(struct.pack('<iiii', 0, 0, 0, 1))
# Ten seconds of frames, all four lines active; looping keeps the framing.
frames = bytearray()
i = 0
for f in range(313):
    frames += b'\xfe\x0f'
    for s in range(256):
        for line in range(4):
            frames.append(20 + (i * 13 + line * 50) % 200)
        i += 1
open(f'{root}/stream.bin', 'wb').write(frames)
PY

for d in $(seq 0 $((devices - 1))); do
  serial=$(printf 'KORVID_QT1016%02d' "$d")
  # 1026 bytes a frame, 31.25 frames a second.
  "$bin/recorder-emulator" --bus "$root/bus" --serial "$serial" --file "$root/stream.bin" --loop --rate 32063 &
  pids="$pids $!"
done
sleep 1

VOCALON_USB_EMULATOR="$root/bus" VOCALON_LOCK_DIR="$root/locks" VOCALON_REGISTRY="$root/registry.ini" \
  "$root/VLService/VLService" &
service=$!

peak=0
elapsed=0
while [ "$elapsed" -lt "$seconds" ]; do
  sleep 5
  elapsed=$((elapsed + 5))
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$service/status")
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$service/status")
  recordings=$(ls "$root/VLManager/TempData" | grep -c '^3' || true)
  echo "t=${elapsed}s VmRSS=${rss} kB VmHWM=${hwm} kB recordings=${recordings}"
  [ "$hwm" -gt "$peak" ] && peak=$hwm
done
echo "VLService peak resident memory with $devices QT recorders: $((peak / 1024)) MiB ($peak kB)"
