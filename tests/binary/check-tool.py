#!/usr/bin/env python3
"""What Windows reads from upgradelogctl.exe before it runs a line of it:
its application manifest (run as the invoker, so no file virtualization and
no installer detection; the systems from Vista on named) and its version
resource (the project's version, the same fields as the DLL's).

    check-tool.py <upgradelogctl.exe> <project version>

Prints one line; exits nonzero naming each thing that is wrong.
"""
import re
import struct
import sys

RT_VERSION, RT_MANIFEST = 16, 24
SUPPORTED_OS = {
    "Vista": "e2011457-1546-43c5-a5fe-008deee3d3f0",
    "7": "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
    "8": "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",
    "8.1": "1f676c76-80e1-4239-95bb-83d0f6d0da78",
    "10 and 11": "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a",
}


def resources(image):
    """{(type id, name id): bytes} from the PE file's resource directory."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", image, directories + 2 * 8)
    if rsrc_size == 0:
        return {}
    table = optional + optional_size
    spans = []
    for i in range(sections):
        virtual_size, rva, raw_size, raw = struct.unpack_from("<IIII", image, table + 40 * i + 8)
        spans.append((rva, max(virtual_size, raw_size), raw))

    def offset(rva):
        for start, size, raw in spans:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("RVA %#x is in no section" % rva)

    base = offset(rsrc_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", image, base + directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", image, base + directory + 16 + 8 * i)
            yield name, target

    found = {}
    for type_id, names in entries(0):
        for name_id, languages in entries(names & 0x7FFFFFFF):
            for _, leaf in entries(languages & 0x7FFFFFFF):
                data_rva, size = struct.unpack_from("<II", image, base + leaf)
                found[(type_id, name_id)] = image[offset(data_rva):offset(data_rva) + size]
    return found


def version_strings(block):
    """The fixed file version and the StringFileInfo texts of a VS_VERSIONINFO."""
    fixed_at = (6 + len("VS_VERSION_INFO\0") * 2 + 3) & ~3
    signature, _, ms, ls, product_ms, product_ls = struct.unpack_from("<IIIIII", block, fixed_at)
    if signature != 0xFEEF04BD:
        raise ValueError("no VS_FIXEDFILEINFO")
    file_type = struct.unpack_from("<I", block, fixed_at + 36)[0]
    numbers = lambda high, low: "%d.%d.%d.%d" % (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)
    text = block.decode("utf-16-le", "replace")
    strings = dict(re.findall(r"(CompanyName|FileDescription|FileVersion|InternalName|LegalCopyright|"
                              r"OriginalFilename|ProductName|ProductVersion)\0+([^\0]*)\0", text))
    return numbers(ms, ls), numbers(product_ms, product_ls), file_type, strings


def main(tool, version):
    problems = []
    with open(tool, "rb") as file:
        found = resources(file.read())

    manifest = found.get((RT_MANIFEST, 1))
    if manifest is None:
        problems.append("no application manifest (RT_MANIFEST 1)")
    else:
        text = manifest.decode("utf-8")
        if not re.search(r'<requestedExecutionLevel\s+level="asInvoker"', text):
            problems.append("the manifest does not ask for level asInvoker")
        for system, guid in SUPPORTED_OS.items():
            if '<supportedOS Id="{%s}"/>' % guid not in text:
                problems.append("the manifest does not name Windows %s as supported" % system)

    block = found.get((RT_VERSION, 1))
    if block is None:
        problems.append("no version resource")
    else:
        file_version, product_version, file_type, strings = version_strings(block)
        expected = {
            "FileVersion": version, "ProductVersion": version, "OriginalFilename": "upgradelogctl.exe",
            "InternalName": "upgradelogctl", "ProductName": "upgradelog",
        }
        for name, value in expected.items():
            if strings.get(name) != value:
                problems.append("version %s is %r, not %r" % (name, strings.get(name), value))
        for name in ("CompanyName", "FileDescription", "LegalCopyright"):
            if not strings.get(name):
                problems.append("version %s is missing" % name)
        if file_version != version + ".0" or product_version != version + ".0":
            problems.append("numeric versions %s and %s, not %s.0" % (file_version, product_version, version))
        if file_type != 1:  # VFT_APP
            problems.append("file type %d, not an application" % file_type)

    for problem in problems:
        print("FAIL %s: %s" % (tool, problem))
    if not problems:
        print("ok %s: manifest asInvoker, Vista to 10/11 supported; version %s" % (tool, version))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
