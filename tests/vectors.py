"""A vector of two doubles divided by its length, worked out as the engine does it
wherever it normalises: Vector2.normalize, the camera's direction in a frame, a ray
query's direction and the push out of another body."""
import math

SMALLEST_NORMAL = 2.0 ** -1022


def normalized(x, y):
    """(x, y) divided by sqrt(x*x + y*y) where the squares serve; where they overflow, or
    fall below the normal range for a vector that is not zero, divided by the larger
    magnitude and then by the root of the squares of what that leaves. A zero vector
    stays as it is."""
    squares = x * x + y * y
    largest = max(abs(x), abs(y))
    if (math.isinf(squares) and math.isfinite(largest)) or \
            (squares < SMALLEST_NORMAL and largest != 0.0):
        a, b = x / largest, y / largest
        root = math.sqrt(a * a + b * b)
        return a / root, b / root
    length = math.sqrt(squares)
    return (x, y) if length == 0.0 else (x / length, y / length)
