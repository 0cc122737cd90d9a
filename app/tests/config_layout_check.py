#!/usr/bin/python3
"""Decodes a stored user settings record on its own, from the documented offsets, with `struct`.

Usage: config_layout_check.py FILE [HEADER_BYTES]
FILE is a stored record (the configuration store puts HEADER_BYTES, default 4, before the record).
Prints one "name value" line per field (byte strings in hex); exits 1 when the record is not 808
bytes or a padding byte is not zero.
"""
import struct
import sys

RECORD_SIZE = 808

# (offset, struct format, name, count)
FIELDS = [
    (0, ">I", "StoreWord", 1),
    (4, ">B", "BlueScreenEnable", 1),
    (8, ">I", "AspectRatio", 6),
    (32, ">I", "AutoTurnOffMode", 1),
    (36, "date", "AutoTurnOffTime", 1),
    (44, ">I", "AutoTurnOnMode", 1),
    (48, "date", "AutoTurnOnTime", 1),
    (56, "8s", "ZipCode", 1),
    (64, ">I", "DigitalArea", 1),
    (68, ">I", "AnalogArea", 1),
    (72, ">B", "SDSetting", 1),
    (73, ">B", "CCSetting", 1),
    (76, ">I", "CCLanguage", 1),
    (80, ">I", "SDLanguage", 1),
    (84, ">B", "AutoDownLoad", 1),
    (88, ">I", "BSCSPower", 1),
    (92, ">I", "CommSetting0", 1),
    (96, ">I", "CommPhoneSetting4", 1),
    (100, ">I", "CommSetting1", 1),
    (104, ">I", "CommSetting2", 1),
    (108, ">I", "Reserved108", 1),
    (112, ">I", "CommPhoneSetting5", 1),
    (116, ">I", "Reserved116", 1),
    (120, ">I", "ISDBTKeyMap", 13),
    (172, ">I", "BSKeyMap", 13),
    (224, ">I", "ISDBTValidKeyMap", 13),
    (276, ">I", "BSValidKeyMap", 13),
    (328, ">I", "CS1KeyMap", 13),
    (380, ">I", "CS1ValidKeyMap", 13),
    (432, ">I", "CS2KeyMap", 13),
    (484, ">I", "CS2ValidKeyMap", 13),
    (536, ">I", "ATVKeyMap", 13),
    (588, ">I", "ATVValidKeyMap", 13),
    (640, ">I", "OSDTimeOutMode", 1),
    (644, ">I", "OSDTransparency", 1),
    (648, ">I", "OSDLanguage", 1),
    (652, ">B", "LastCSSource", 1),
    (656, ">I", "LastTVSource", 1),
    (660, ">I", "DigitalServiceType", 1),
    (664, ">I", "IPEthType", 1),
    (668, ">I", "ProxyUsage", 1),
    (672, ">I", "DNSType", 1),
    (676, "16s", "UserIPList", 1),
    (692, "16s", "CurIPList", 1),
    (708, "8s", "UserDNS", 1),
    (716, "8s", "AutoDNS", 1),
    (724, ">I", "ProxyAddress", 1),
    (728, ">I", "ProxyPort", 1),
    (732, ">I", "PowerConsumption", 1),
    (736, ">B", "bEPGDownLoadFromStandby", 1),
    (737, ">B", "RainBroadcast", 1),
    (740, ">I", "NoiseReduction", 1),
    (744, ">B", "DCI", 1),
    (745, ">B", "CinemaMode", 1),
    (746, ">B", "DynamicBacklight", 1),
    (748, ">I", "ESDownloadTime", 1),
    (752, ">I", "BSLogoDownloadTime", 1),
    (756, ">I", "CSLogoDownloadTime", 1),
    (760, ">I", "FLDownloadTime", 1),
    (764, ">I", "DTVSPDIFOutMode", 1),
    (768, ">I", "LNBFlag", 1),
    (772, ">I", "DTVInfoSet", 1),
    (776, ">I", "ATVDualAudio", 1),
    (780, ">I", "DTVDualAudio", 1),
    (784, ">B", "EPGDownloadFinished", 1),
    (785, ">B", "ExbibionGuiderEnable", 1),
    (786, ">B", "RepackScheduleFlag", 1),
    (788, ">I", "Reserved788", 4),
    (804, ">I", "RepackChannelStatus", 1),
]
PADDING = [(5, 3), (74, 2), (85, 3), (653, 3), (738, 2), (747, 1), (787, 1)]
DATE_PARTS = [(">H", "year"), (">B", "month"), (">B", "day"), (">B", "week"), (">B", "hour"),
              (">B", "min"), (">B", "sec")]


def main():
    path = sys.argv[1]
    header = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    with open(path, "rb") as f:
        data = f.read()[header:]
    if len(data) != RECORD_SIZE:
        print("size %d, not %d" % (len(data), RECORD_SIZE))
        return 1
    covered = set()
    for offset, fmt, name, count in FIELDS:
        if fmt == "date":
            at = offset
            for part_fmt, part in DATE_PARTS:
                (value,) = struct.unpack_from(part_fmt, data, at)
                print("%s.%s %d" % (name, part, value))
                at += struct.calcsize(part_fmt)
            covered.update(range(offset, at))
            continue
        width = struct.calcsize(fmt)
        for i in range(count):
            at = offset + i * width
            (value,) = struct.unpack_from(fmt, data, at)
            label = "%s[%d]" % (name, i) if count > 1 else name
            print("%s %s" % (label, value.hex() if isinstance(value, bytes) else value))
            covered.update(range(at, at + width))
    for offset, length in PADDING:
        if any(data[offset:offset + length]):
            print("padding at %d is not zero" % offset)
            return 1
        covered.update(range(offset, offset + length))
    if covered != set(range(RECORD_SIZE)):
        print("bytes not described: %s" % sorted(set(range(RECORD_SIZE)) - covered))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
