#!/usr/bin/env python3
"""Reads a Windows shell link (.lnk) file as the shell would, for the package test.

    lnk_app_id.py LINK

Prints the link's target path (from its LinkInfo, else its relative path) on
the first line and its System.AppUserModel.ID on the second (empty when the
link carries none). Exit code 0 when the link carries an AppUserModelID, 1
when it does not, 2 when the file is no shell link.

The layout is the documented shell link format: a 76-byte header, then the
target's ID list, the LinkInfo and the strings as the header's flags say,
then extra-data blocks up to a terminal block of size 0. The property store
block (signature 0xA0000009) holds serialized property storages: each a
size, the version "1SPS", a format id and values, a value of size 0 ending
the storage and a storage of size 0 ending the store. The AppUserModelID is
the value of id 5 in the storage of format {9F4C2855-9F79-4B39-A8D0-
E1D42DE1D5F3}, a VT_LPWSTR (a count of UTF-16 units with its final zero,
then the text).
"""
import struct
import sys
import uuid

LINK_CLSID = uuid.UUID("00021401-0000-0000-C000-000000000046").bytes_le
APP_USER_MODEL = uuid.UUID("9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3").bytes_le
APP_USER_MODEL_ID = 5
PROPERTY_STORE_BLOCK = 0xA0000009
VT_LPWSTR = 0x1F

HAS_ID_LIST, HAS_LINK_INFO, IS_UNICODE = 0x01, 0x02, 0x80
STRING_FLAGS = (0x04, 0x08, 0x10, 0x20, 0x40)  # name, relative path, folder, arguments, icon
RELATIVE_PATH = 0x08


class NotALink(Exception):
    pass


def u32(data, at):
    if at + 4 > len(data):
        raise NotALink("cut short at %d" % at)
    return struct.unpack_from("<I", data, at)[0]


def u16(data, at):
    if at + 2 > len(data):
        raise NotALink("cut short at %d" % at)
    return struct.unpack_from("<H", data, at)[0]


def c_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("latin-1")


def link_info_path(data, at):
    """The LocalBasePath of a LinkInfo structure, with its suffix."""
    header_size, flags = u32(data, at + 4), u32(data, at + 8)
    if not flags & 0x1:  # VolumeIDAndLocalBasePath
        return ""
    if header_size >= 0x24:  # the Unicode offsets are present
        base, suffix = u32(data, at + 0x1C), u32(data, at + 0x20)
        return wide_string(data, at + base) + wide_string(data, at + suffix)
    return c_string(data, at + u32(data, at + 0x10)) + c_string(data, at + u32(data, at + 0x18))


def wide_string(data, at):
    end = at
    while end + 1 < len(data) and data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def app_id_in_store(store):
    """The AppUserModelID in a serialized property store, or None."""
    at = 0
    while at + 4 <= len(store):
        size = u32(store, at)
        if size == 0:
            break
        if size < 24 or at + size > len(store) or store[at + 4:at + 8] != b"1SPS":
            raise NotALink("a property storage at %d is malformed" % at)
        format_id = store[at + 8:at + 24]
        value_at, end = at + 24, at + size
        while value_at + 4 <= end:
            value_size = u32(store, value_at)
            if value_size == 0:
                break
            if value_at + value_size > end:
                raise NotALink("a property value at %d runs past its storage" % value_at)
            if format_id == APP_USER_MODEL:
                pid = u32(store, value_at + 4)
                typed = value_at + 9  # size, id, a reserved byte
                if pid == APP_USER_MODEL_ID:
                    if u16(store, typed) != VT_LPWSTR:
                        raise NotALink("the AppUserModelID is not a VT_LPWSTR")
                    count = u32(store, typed + 4)
                    text = store[typed + 8:typed + 8 + 2 * count].decode("utf-16-le")
                    return text.rstrip("\0")
            value_at += value_size
        at += size
    return None


def read_link(data):
    """(target path, AppUserModelID or None) of a shell link's bytes."""
    if len(data) < 76 or u32(data, 0) != 76 or data[4:20] != LINK_CLSID:
        raise NotALink("no shell link header")
    flags = u32(data, 20)
    at = 76
    if flags & HAS_ID_LIST:
        at += 2 + u16(data, at)
    target = ""
    if flags & HAS_LINK_INFO:
        target = link_info_path(data, at)
        at += u32(data, at)
    unit = 2 if flags & IS_UNICODE else 1
    for flag in STRING_FLAGS:
        if flags & flag:
            count = u16(data, at)
            text = data[at + 2:at + 2 + count * unit]
            text = text.decode("utf-16-le" if unit == 2 else "latin-1")
            if flag == RELATIVE_PATH and not target:
                target = text
            at += 2 + count * unit
    app_id = None
    while True:
        size = u32(data, at)
        if size < 4:
            break
        if size < 8 or at + size > len(data):
            raise NotALink("an extra-data block at %d is malformed" % at)
        if u32(data, at + 4) == PROPERTY_STORE_BLOCK:
            found = app_id_in_store(data[at + 8:at + size])
            if found is not None:
                app_id = found
        at += size
    return target, app_id


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    try:
        with open(sys.argv[1], "rb") as f:
            data = f.read()
        target, app_id = read_link(data)
    except (OSError, NotALink) as e:
        print("%s: not a shell link: %s" % (sys.argv[1], e), file=sys.stderr)
        return 2
    print(target)
    print(app_id or "")
    return 0 if app_id else 1


if __name__ == "__main__":
    sys.exit(main())
