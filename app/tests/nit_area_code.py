#!/usr/bin/python3
"""Prints the area code of every terrestrial delivery system descriptor (tag 0xFA) in the NIT
sections of a transport stream, one "0x%03x" line each: an independent walk of the packets, the
NIT section and its transport-stream loop."""
import sys

NIT_PID = 0x0010
TERRESTRIAL_DELIVERY = 0xFA


def sections(data):
    """NIT sections starting in packets of PID 0x0010 (each fits the packets that follow)."""
    buffer = b""
    for at in range(0, len(data) - 187, 188):
        packet = data[at:at + 188]
        if packet[0] != 0x47:
            raise SystemExit("lost sync at %d" % at)
        pid = ((packet[1] & 0x1F) << 8) | packet[2]
        if pid != NIT_PID:
            continue
        start = packet[1] & 0x40
        control = (packet[3] >> 4) & 3
        payload = packet[4:]
        if control == 3:
            payload = payload[1 + payload[0]:]
        elif control != 1:
            continue
        if start:
            payload = payload[1 + payload[0]:]
            buffer = b""
        buffer += payload
        while len(buffer) >= 3 and buffer[0] != 0xFF:
            length = ((buffer[1] & 0x0F) << 8) | buffer[2]
            if len(buffer) < 3 + length:
                break
            yield buffer[:3 + length]
            buffer = buffer[3 + length:]


def area_codes(section):
    if section[0] not in (0x40, 0x41):
        return
    end = len(section) - 4  # CRC
    at = 8
    network_length = ((section[at] & 0x0F) << 8) | section[at + 1]
    at += 2 + network_length
    loop_length = ((section[at] & 0x0F) << 8) | section[at + 1]
    at += 2
    loop_end = min(at + loop_length, end)
    while at + 6 <= loop_end:
        descriptors_length = ((section[at + 4] & 0x0F) << 8) | section[at + 5]
        d = at + 6
        d_end = min(d + descriptors_length, loop_end)
        while d + 2 <= d_end:
            tag, length = section[d], section[d + 1]
            if tag == TERRESTRIAL_DELIVERY and length >= 2:
                yield (section[d + 2] << 4) | (section[d + 3] >> 4)
            d += 2 + length
        at = d_end


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    found = 0
    for section in sections(data):
        for code in area_codes(section):
            print("0x%03x" % code)
            found += 1
    if not found:
        print("no terrestrial delivery system descriptor", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
