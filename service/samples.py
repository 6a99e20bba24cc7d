"""Sample manga for the local reader service: the catalogue, and its page and cover images,
drawn with ImageMagick into a data folder once and reused while this file is unchanged."""
import concurrent.futures
import hashlib
import json
import math
import os
import random
import shutil
import subprocess

CONVERT = "/usr/bin/convert"
PAGE_SIZE = (800, 1140)
COVER_SIZE = (600, 860)
THUMB_WIDTH = 300

# Each page is named by its format: the image server holds "N.<format>" for it. None leaves a
# gap in the numbering, as a broken upload on a real image server would.
CATALOGUE = [
    {
        "id": "1001", "title": "Lanterns over Kessel Bay", "author": "Ina Marsh",
        "synopsis": "A lighthouse keeper's apprentice follows a trail of floating lanterns out to sea.",
        "tags": ["Adventure", "Sea"], "bucket": "m1", "photosId": "kessel-bay",
        "colors": ("#ff9a5c", "#2d1b4e"), "motif": "lanterns", "cover": "cover.jpg", "pages": ["webp"] * 8,
        "lines": ["Did you see that light?", "It's moving against the wind.", "Grandpa said never to follow them.",
                  "We're already in the boat.", "Row faster!", "There are hundreds of them...",
                  "They're leading us home.", "Kessel Bay. Finally."],
    },
    {
        "id": "1002", "title": "The Clockwork Orchard", "author": "Teo Varga",
        "synopsis": "In an orchard where the trees tick, one of them has stopped.",
        "tags": ["Mystery", "Fantasy"], "bucket": "m1", "photosId": "clockwork-orchard",
        "colors": ("#7fd1b9", "#1c3d3a"), "motif": "gear", "cover": "cover.webp", "pages": ["jpg"] * 6,
        "lines": ["Listen. Tick, tick, tick...", "Except this one.", "Someone wound it backwards.",
                  "Who would do that?", "Someone who wants more time."],
    },
    {
        "id": "1003", "title": "Tidepool Diaries", "author": "Mara Quill",
        "synopsis": "Quiet days on a rocky shore, one tide at a time.",
        "tags": ["Slice of life"], "bucket": "m2", "photosId": "tidepool-diaries",
        "colors": ("#9cc9ff", "#203a66"), "cover": None, "thumb": "png", "pages": ["png"] * 5,
        "lines": ["Low tide at six.", "A crab! A real one!", "Don't poke it.", "It poked me first."],
    },
    {
        "id": "1004", "title": "Paper Moon Courier", "author": "Jun Okafor",
        "synopsis": "The night post runs on bicycles, kites and a moon made of paper.",
        "tags": ["Comedy", "Night"], "bucket": "m2", "photosId": "paper-moon",
        "colors": ("#ffd76a", "#3a2a12"), "cover": None, "thumb": "webp",
        "pages": ["jpeg", "webp", "png", None, "jpg", "webp"],
        "lines": ["Special delivery!", "At three in the morning?", "The moon doesn't sleep.", "Sign here, please.",
                  "It's addressed to... the sky?"],
    },
    {
        "id": "1005", "title": "Ninefold Signal", "author": "Rhea Castell",
        "synopsis": "A radio operator on a mountain station hears a voice that counts to nine.",
        "tags": ["Sci-fi", "Thriller"], "bucket": "m3", "photosId": "ninefold",
        "colors": ("#ff5f7e", "#16121f"), "motif": "tower", "cover": "cover.jpg", "pages": ["webp"] * 4 + ["jpg"] * 3,
        "lines": ["...seven. Eight.", "Nine.", "Station Four, do you copy?", "Nobody is posted at Four.",
                  "Then who is counting?"],
    },
    {
        "id": "1006", "title": "Small Hours Bakery", "author": "Odile Brandt",
        "synopsis": "Bread, flour and gossip in the hours before the town wakes up.",
        "tags": ["Slice of life", "Food"], "bucket": "m3", "photosId": "small-hours",
        "colors": ("#f4b183", "#4a2616"), "cover": "cover.webp", "pages": ["jpg"] * 5,
        "lines": ["Four a.m. The ovens are warm.", "You're early.", "The rye won't wait.", "Neither will Mrs. Pell."],
    },
]

