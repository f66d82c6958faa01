#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a small well-formed input (a valid reply, a valid record), from
which the fuzzer mutates towards the malformed ones. Run it again after a
change of a target's input layout."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes([crc & 0xFF, crc >> 8])


def rtu(frame):
    return bytes(frame) + crc16(bytes(frame))


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(bytes(data))


def modbus_seeds():
    # [kind] [id-1] [reg hi] [reg lo] [count-1] [data] [reply]
    t = "fuzz_modbus_rtu_reply"
    write(t, "read1", bytes([0, 0, 0x12, 0x01, 0]) + rtu([1, 3, 2, 0x12, 0x34]))
    write(t, "read2", bytes([0, 4, 0x22, 0x02, 1]) + rtu([5, 3, 4, 0x12, 0x34, 0x56, 0x78]))
    write(t, "read3", bytes([0, 0, 0x24, 0x40, 2]) + rtu([1, 3, 6, 1, 2, 3, 4, 5, 6]))
    write(t, "exception", bytes([8, 0, 0x12, 0x01, 0]) + rtu([1, 0x83, 2]))
    req6 = [1, 6, 0x10, 0x11, 0x03, 0xE8]
    write(t, "write1", bytes([1, 0, 0x10, 0x11, 0, 0xE8, 0x03]) + rtu(req6))
    req16 = [1, 0x10, 0x10, 0x11, 0, 1]
    write(t, "write16", bytes([2, 0, 0x10, 0x11, 0, 0xE8, 0x03]) + rtu(req16))
    write(t, "write16service", bytes([6, 0, 0x10, 0x11, 0, 0xE8, 0x03]) + rtu([9] + req16[1:]))

    t = "fuzz_modbus_tcp_reply"

    def mbap(unit, pdu, tid=1):
        return struct.pack(">HHHB", tid, 0, len(pdu) + 1, unit) + bytes(pdu)

    write(t, "read1", bytes([0, 0, 0x12, 0x01, 0]) + mbap(1, [3, 2, 0x12, 0x34]))
    write(t, "read2", bytes([0, 0, 0x22, 0x02, 1]) + mbap(1, [3, 4, 1, 2, 3, 4]))
    write(t, "stale", bytes([0, 0, 0x12, 0x01, 0]) + mbap(1, [3, 2, 9, 9], tid=0) +
          mbap(1, [3, 2, 0x12, 0x34]))
    write(t, "exception", bytes([0, 0, 0x12, 0x01, 0]) + mbap(1, [0x83, 2]))
    write(t, "write1", bytes([1, 0, 0x10, 0x11, 0, 0xE8, 0x03]) +
          mbap(1, [6, 0x10, 0x11, 0x03, 0xE8]))
    write(t, "write16", bytes([2, 0, 0x10, 0x11, 1, 1, 2, 3, 4]) +
          mbap(1, [0x10, 0x10, 0x11, 0, 2]))


def sdo_seeds():
    t = "fuzz_sdo_reply"
    node, index, sub = 1, 0x6064, 0
    head = bytes([node - 1]) + struct.pack("<HB", index, sub)

    def frame(data, flags=4, dlc=8):
        return bytes([flags, dlc]) + bytes(data).ljust(8, b"\0")

    addr = struct.pack("<HB", index, sub)
    write(t, "upload", bytes([0]) + head + frame(b"\x43" + addr + b"\x78\x56\x34\x12"))
    write(t, "upload1", bytes([0]) + head + frame(b"\x4F" + addr + b"\x7F", dlc=5))
    write(t, "upload_noise", bytes([0]) + head + frame(b"\x43" + addr + b"\x01\x02\x03\x04", 1) +
          frame(b"\x4B" + addr + b"\x01\x02"))
    write(t, "upload_abort", bytes([0]) + head + frame(b"\x80" + addr + b"\x00\x00\x02\x06"))
    write(t, "download", bytes([1]) + head + b"\xE8\x03\x00\x00\x02" + frame(b"\x60" + addr))
    seg = (frame(b"\x41" + addr + struct.pack("<I", 10)) + frame(b"\x00ABCDEFG") +
           frame(b"\x15HIJ", dlc=4))
    write(t, "upload_segmented", bytes([2]) + head + seg)
    write(t, "upload_streamed", bytes([6]) + head + frame(b"\x41" + addr + struct.pack("<I", 10)) +
          frame(b"\x00ABCDEFG", 0) + frame(b"\x15HIJ", dlc=4))
    write(t, "download_segmented", bytes([3]) + head + bytes([9]) + b"0123456789" +
          frame(b"\x60" + addr) + frame(b"\x20") + frame(b"\x30"))


