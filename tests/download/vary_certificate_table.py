"""Writes variants of one signed program whose certificate table holds more than its one
signature, each made by editing the signed file's bytes (the signature itself stays valid,
since the table is outside what it covers):
  padded-table.exe    the directory's size grown by 8, zeros appended inside it
  grown-entry.exe     the WIN_CERTIFICATE's length and the directory grown by 8 bytes of data
  two-entries.exe     a second WIN_CERTIFICATE, a copy of the first, after it
  bytes-after.exe     16 bytes appended after the table, the directory left as it was
  revision-1.exe      the WIN_CERTIFICATE's revision 1.0 in place of 2.0, nothing else changed
usage: vary_certificate_table.py SIGNED OUTDIR"""
import struct
import sys


def security_entry_at(image):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    magic = struct.unpack_from("<H", image, pe + 24)[0]
    return pe + 24 + (96 if magic == 0x10B else 112) + 4 * 8


def write(path, image):
    with open(path, "wb") as out:
        out.write(image)


def main(signed, folder):
    with open(signed, "rb") as source:
        original = source.read()
    entry = security_entry_at(original)
    offset, size = struct.unpack_from("<II", original, entry)
    assert offset + size == len(original), "the table must end the signed file"

    def with_directory_size(image, new_size):
        image = bytearray(image)
        struct.pack_into("<I", image, entry + 4, new_size)
        return image

    write(folder + "/padded-table.exe", with_directory_size(original, size + 8) + bytes(8))
    grown = with_directory_size(original, size + 8) + b"UNSIGNED"
    length = struct.unpack_from("<I", grown, offset)[0]
    struct.pack_into("<I", grown, offset, length + 8)
    write(folder + "/grown-entry.exe", grown)
    table = original[offset:]
    write(folder + "/two-entries.exe", with_directory_size(original, size * 2) + table)
    write(folder + "/bytes-after.exe", original + b"UNSIGNED DATA..!")
    revision = bytearray(original)
    struct.pack_into("<H", revision, offset + 4, 0x0100)
    write(folder + "/revision-1.exe", revision)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
