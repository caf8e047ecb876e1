"""Fixtures of the slice and TIFF tests, written by other people's tools.

  /usr/bin/python3 slice_fixtures.py write FOLDER
      writes each case under FOLDER (tifffile and PIL), the array numpy reads
      back from it (pages x rows x columns, little-endian, C order, which is
      columns x rows x pages in Octave's order) as NAME.ref, and the table
      FOLDER/cases.txt: one line "name|input|expect|class|columns rows pages"
      where expect is "ok" or the text a refusal must hold.
  /usr/bin/python3 slice_fixtures.py vtk OUTPUT.mhd REF
      reads OUTPUT.mhd with VTK's vtkMetaImageReader, an output of D = 1
      (which is 1 - I), and checks that its slice z, row y, column x is
      1 - the input's, REF being that input as written by "write".
"""
import os
import sys

import numpy as np
import tifffile
from PIL import Image

CLASSES = {"uint8": "uint8", "int8": "int8", "uint16": "uint16", "int16": "int16",
           "uint32": "uint32", "int32": "int32", "uint64": "uint64", "int64": "int64",
           "float32": "single", "float64": "double", "bool": "uint8"}
rng = np.random.default_rng(25)


def values(dtype, shape):
    """Random values over the type's whole range; NaN, infinities, -0 and
    subnormals among the floats."""
    dtype = np.dtype(dtype)
    if dtype == bool:
        return rng.random(shape) > 0.5
    if dtype.kind == "f":
        v = rng.standard_normal(shape).astype(dtype) * 100
        flat = v.reshape(-1)
        flat[:4] = [np.nan, np.inf, -np.inf, -0.0]
        flat[4] = np.finfo(dtype).tiny / 2
        return v
    info = np.iinfo(dtype)
    return rng.integers(info.min, info.max, shape, dtype=dtype, endpoint=True)


class Table:
    def __init__(self, folder):
        self.folder = folder
        self.lines = []

    def path(self, *parts):
        path = os.path.join(self.folder, *parts)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return path

    def ok(self, name, target, stack):
        """A case read exactly: `stack` is numpy's reading, pages first."""
        stack = np.asarray(stack)
        if stack.ndim == 2:
            stack = stack[np.newaxis]
        cls = CLASSES[stack.dtype.name]
        stored = stack.astype(np.uint8) if stack.dtype == bool else stack
        stored.astype(stored.dtype.newbyteorder("<")).tofile(os.path.join(self.folder, name + ".ref"))
        pages, rows, columns = stack.shape
        self.lines.append(f"{name}|{target}|ok|{cls}|{columns} {rows} {pages}")

    def refused(self, name, target, text):
        self.lines.append(f"{name}|{target}|{text}||")

    def save(self):
        with open(os.path.join(self.folder, "cases.txt"), "w") as f:
            f.write("\n".join(self.lines) + "\n")


def tiff_stacks(t):
    """One file of pages each, by tifffile: every sample type, both byte
    orders, strips and tiles, Deflate, BigTIFF; a single page too."""
    cases = [("u8", "uint8", {}), ("i8", "int8", {"byteorder": ">"}),
             ("u16_be", "uint16", {"byteorder": ">", "rowsperstrip": 2}),
             ("i16_tiles", "int16", {"tile": (16, 16)}),
             ("u32_deflate", "uint32", {"compression": "zlib", "rowsperstrip": 3}),
             ("i32_be_tiles_deflate", "int32", {"byteorder": ">", "tile": (16, 16),
                                                "compression": "zlib"}),
             ("f32_bigtiff", "float32", {"bigtiff": True}),
             ("u16_predictor", "uint16", {"compression": "zlib", "predictor": True}),
             ("f64_be_bigtiff_tiles", "float64", {"byteorder": ">", "bigtiff": True,
                                                  "tile": (16, 32)}),
             ("u64", "uint64", {}), ("i64_be", "int64", {"byteorder": ">"}),
             ("bits1", "bool", {}), ("bits1_tiles", "bool", {"tile": (16, 16)})]
    for name, dtype, options in cases:
        shape = (3, 21, 37) if "tiles" in name else (3, 5, 7)
        target = t.path(name + ".tif")
        tifffile.imwrite(target, values(dtype, shape), photometric="minisblack", **options)
        t.ok(name, name + ".tif", tifffile.imread(target))
    target = t.path("one_page.tiff")
    tifffile.imwrite(target, values("uint16", (6, 9)), photometric="minisblack")
    t.ok("one_page", "one_page.tiff", tifffile.imread(target))
    # ImageJ's own kind of stack: pages that are slices are read.
    target = t.path("imagej_slices.tif")
    tifffile.imwrite(target, values("uint16", (4, 5, 6)), imagej=True, metadata={"axes": "ZYX"})
    t.ok("imagej_slices", "imagej_slices.tif", tifffile.imread(target))
    # An OME-TIFF of one series, one channel, one time point.
    target = t.path("ome_one_series.ome.tif")
    tifffile.imwrite(target, values("uint16", (3, 5, 7)), photometric="minisblack", ome=True,
                     metadata={"axes": "ZYX"})
    t.ok("ome_one_series", "ome_one_series.ome.tif", tifffile.imread(target))