def can_seeds():
    t = "fuzz_can_adapters"
    usb = struct.pack("<IIBBBBB8s3s", 0x581, 1234, 1, 0, 0, 0, 8, b"\x43\x64\x60\x00\x01\x02\x03\x04", b"")
    write(t, "usbcan", bytes([0, 1]) + usb + bytes([1, 0, 0, 0, 0, 0, 0, 0, 0]))
    vci2 = struct.pack("<IIB8sB", 99, 0x701, 1, b"\x05", 0)
    write(t, "vci2", bytes([1, 1]) + bytes(4) + vci2 + bytes([1]) + bytes(4) +
          struct.pack("<IIB8sB", 99, 0x80, 8, bytes(8), 0x80))
    vci3 = struct.pack("<IIBBBB8s", 5, 0x181, 0, 0, 4, 1, b"\x01\x02\x03\x04")
    write(t, "vci3", bytes([2]) + bytes(8) + bytes([0]) + bytes([0]) + vci3 +
          bytes(8) + bytes([0]) + bytes([0]) + struct.pack("<IIBBBB8s", 5, 0, 2, 0, 0, 0, b"\x02"))

    t = "fuzz_can_recorder"
    hb = bytes([0, 0x07, 0x01, 1, 0x05]) + bytes(7)
    err = bytes([4, 0x00, 0x8A, 2, 1, 2]) + bytes(6)
    sdo = bytes([9, 0x06, 0x01, 8, 0x40, 0x64, 0x60, 0, 0, 0, 0, 0])
    write(t, "heartbeat", hb + err + sdo)
    write(t, "rtr", bytes([2, 0x07, 0x01, 1]) + bytes(8))


def settings_seeds():
    t = "fuzz_settings"
    rec = bytearray(1320)
    struct.pack_into("<iiiiii", rec, 0, 2, 19, 4, 0, 0, 2)
    rec[0x19:0x19 + 9] = b"127.0.0.1"
    struct.pack_into("<i", rec, 0x334, 1)
    struct.pack_into("<i", rec, 0x3A0, 502)
    write(t, "record", rec)
    write(t, "short", rec[:100])


def sim_seeds():
    t = "fuzz_sim_modbus"

    def adu(tid, unit, pdu):
        return struct.pack(">HHHB", tid, 0, len(pdu) + 1, unit) + bytes(pdu)

    write(t, "tcp_read", bytes([0]) + adu(1, 1, [3, 0x12, 0x01, 0, 1]) + adu(2, 1, [3, 0xFE, 0x02, 0, 2]))
    write(t, "tcp_write", bytes([0]) + adu(7, 0xFF, [6, 0x10, 0x11, 0x03, 0xE8]) +
          adu(8, 1, [0x10, 0xFE, 0x00, 0, 1, 2, 0x60, 0x64]))
    write(t, "tcp_broadcast", bytes([0]) + adu(3, 0, [6, 0x10, 0x11, 0, 1]))
    write(t, "rtu_read", bytes([1, 1, 3, 0x12, 0x01, 0, 4]))
    write(t, "rtu_write16", bytes([1, 1, 0x10, 0x22, 0x02, 0, 2, 4, 0x12, 0x34, 0x56, 0x78]))


def param_file_seeds():
    t = "fuzz_param_file"
    write(t, "small_crlf.gscfg", b"GORSEL VODARU\r\n000e\r\n0017\r\nDRV_OBJ\r\n000e 000003e8\r\n"
          b"0180 00000007 Speed\r\n0200 3fc00000 \r\n")
    write(t, "lf_latin1.gscfg", b"GORSEL VODARU\nzz\n0285\nDRV_OBJ\n0181 00000001 Gr\xf6\xdfe\n"
          b"0180 00000002\n0004 ffff0000\n")
    write(t, "utf8_long_line.gscfg", "GORSEL VODARU\nDRV_OBJ\n0180 00000005 \u901f\u5ea6\n0181 00000006 "
          .encode() + b"a" * 90 + b"0005 0000abcd\n")
    write(t, "truncated.gscfg", b"GORSEL VODARU\r\n000e\r\n00")
    # A whole file as the save writes it, every object 0.
    lines = ["GORSEL VODARU", "000e", "DRV_OBJ"]
    for r in range(645):
        line = "%04x %08x" % (r, 0)
        if 384 <= r < 640:
            line += " " + ("v%d" % r if r % 5 == 0 else "")
        lines.append(line)
    write(t, "whole.gscfg", ("\r\n".join(lines) + "\r\n").encode())


