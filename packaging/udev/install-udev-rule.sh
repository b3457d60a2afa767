#!/usr/bin/env bash
# Installs the udev rule that lets the user at the seat open the tracking devices (run as root),
# for the vendor id given as the argument, else ONDRIX_USB_VENDOR_ID, else the placeholder fffe;
# then reloads udev and applies the rule to devices already attached. "--remove" takes it away.
# ONDRIX_UDEV_RULES_DIR writes into another folder (a package being built) and reloads nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rule=70-ondrix-usb.rules
rules_dir=${ONDRIX_UDEV_RULES_DIR:-/etc/udev/rules.d}

reload() {
    [ -z "${ONDRIX_UDEV_RULES_DIR:-}" ] || return 0
    if ! command -v udevadm >/dev/null; then
        echo "udevadm not found: reload udev yourself, or re-plug the device" >&2
        return 0
    fi
    udevadm control --reload-rules
    udevadm trigger --action=add --subsystem-match=usb ${1:+--attr-match=idVendor=$1}
}

if [ "${1:-}" = "--remove" ]; then
    rm -f "$rules_dir/$rule"
    reload ""
    echo "removed $rules_dir/$rule"
    exit 0
fi

id=${1:-${ONDRIX_USB_VENDOR_ID:-fffe}}
id=${id#0[xX]}
# The id goes into a file that udev runs as root: nothing but one to four hexadecimal digits.
if ! [[ "$id" =~ ^[0-9A-Fa-f]{1,4}$ ]]; then
    echo "not a 16-bit hexadecimal vendor id: ${1:-${ONDRIX_USB_VENDOR_ID:-}}" >&2
    exit 2
fi
id=$(printf '%04x' "$((16#$id))")
[ "$id" != fffe ] || echo "warning: fffe is the placeholder vendor id; set ONDRIX_USB_VENDOR_ID to the devices' id" >&2
[ -d "$rules_dir" ] && [ -w "$rules_dir" ] || { echo "cannot write to $rules_dir (run as root)" >&2; exit 1; }

# Replaced in one step, so udev never reads half a rule.
tmp=$(mktemp "$rules_dir/.$rule.XXXXXX")
trap 'rm -f "$tmp"' EXIT
sed "s/ATTR{idVendor}==\"[0-9a-f]*\"/ATTR{idVendor}==\"$id\"/" "$here/$rule" >"$tmp"
chmod 0644 "$tmp"
mv -f "$tmp" "$rules_dir/$rule"
trap - EXIT
reload "$id"
echo "installed $rules_dir/$rule for vendor id $id"