def pil_stacks(t):
    """PIL's writer (libtiff's codecs): LZW and PackBits, 16-bit, float and
    1-bit slices in a folder."""
    for name, mode, dtype, compression in [("lzw_u8", "L", "uint8", "tiff_lzw"),
                                           ("packbits_u16", "I;16", "uint16", "packbits"),
                                           ("lzw_f32", "F", "float32", "tiff_lzw"),
                                           ("lzw_i32", "I", "int32", "tiff_lzw"),
                                           ("packbits_1bit", "1", "bool", "packbits")]:
        pages = []
        for k in range(3):
            target = t.path(name, f"p{k}.tif")
            image = values(dtype, (6, 11))
            Image.fromarray(image, mode).save(target, compression=compression)
            pages.append(np.array(Image.open(target)))
        t.ok(name, name, np.stack(pages))


def low_depth_png(path, image, bits):
    """A grey PNG of 2 or 4 bits per sample holding image >> (8 - bits)."""
    import struct
    import zlib
    top = (np.asarray(image, np.uint8) >> (8 - bits)).astype(np.uint8)
    rows = b""
    for row in top:
        packed = np.zeros((row.size * bits + 7) // 8, np.uint8)
        for x, v in enumerate(row):
            packed[x * bits // 8] |= v << (8 - bits - x * bits % 8)
        rows += b"\0" + packed.tobytes()
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", top.shape[1], top.shape[0], bits, 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def low_depth_values(path, bits):
    """The stored values of a 2- or 4-bit grey PNG: PIL too reads them
    scaled to 8 bits."""
    scaled = np.array(Image.open(path)).astype(np.uint8)
    step = 255 // (2 ** bits - 1)
    assert not (scaled % step).any()
    return scaled // step


def slice_folders(t):
    """Folders: float slices, natural order, two-level and blank 8-bit PNG,
    16- and 1-bit PNG, files that are no slice."""
    def folder(name, names, dtype, write, read):
        pages = []
        for k, n in enumerate(names):
            target = t.path(name, n)
            write(target, values(dtype, (5, 7)), k)
            pages.append(read(target))
        t.ok(name, name, np.stack(pages))

    tiff_write = lambda p, v, k: tifffile.imwrite(p, v, photometric="minisblack")
    # PIL reads a 16-bit grey PNG as 32-bit integers.
    png_read = lambda p: np.array(Image.open(p)).astype(
        np.uint16 if Image.open(p).mode.startswith("I") else np.uint8)
    folder("float_slices", [f"z{k:03d}.tif" for k in range(4)], "float32", tiff_write,
           tifffile.imread)
    # s_0 ... s_12 unpadded: natural order, not 0, 1, 10, 11, 12, 2, ...
    folder("unpadded", [f"s_{k}.png" for k in range(13)], "uint16",
           lambda p, v, k: Image.fromarray(v).save(p), png_read)
    folder("padded", [f"img{k:04d}.tif" for k in range(3)], "int16", tiff_write,
           tifffile.imread)
    # Runs compare one by one, digits by value, other bytes case-sensitively.
    folder("mixed_runs", ["A5.png", "a2b9x.png", "a2b10.png", "a10b1.png"], "uint8",
           lambda p, v, k: Image.fromarray(v).save(p), png_read)
    # imread makes these logical; the file says 8 bits.
    two_level = lambda p, v, k: Image.fromarray(np.where(v > 127, 255, 0).astype(np.uint8)
                                                if k != 1 else np.zeros_like(v)).save(p)
    folder("two_level_png", ["m0.png", "m1.png", "m2.png"], "uint8", two_level, png_read)
    folder("two_level_png16", ["m0.png", "m1.png"], "uint16",
           lambda p, v, k: Image.fromarray(np.where(v > 32767, 65535, 0).astype(np.uint16)
                                           if k != 1 else np.zeros_like(v)).save(p), png_read)
    folder("two_level_tif", ["m0.tif", "m1.tif"], "uint8",
           lambda p, v, k: Image.fromarray(np.where(v > 127, 255, 0).astype(np.uint8)).save(p),
           tifffile.imread)
    folder("bits1_png", ["b0.png", "b1.png"], "bool",
           lambda p, v, k: Image.fromarray(v).save(p), lambda p: np.array(Image.open(p)))
    # 2- and 4-bit grey PNG, which imread scales to 8 bits (and makes
    # logical when two-level). Neither PIL nor tifffile writes them, so they
    # are put together chunk by chunk with zlib.
    for bits in (2, 4):
        folder(f"bits{bits}_png", ["g0.png", "g1.png", "g2.png"], "uint8",
               lambda p, v, k, bits=bits: low_depth_png(p, v if k != 1 else (v > 127) * 255, bits),
               lambda p, bits=bits: low_depth_values(p, bits))
    # Dot-files (a copy's resource forks) and other files are no slices.
    folder("with_dot_files", ["c1.png", "c2.png"], "uint8",
           lambda p, v, k: Image.fromarray(v).save(p), png_read)
    with open(t.path("with_dot_files", "._c1.png"), "wb") as f:
        f.write(b"\0\5\26\7 not an image")
    with open(t.path("with_dot_files", "notes.txt"), "w") as f:
        f.write("not a slice")


def refusals(t):
    """What cannot be one volume read exactly, each with its reason."""
    grey = values("uint8", (5, 7))
    def pil(name, image, **options):
        target = t.path(name)
        image.save(target, **options)
        return name
    t.refused("rgb", pil("rgb.tif", Image.fromarray(values("uint8", (5, 7, 3)), "RGB")),
              "3 samples per pixel")
    t.refused("palette", pil("palette.tif", Image.fromarray(grey).convert("P")), "palette")
    t.refused("jpeg", pil("jpeg.tif", Image.fromarray(grey), compression="jpeg"), "JPEG")
    target = t.path("hyperstack.tif")
    tifffile.imwrite(target, values("uint16", (3, 2, 5, 7)), imagej=True,
                     metadata={"axes": "ZCYX"})
    t.refused("hyperstack", "hyperstack.tif", "hyperstack of 2 channels")
    target = t.path("frames.tif")
    tifffile.imwrite(target, values("uint8", (2, 3, 5, 7)), imagej=True,
                     metadata={"axes": "TZYX"})
    t.refused("frames", "frames.tif", "and 2 frames")
    with tifffile.TiffWriter(t.path("ome_two_series.ome.tif"), ome=True) as w:
        w.write(values("uint8", (2, 5, 7)), photometric="minisblack", metadata={"axes": "ZYX"})
        w.write(values("uint8", (2, 5, 7)), photometric="minisblack", metadata={"axes": "ZYX"})
    t.refused("ome_two_series", "ome_two_series.ome.tif", "OME-TIFF of 2 series, the first of 2 planes")
    with tifffile.TiffWriter(t.path("ome_channels.ome.tif"), ome=True) as w:
        w.write(values("uint8", (2, 5, 7)), photometric="minisblack", metadata={"axes": "CYX"})
    t.refused("ome_channels", "ome_channels.ome.tif", "2 channels")
    with tifffile.TiffWriter(t.path("subifds.tif")) as w:
        w.write(values("uint16", (8, 8)), photometric="minisblack", subifds=1)
        w.write(values("uint16", (4, 4)), photometric="minisblack", subfiletype=1)
    t.refused("subifds", "subifds.tif", "SubIFDs")
    with tifffile.TiffWriter(t.path("page_differs.tif")) as w:
        w.write(values("uint8", (5, 7)), photometric="minisblack")
        w.write(values("uint8", (5, 6)), photometric="minisblack")
    t.refused("page_differs", "page_differs.tif", "page 2 is 6 x 5")
    with tifffile.TiffWriter(t.path("type_differs.tif")) as w:
        w.write(values("uint8", (5, 7)), photometric="minisblack")
        w.write(values("int8", (5, 7)), photometric="minisblack")
    t.refused("type_differs", "type_differs.tif", "page 2 is 7 x 5 .width x height. int8")
    tifffile.imwrite(t.path("half.tif"), values("float16", (5, 7)), photometric="minisblack")
    t.refused("half", "half.tif", "16-bit floating-point samples")
    with open(t.path("not_a_tiff.tif"), "wb") as f:
        f.write(b"II*\0 not a TIFF after all")
    t.refused("not_a_tiff", "not_a_tiff.tif", "cannot be opened as a TIFF file")
    target = t.path("cut_short.tif")
    tifffile.imwrite(target, values("uint16", (2, 64, 64)), photometric="minisblack")
    with open(target, "r+b") as f:
        f.truncate(6000)  # the first page's data, the second page's IFD gone
    t.refused("cut_short", "cut_short.tif", "strip 0 of page 1 cannot be decoded")

    def folder(name, files, text):
        for n, write in files:
            write(t.path(name, n))
        t.refused(name, name, text)
    save = lambda image: (lambda p: image.save(p))
    folder("equal_names", [("s02.png", save(Image.fromarray(grey))),
                           ("s2.png", save(Image.fromarray(grey)))], "s02.png and s2.png")
    folder("equal_extension", [("s2.png", save(Image.fromarray(grey))),
                               ("s2.tif", save(Image.fromarray(grey)))], "s2.png and s2.tif")
    folder("mixed_depths", [("m0.png", save(Image.fromarray(grey))),
                            ("m1.png", save(Image.fromarray(values("uint16", (5, 7)))))],
           "slice m1.png holds 16-bit uint16 samples, slice m0.png 8-bit uint8")
    folder("mixed_formats", [("m0.tif", lambda p: tifffile.imwrite(p, values("int16", (5, 7)))),
                             ("m1.tif", lambda p: tifffile.imwrite(p, values("uint16", (5, 7))))],
           "slice m1.tif holds 16-bit uint16 samples, slice m0.tif 16-bit int16")
    folder("colour_slice", [("c0.png", save(Image.fromarray(grey))),
                            ("c1.png", save(Image.fromarray(values("uint8", (5, 7, 3)), "RGB")))],
           "colour .RGB.")
    folder("other_size", [("c0.png", save(Image.fromarray(grey))),
                          ("c1.png", save(Image.fromarray(values("uint8", (5, 8)))))],
           "slice c1.png is 8 x 5 .width x height., slice c0.png is 7 x 5")
    folder("stack_in_folder", [("a.tif", lambda p: tifffile.imwrite(
        p, values("uint8", (2, 5, 7)), photometric="minisblack"))], "holds 2")
    folder("no_slices", [("notes.txt", lambda p: open(p, "w").close())], "no TIFF or PNG")


def write(folder):
    t = Table(folder)
    tiff_stacks(t)
    pil_stacks(t)
    slice_folders(t)
    refusals(t)
    t.save()


def check_vtk(output, ref, columns, rows, pages, dtype):
    import vtk
    from vtk.util.numpy_support import vtk_to_numpy
    reader = vtk.vtkMetaImageReader()
    reader.SetFileName(output)
    reader.Update()
    image = reader.GetOutput()
    assert image.GetDimensions() == (columns, rows, pages), image.GetDimensions()
    R = vtk_to_numpy(image.GetPointData().GetScalars()).reshape(pages, rows, columns)
    I = np.fromfile(ref, dtype=np.dtype(dtype).newbyteorder("<")).reshape(pages, rows, columns)
    expected = (1 - I.astype(np.float64)).astype(np.float32)
    assert np.array_equal(R, expected), "VTK reads another image than 1 - I"
    print(f"VTK: {output} is {columns} x {rows} x {pages}, slice z row y column x as the input's")


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        check_vtk(sys.argv[2], sys.argv[3], *map(int, sys.argv[4:7]), sys.argv[7])