def tuning_seeds():
    t = "fuzz_tuning_file"
    head = b"FDB_TUNE V1.0\n"

    def rec(ch, time, value):
        return struct.pack("<iIdd", ch, 0, time, value)

    sample = b"".join(rec(c, 4.0, c * 1.5) for c in range(10))
    write(t, "two_samples", head + rec(0, 0.0, -1500.0) + sample)
    write(t, "header_only", head)
    write(t, "bad_channel", head + rec(1, 0.0, 1.0) + rec(12, 0.0, 2.0) + rec(2, 0.0, 3.0))
    write(t, "cut_short", head + sample[:-5])
    write(t, "version_1_1", b"FDB_TUNE V1.1\n" + rec(0, 0.0, 0.0))


def signal_file_seeds():
    t = "fuzz_signal_file"

    def ssm(signal, period, x=0):
        head = struct.pack("<8i", 1, signal, period, 1, 0, -1000, 1000, x) + bytes(32)
        return head + b"".join(struct.pack("<h", k - 512) for k in range(1024))

    write(t, "signal", b"\x00" + ssm(8, 3, 12345000))
    write(t, "bldc", b"\x01" + ssm(0, 15))
    write(t, "bad_signal", b"\x00" + ssm(18, 0))
    write(t, "bad_period", b"\x01" + ssm(0, 16))
    write(t, "truncated", b"\x00" + ssm(1, 1)[:2000])


def firmware_seeds():
    t = "fuzz_firmware_file"

    def image(length, tag, checksum=0x1234):
        return bytes((k * 7 + 3) & 0xFF for k in range(length)) + struct.pack("<H", checksum) + tag

    write(t, "sd90", image(130, b"SD90    "))
    write(t, "variant", image(64, b"SD90_41 "))
    write(t, "version", image(200, b"SD70    "))
    write(t, "smallest", image(0, b"SD48    "))
    write(t, "odd", image(65, b"SD139   "))
    write(t, "no_tag", image(64, b"NOTATAG "))
def plc_seeds():
    t = "fuzz_plc_file"

    def rec(group, reg, value, end=0):
        return struct.pack("<ii12xi4xi", group, end, reg, value)

    image = bytes((i * 7) & 0xFF for i in range(8192))
    body = rec(0, 0x1011, 700) + rec(6, 0x0006, -5) + rec(0, 0x4063, 1) + rec(0, 0, 0, 0xFFFF)
    write(t, "app", b"BRENVIK_BIN 1 2 78F\n" + body + image)
    write(t, "app_crlf", b"VN_QUARLO_K3T_BIN 1 E002 100\r\n" + rec(0, 0, 0, 0xFFFF) + image)
    write(t, "short_image", b"BRENVIK_BIN 1 2 78F\n" + body + image[:100])

    t = "fuzz_plc_source"
    src = ("BRENVIK PROGRAM\nV04\nline\na\nb\nc\nLD 1\nPROGRAM_SECTION_END\n"
           "5\n   41   42   43    0\n81\n0004500046\nUSER_DEFINE_SECTION_END\n")
    write(t, "source", src.encode())
    write(t, "name", b"   41   42   43    0")
def wizard_seeds():
    t = "fuzz_wizard_fields"
    # kind, step angle row, pole-pair row, encoder item, feedback, then texts
    write(t, "stepper", bytes([0, 6, 0, 0, 1]) + b"2000\n4000\n0\n0\n0")
    write(t, "stepper_biss", bytes([0, 6, 0, 2, 1]) + b"2000\n0\n17\n16\n2000")
    write(t, "bldc_hall", bytes([1, 0, 3, 1, 0]) + b"3500\n10500\n1000\n0\n154623\n0\n0\n0")
    write(t, "blac_zero", bytes([2, 0, 2, 2, 0]) + b"0\n8700\n1000\n8192\n645132\n0\n0\n0")

    t = "fuzz_wiring_readback"
    # ds402, tested motor, units, position, gearbox, Hall word, ten cache words, word, type
    be = lambda v: (v & 0xFFFFFFFF).to_bytes(4, "big")
    base = bytes([0, 1]) + be(10) + be(4080 * 20) + be(1) + be(0x132645)
    write(t, "bldc", base + b"".join(be(v) for v in (16, 4, 0x0601, 0x417, 0x20B, 40000, 1600, 20000, 100000, 3)) + be(0x07D00C0D) + b"\x01")
    write(t, "zero_gear", bytes([1, 0]) + be(0) + be(-5) + be(0) + be(0x732645) + be(0) * 10 + be(0) + b"\x00")
