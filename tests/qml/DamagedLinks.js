.pragma library

// Share-link payloads damaged on the way, as the link dialog must refuse them. A payload is
// Base64url text of the record bytes followed by their CRC-16.

var alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"

// Payload texts and their bytes, held as strings of character codes 0-255 (Qt.atob and Qt.btoa
// take their bytes through UTF-8, so they cannot serve).
function bytesOf(payload) {
    var bytes = ""
    var group = 0
    var bits = 0
    for (var i = 0; i < payload.length; ++i) {
        group = (group << 6) | alphabet.indexOf(payload.charAt(i))
        bits += 6
        if (bits >= 8) {
            bits -= 8
            bytes += String.fromCharCode((group >> bits) & 255)
            group &= (1 << bits) - 1
        }
    }
    return bytes
}

function payloadOf(bytes) {
    var text = ""
    for (var i = 0; i < bytes.length; i += 3) {
        var count = Math.min(3, bytes.length - i)
        var group = 0
        for (var k = 0; k < 3; ++k)
            group = group * 256 + (k < count ? bytes.charCodeAt(i + k) : 0)
        for (var c = 0; c <= count; ++c)
            text += alphabet.charAt((group >> (18 - 6 * c)) & 63)
    }
    return text
}

// The payload with the last bit of its checksum flipped.
function withChecksumBitFlipped(payload) {
    var bytes = bytesOf(payload)
    var last = bytes.length - 1
    return payloadOf(bytes.substring(0, last) + String.fromCharCode(bytes.charCodeAt(last) ^ 1))
}

// The payload with its first character that differs from `other` taken from `other`: for two
// records that differ in one bit, the record of `other` under the checksum of `payload`.
function withOneCharacterOf(payload, other) {
    var at = 0
    while (payload.charAt(at) === other.charAt(at))
        ++at
    return payload.substring(0, at) + other.charAt(at) + payload.substring(at + 1)
}