FONT_FOLDER = "/usr/share/fonts/truetype/dejavu"


def font_file(name):
    path = os.path.join(FONT_FOLDER, name)
    return path if os.path.exists(path) else None  # None: ImageMagick's own default


BOLD = font_file("DejaVuSans-Bold.ttf")
REGULAR = font_file("DejaVuSans.ttf")
SERIF_BOLD = font_file("DejaVuSerif-Bold.ttf") or BOLD

# Panel layouts: rows of (height share, [width shares]).
LAYOUTS = [
    [(0.36, [1]), (0.32, [0.45, 0.55]), (0.32, [1])],
    [(0.5, [0.6, 0.4]), (0.5, [0.4, 0.6])],
    [(0.3, [1]), (0.4, [1]), (0.3, [0.5, 0.5])],
    [(0.25, [0.5, 0.5]), (0.45, [1]), (0.3, [0.35, 0.65])],
]
TONES = ["gray10", "gray20", "gray30", "hs_diagcross", "hs_bdiagonal", "checkerboard"]
SOUNDS = ["WHOOSH", "KRAK!", "DOOM", "TAP TAP", "SHHH", "BAM!"]

# Drawings are ImageMagick's vector language (MVG), one -draw per panel: far faster than one
# -draw per shape.


def quoted(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def font(path):
    return "font %s " % quoted(path) if path else ""


def font_option(path):
    return ["-font", path] if path else []


def text(x, y, line):
    return "text %d,%d %s " % (x, y, quoted(line))


def text_width(line, size):
    return int(len(line) * size * 0.6)


def wrap(line_text, width):
    lines, line = [], ""
    for word in line_text.split():
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = (line + " " + word).strip()
    return lines + ([line] if line else [])


def bubble(w, h, line_text, rng):
    """A speech bubble near the top of a panel of size w x h."""
    size = 22 if w > 300 else 18
    lines = wrap(line_text, max(10, int(w * 0.55 / (size * 0.6))))
    bw = min(max(text_width(line, size) for line in lines) + 56, w - 20)
    bh = min(len(lines) * int(size * 1.3) + 40, h - 20)
    left = rng.choice([True, False])
    cx = (12 + bw // 2) if left else (w - 12 - bw // 2)
    cy = 14 + bh // 2
    tail = cx + (bw // 5 if left else -bw // 5)
    bottom = cy + bh // 2
    mvg = "stroke black stroke-width 3 fill white "
    mvg += "polygon %d,%d %d,%d %d,%d " % (tail - 12, bottom - 8, tail + 12, bottom - 8, tail + (24 if left else -24),
                                           bottom + 26)
    mvg += "ellipse %d,%d %d,%d 0,360 " % (cx, cy, bw // 2, bh // 2)
    mvg += "stroke none ellipse %d,%d %d,%d 0,360 " % (cx, cy, bw // 2 - 3, bh // 2 - 3)
    mvg += "fill black %sfont-size %d " % (font(REGULAR), size)
    top = cy - (len(lines) * int(size * 1.3)) // 2 + size
    for i, line in enumerate(lines):
        mvg += text(cx - text_width(line, size) // 2, top + i * int(size * 1.3), line)
    return mvg


def scene(w, h, rng):
    """One panel's picture: its canvas arguments and its drawing, in the panel's own coordinates."""
    kind = rng.choice(["sky", "tone", "speed", "city", "eye"])
    size = "%dx%d" % (w, h)
    if kind == "sky":
        horizon = int(h * rng.uniform(0.55, 0.75))
        mx, my, r = int(w * rng.uniform(0.2, 0.8)), int(h * 0.25), max(18, min(w, h) // 7)
        mvg = "fill white stroke black stroke-width 3 circle %d,%d %d,%d stroke none " % (mx, my, mx + r, my)
        for _ in range(14):
            x, y = rng.randrange(w), rng.randrange(max(1, horizon - 40))
            mvg += "circle %d,%d %d,%d " % (x, y, x + 2, y)
        hills = ["0,%d" % h] + ["%d,%d" % (int(w * i / 6), horizon + rng.randint(-40, 30)) for i in range(7)]
        mvg += "fill '#1a1a1a' polygon " + " ".join(hills + ["%d,%d" % (w, h)]) + " "
        return ["-size", size, "gradient:#5c5c5c-#e8e8e8"], mvg
    if kind == "tone":
        cx, head = int(w * rng.uniform(0.3, 0.7)), max(24, min(w, h) // 6)
        top = int(h * 0.35)
        mvg = "fill black stroke white stroke-width 3 "
        mvg += "ellipse %d,%d %d,%d 0,360 " % (cx, h, head * 2, int(h * 0.35))
        mvg += "circle %d,%d %d,%d " % (cx, top + head, cx + head, top + head)
        return ["-size", size, "pattern:" + rng.choice(TONES)], mvg
    if kind == "speed":
        fx, fy = int(w * rng.uniform(0.3, 0.7)), int(h * rng.uniform(0.3, 0.7))
        mvg = "stroke black "
        for i in range(72):
            angle = math.radians(i * 5 + rng.uniform(0, 4))
            far = w + h
            mvg += "stroke-width %d line %d,%d %d,%d " % (rng.choice([1, 2, 3]), fx + 60 * math.cos(angle),
                                                         fy + 60 * math.sin(angle), fx + far * math.cos(angle),
                                                         fy + far * math.sin(angle))
        sound = rng.choice(SOUNDS)
        points = max(20, min(90, int(w * 0.8 / (len(sound) * 0.8))))
        width = int(len(sound) * points * 0.8)  # bold capitals run wide
        x, y = max(8, min(w - width - 8, fx - width // 2)), fy + points // 3
        mvg += "%sfont-size %d fill black stroke white stroke-width 4 " % (font(BOLD), points) + text(x, y, sound)
        mvg += "stroke none " + text(x, y, sound)
        return ["-size", size, "xc:white"], mvg
    if kind == "city":
        mvg = "stroke-width 2 "
        x = 0
        while x < w:
            bw, bh = rng.randint(50, 110), int(h * rng.uniform(0.35, 0.8))
            mvg += "stroke black fill '%s' rectangle %d,%d %d,%d " % (rng.choice(["#2b2b2b", "#454545", "#5e5e5e"]),
                                                                      x, h - bh, x + bw, h)
            mvg += "fill '#f2f2f2' stroke none "
            for wy in range(h - bh + 14, h - 16, 26):
                for wx in range(x + 10, x + bw - 14, 22):
                    if rng.random() < 0.45:
                        mvg += "rectangle %d,%d %d,%d " % (wx, wy, wx + 9, wy + 12)
            x += bw + rng.randint(4, 16)
        return ["-size", size, "gradient:#d8d8d8-#8a8a8a"], mvg
    # A close-up of an eye over a tone.
    cx, cy = w // 2, int(h * 0.58)
    rx, ry = int(w * 0.34), max(20, int(min(h * 0.22, w * 0.16)))
    gx, gy = cx - ry // 3, cy - ry // 3
    mvg = "fill white stroke black stroke-width 5 ellipse %d,%d %d,%d 0,360 " % (cx, cy, rx, ry)
    mvg += "fill black circle %d,%d %d,%d " % (cx, cy, cx + int(ry * 0.8), cy)
    mvg += "fill white stroke none circle %d,%d %d,%d " % (gx, gy, gx + max(4, ry // 5), gy)
    return ["-size", size, "pattern:gray20"], mvg


def page_args(manga, number):
    rng = random.Random("%s-%d" % (manga["id"], number))
    width, height = PAGE_SIZE
    margin, gutter = 36, 16
    inner_w, inner_h = width - 2 * margin, height - 2 * margin - 30
    args = ["-size", "%dx%d" % PAGE_SIZE, "xc:#f7f4ec"]
    lines = manga["lines"]
    line = (number - 1) % len(lines)
    y = margin
    rows = LAYOUTS[rng.randrange(len(LAYOUTS))]
    for row, (share, columns) in enumerate(rows):
        ph = int(inner_h * share) - (gutter if row < len(rows) - 1 else 0)
        x = margin
        for column, column_share in enumerate(columns):
            pw = int(inner_w * column_share) - (gutter if column < len(columns) - 1 else 0)
            canvas, mvg = scene(pw, ph, rng)
            if rng.random() < 0.6:
                mvg += bubble(pw, ph, lines[line], rng)
                line = (line + 1) % len(lines)
            mvg += "stroke black stroke-width 6 fill none rectangle 0,0 %d,%d" % (pw - 1, ph - 1)
            args += ["(", *canvas, "-draw", mvg, ")", "-geometry", "+%d+%d" % (x, y), "-composite"]
            x += pw + gutter
        y += ph + gutter
    label = "%s  ·  %d" % (manga["title"], number)
    args += ["-draw", "fill '#555555' %sfont-size 16 " % font(REGULAR)
             + text(width // 2 - text_width(label, 16) // 2, height - margin + 4, label)]
    return args


def motif(kind, cx, cy, width, height, dark, rng):
    if kind == "lanterns":
        mvg = ""
        for _ in range(16):
            x, y, r = rng.randint(30, width - 30), rng.randint(int(height * 0.3), int(height * 0.75)), rng.randint(6, 16)
            mvg += "fill 'rgba(255,226,150,0.35)' circle %d,%d %d,%d " % (x, y, x + r * 2, y)
            mvg += "fill '#ffe9a8' circle %d,%d %d,%d " % (x, y, x + r, y)
        return mvg
    if kind == "gear":
        teeth = []
        for i in range(24):
            angle = math.radians(i * 15)
            r = 120 if i % 2 else 96
            teeth.append("%d,%d" % (cx + r * math.cos(angle), cy + r * math.sin(angle)))
        return ("fill 'rgba(20,40,38,0.55)' stroke '%s' stroke-width 3 polygon %s stroke none "
                "fill 'rgba(255,255,255,0.92)' circle %d,%d %d,%d " % (dark, " ".join(teeth), cx, cy, cx + 34, cy))
    if kind == "tower":
        mvg = "stroke 'rgba(20,10,30,0.9)' stroke-width 6 fill none "
        mvg += "line %d,%d %d,%d line %d,%d %d,%d " % (cx, cy - 40, cx - 70, height, cx, cy - 40, cx + 70, height)
        for r in (60, 100, 140):
            mvg += "stroke 'rgba(255,255,255,0.7)' stroke-width 4 arc %d,%d %d,%d 200,340 " % (
                cx - r, cy - 40 - r, cx + r, cy - 40 + r)
        return mvg + "stroke none "
    return ""


def cover_args(manga):
    rng = random.Random("cover-" + manga["id"])
    width, height = COVER_SIZE
    light, dark = manga["colors"]
    # Rings of a large moon, the title's motif in front of it, and hills below.
    cx, cy = int(width * rng.uniform(0.35, 0.65)), int(height * 0.52)
    mvg = "stroke none "
    for i, r in enumerate(range(260, 60, -50)):
        mvg += "fill 'rgba(255,255,255,%.2f)' circle %d,%d %d,%d " % (0.06 + i * 0.05, cx, cy, cx + r, cy)
    mvg += "fill 'rgba(255,255,255,0.92)' circle %d,%d %d,%d " % (cx, cy, cx + 70, cy)
    mvg += motif(manga.get("motif"), cx, cy, width, height, dark, rng)
    for layer, shade in enumerate(["rgba(0,0,0,0.35)", "rgba(0,0,0,0.6)"]):
        base = int(height * (0.7 + layer * 0.1))
        points = ["0,%d" % height] + ["%d,%d" % (int(width * i / 5), base + rng.randint(-50, 40)) for i in range(6)]
        mvg += "fill '%s' polygon %s " % (shade, " ".join(points + ["%d,%d" % (width, height)]))
    caption = ["-size", "%dx" % (width - 80), "-background", "none"]
    return ["-size", "%dx%d" % COVER_SIZE, "gradient:%s-%s" % (light, dark), "-draw", mvg,
            "(", *caption, "-fill", "white", *font_option(SERIF_BOLD), "-pointsize", "58", "-interline-spacing", "-6",
            "caption:" + manga["title"], ")", "-gravity", "north", "-geometry", "+0+70", "-composite",
            "(", *caption, "-fill", "rgba(255,255,255,0.85)", *font_option(REGULAR), "-pointsize", "24",
            "caption:" + manga["author"], ")", "-gravity", "south", "-geometry", "+0+48", "-composite",
            "-gravity", "northwest"]


def jobs(manga, folder):
    """(output path, convert arguments) for every image of one manga."""
    out = []
    for number, extension in enumerate(manga["pages"], start=1):
        if extension:
            out.append((os.path.join(folder, "%d.%s" % (number, extension)), page_args(manga, number)))
    if manga.get("cover"):
        out.append((os.path.join(folder, manga["cover"]), cover_args(manga)))
    if manga.get("thumb"):
        out.append((os.path.join(folder, "1t." + manga["thumb"]),
                    page_args(manga, 1) + ["-resize", "%dx" % THUMB_WIDTH]))
    return out


def render(path, args):
    command = [CONVERT, *args, "-strip", "-quality", "84", path]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0 or not os.path.exists(path):
        raise RuntimeError("could not draw %s: %s" % (os.path.basename(path), done.stderr.strip()))


def generator_stamp():
    with open(__file__, "rb") as source:
        return hashlib.sha256(source.read()).hexdigest()


def check_convert():
    try:
        formats = subprocess.run([CONVERT, "-list", "format"], capture_output=True, text=True).stdout
    except OSError:
        raise RuntimeError("ImageMagick is missing (%s): run scripts/bootstrap" % CONVERT)
    for name in ("WEBP", "JPEG", "PNG"):
        if not any(line.split()[:1] in ([name + "*"], [name]) and "rw" in line for line in formats.splitlines()):
            raise RuntimeError("ImageMagick cannot write %s images here" % name)


def prepare(data, log=lambda text: None):
    """Makes sure the sample images are in data/images and answers {relative path: absolute path}."""
    images = os.path.join(data, "images")
    stamp_path = os.path.join(data, "samples.json")
    stamp = generator_stamp()
    try:
        with open(stamp_path) as f:
            saved = json.load(f)
        if saved.get("generator") == stamp and all(os.path.isfile(os.path.join(images, name))
                                                   for name in saved["files"]):
            return {name: os.path.join(images, name) for name in saved["files"]}
    except (OSError, ValueError, KeyError, TypeError):
        pass

    check_convert()
    log("Drawing the sample manga (once)...")
    staging = os.path.join(data, "images.new")
    shutil.rmtree(staging, ignore_errors=True)
    work = []
    for manga in CATALOGUE:
        folder = os.path.join(staging, manga["bucket"], manga["photosId"])
        os.makedirs(folder)
        work += jobs(manga, folder)
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        for result in [pool.submit(render, path, args) for path, args in work]:
            result.result()
    shutil.rmtree(images, ignore_errors=True)
    os.replace(staging, images)
    files = sorted(os.path.relpath(path, staging) for path, _ in work)
    with open(stamp_path + ".new", "w") as f:
        json.dump({"generator": stamp, "files": files}, f)
    os.replace(stamp_path + ".new", stamp_path)
    return {name: os.path.join(images, name) for name in files}


def library(host):
    """The catalogue as the reader app gets it: what it needs to ask the program for images."""
    return [{
        "mangaId": manga["id"], "title": manga["title"], "author": manga["author"], "synopsis": manga["synopsis"],
        "tags": manga["tags"], "pages": len(manga["pages"]), "host": host, "bucket": manga["bucket"],
        "photosId": manga["photosId"],
    } for manga in CATALOGUE]