def labelling_seeds():
    t = "fuzz_labelling_config"
    head = b"LABELLING Z714\n"
    record = b"".join(struct.pack("<i", v) for v in [2, 1, 500, 1000] + list(range(109)))
    write(t, "whole.cfg", head + record)
    write(t, "short.cfg", head + record[:-4])
    write(t, "no_line_feed.cfg", head[:-1] + record)

    t = "fuzz_labelling_data"

    def rec(ch, time, value):
        return struct.pack("<iIdd", ch, 0, time, value)

    head = b"LAB_TUNE V1.0\n"
    write(t, "file", b"\x00" + head + rec(0, 2.0, 2.0) + rec(21, 2.0, 5.0) + rec(5, 2.0, 1.0))
    write(t, "bad_channel", b"\x00" + head + rec(1, 0.0, 1.0) + rec(24, 0.0, 2.0))
    write(t, "cut_short", b"\x00" + head + rec(4, 0.0, -2.0)[:20])

    def frame(cob, data, dlc=8):
        return bytes([cob >> 8, cob & 0xFF, dlc]) + bytes(data).ljust(8, b"\x00")

    speed = frame(0x381, [0x10, 0, 0xF8, 0xFF, 5, 0, 0xFE, 0xFF])
    signal = frame(0x3A1, [0x05, 0x81, 150, 7, 1, 0, 0xFF, 0xFF])
    write("fuzz_lab_chart_config", "default.cancfg",
          b"LAB_TUNE CHART CONFIG V1.0\r\n" + b"1 0 0 0 -100.000000 1500.000000\r\n" * 3
          + b"x\r\n0 0 1 0 0.000000 32.000000\n")
    write(t, "frames", b"\x01" + speed + signal + frame(0x381, [1] * 8, 5) + frame(0x701, [5], 1))


def module_file_seeds():
    t = "fuzz_module_files"

    def firmware(length, trailer):
        return b"\x00" + bytes((k * 3 + 1) & 0xFF for k in range(length)) + b"\x34\x12" + trailer

    write(t, "zyq", firmware(130, b"ZYQ71XP "))
    write(t, "nuv", firmware(64, b"NUV38   "))
    write(t, "xot", firmware(0, b"XOT52   "))
    write(t, "bad_trailer", firmware(64, b"XOT52  X"))
    boot = bytearray(0x4000)
    boot[0x3FFC:0x3FFE] = b"\x12\x01"
    write(t, "boot", b"\x01" + bytes(boot))
    write(t, "boot_short", b"\x01" + bytes(boot[:0x3FFD]))


def module_reply_seeds():
    t = "fuzz_module_replies"
    ticks = b"".join(struct.pack(">I", 1000 + 250 * k) for k in range(16))
    write(t, "counters", struct.pack(">I", 0x0101A203) + ticks + b"ETH-BOOT\x00junk")
    write(t, "reset", struct.pack(">I", 0x0200FF00) + struct.pack(">III", 900, 0, 5) + b"CM2")
    write(t, "no_nul", struct.pack(">I", 0x00981234) + b"F" * 32)

    t = "fuzz_drive_records"
    errors = bytearray(64)
    for k, (code, s) in enumerate([(0x15, 3600), (0x90, 45296), (0x61, 4000000000)]):
        errors[8 * k + 3] = code
        errors[8 * k + 4:8 * k + 8] = struct.pack("<I", s)
    write(t, "abs", b"\x00" + struct.pack(">I", 3725) + bytes(errors))
    write("fuzz_version_file", "newer", b"2.0.0.123\r\nrelease notes\n")
    write("fuzz_version_file", "short", b"1.9")
    write(t, "rel_115", b"\x03" + struct.pack(">I", 3725) + bytes(errors))


if __name__ == "__main__":
    modbus_seeds()
    sdo_seeds()
    can_seeds()
    settings_seeds()
    sim_seeds()
    param_file_seeds()
    tuning_seeds()
    signal_file_seeds()
    firmware_seeds()
    plc_seeds()
    wizard_seeds()
    labelling_seeds()
    module_file_seeds()
    module_reply_seeds()
