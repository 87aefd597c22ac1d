"""Reads the pictures laby writes with Pillow, an image library that is not ours."""

from collections import deque
from io import BytesIO

from PIL import Image

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
RED = (255, 0, 0)


def decode(data):
    """The picture as rows of RGB triples, top row first, and its format details."""
    image = Image.open(BytesIO(data))
    image.load()
    rgb = image.convert("RGB")
    width, height = rgb.size
    pixels = rgb.load()
    rows = [[pixels[x, y] for x in range(width)] for y in range(height)]
    return image, rows


def open_positions(rows):
    return {(x, y) for y, row in enumerate(rows) for x, colour in enumerate(row) if colour != WHITE}


def unique_path(opened, start, goal):
    """The route from start to goal through the open positions (a tree has only one)."""
    parents = {start: None}
    pending = deque([start])
    while pending:
        x, y = pending.popleft()
        for step in ((x + 1, y), (x - 1, y), (x, y - 1), (x, y + 1)):
            if step in opened and step not in parents:
                parents[step] = (x, y)
                pending.append(step)
    if goal not in parents:
        return None, parents
    route, at = [], goal
    while at is not None:
        route.append(at)
        at = parents[at]
    return route[::-1], parents
