"""BMP file bytes and their C++ byte arrays, for the tools that draw a module's
pictures into a committed source file."""

import struct


def bmp_file(pixel_rows, width, height, bits, palette):
    """A whole BMP file: headers, colour table and the given bottom-up rows."""
    table = bytearray()
    for r, g, b in palette:
        table += bytes((b, g, r, 0))
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixel_rows), 2835, 2835,
                       len(palette), len(palette))
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixel_rows), 0, 0, offset)
    return bytes(header + info + table + pixel_rows)


def pixel_rows(pixels, bits, palette=()):
    """Rows of (r, g, b), top row first, as BMP rows bottom-up, each padded to four
    bytes: 24-bit colour, or 8-bit indexes into palette."""
    out = bytearray()
    for row_pixels in reversed(pixels):
        if bits == 24:
            row = bytearray()
            for r, g, b in row_pixels:
                row += bytes((b, g, r))
        else:
            row = bytearray(palette.index(c) for c in row_pixels)
        row += b"\0" * ((-len(row)) % 4)
        out += row
    return out


def masked_image(char_at, size):
    """A 1-bit icon or cursor, size x size: 'w' white, '.' transparent, anything else
    black. The AND mask stands above the XOR picture, twice the height; bottom-up,
    the XOR rows (lower half) come first in the file."""
    def packed(bit_of):
        out = bytearray()
        for y in range(size - 1, -1, -1):
            row = bytearray(size // 8)
            for x in range(size):
                if bit_of(x, y):
                    row[x // 8] |= 0x80 >> (x % 8)
            out += row + b"\0" * ((-len(row)) % 4)
        return out

    xor_rows = packed(lambda x, y: char_at(x, y) == "w")
    and_rows = packed(lambda x, y: char_at(x, y) == ".")
    return bmp_file(xor_rows + and_rows, size, 2 * size, 1, [(0, 0, 0), (255, 255, 255)])


def byte_array(name, data):
    """A C++ definition `const BYTE name[] = {...};` of the bytes."""
    lines = ["const BYTE %s[] = {" % name]
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
    lines.append("};")
    return "\n".join(lines)
