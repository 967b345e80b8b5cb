// The frame written the plain way, pass by pass and pixel by pixel in the order the
// renderer's rules state them: the background fill, the sky over every pixel, one
// column at a time with one reused ray record, the sprites one by one. The optimised
// frame in src/core must give exactly these bytes. Only the guards that keep hostile
// input inside the buffers (saturating conversions, clamped rows and texels) are
// shared with it, through raycastShading.hpp; the colour rules and the fog weights are
// the reference's own.
#include "raycast_reference.hpp"

#include "core/raycastShading.hpp"
#include "core/raycastSprites.hpp"

#include <algorithm>
#include <cmath>

namespace reference {

using namespace raycast;

namespace {

// Takes the 8-bit channel that starts at bit shift; callers pass 0, 8 and 16 and keep the top byte
// apart.
uint32_t channel(uint32_t colour, int shift) {
    return (colour >> shift) & 255;
}

// Mixes each of the low three channels toward fogColour by k, keeping colour's top byte; k must
// stay within 0 to 255 so that 255 - k cannot wrap, which is why callers pass k & 255. Example: k
// = 0, channel 200 gives 255 * 200 >> 8 = 199.
uint32_t fog(uint32_t colour, uint32_t fogColour, uint32_t k) {
    uint32_t result = colour & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8)
        result |= ((k * channel(fogColour, shift) + (255 - k) * channel(colour, shift)) >> 8)
                  << shift;
    return result;
}

// Adds the lamp channel scaled by brightness / 256 to the target channel, capped at 255. Example:
// target 100, lamp 200, brightness 128 gives (25600 + 25600) >> 8 = 200.
uint32_t light(uint32_t target, uint32_t lamp, uint32_t brightness) {
    uint32_t result = target & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8)
        result |= std::min<uint32_t>(
                      (channel(target, shift) * 256 + channel(lamp, shift) * brightness) >> 8, 255)
                  << shift;
    return result;
}

// Alpha comes from the source's top byte and the result keeps the target's top byte; the additive
// mode adds the alpha-scaled source, capped at 255, and any other mode mixes source over target by
// alpha.
uint32_t blend(uint32_t source, uint32_t target, uint32_t mode) {
    uint32_t alpha = source >> 24;
    uint32_t result = target & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t s = channel(source, shift), d = channel(target, shift);
        uint32_t value = mode == BLENDMODE_ADD ? std::min<uint32_t>((d * 256 + alpha * s) >> 8, 255)
                                               : (alpha * s + (255 - alpha) * d) >> 8;
        result |= value << shift;
    }
    return result;
}

// A fog weight, 0 to 255, as the rules state it: the distance times the density,
// truncated toward zero and held to 0 to 255; none at all for a density of 0 or less, a
// negative distance or one that is not a number. Distance fog and ground fog weigh a
// distance alike. These two hide the core's functions of the same names.
int32_t fogWeight(double distance, int32_t density) {
    if (density <= 0) return 0;
    // Example: distance 2.7 at density 40 gives trunc(108.0) = 108. A NaN distance fails both
    // comparisons and gives 0, and an infinite one gives 255.
    double weight = std::trunc(distance * double(density));
    return weight >= 255 ? 255 : weight > 0 ? int32_t(weight) : 0;
}

// Ground fog uses exactly the same weight as distance fog; only the callers' use of it differs.
int32_t groundFogAmount(double distance, int32_t density) {
    return fogWeight(distance, density);
}

// Clamping maps any coordinate, however far off, to an edge texel. The clamp range is valid only
// for an area with width and height above 0.
uint32_t texel(const pixels::ConstArea& area, int64_t x, int64_t y) {
    x = std::clamp<int64_t>(x, 0, area.width - 1);
    y = std::clamp<int64_t>(y, 0, area.height - 1);
    return area.pixels[size_t(y) * area.stride + size_t(x)];
}

bool usable(const pixels::ConstArea& area) {
    return area.pixels && area.width > 0 && area.height > 0;
}

// Returns null for a negative index, one at or past textureCount, or an empty texture. Wall
// callers then draw the fog colour, while floor and ceiling callers leave the pixel as it was.
const pixels::ConstArea* texture(const levelGrid::View& level, int32_t index) {
    if (index < 0 || size_t(index) >= level.textureCount || !usable(level.textures[index]))
        return nullptr;
    return &level.textures[index];
}

// Uses trunc, so a negative v gives a negative fraction, for example -1.25 gives -0.25.
double frac(double v) {
    return v - std::trunc(v);
}

// No bounds check is made, so every caller must keep x within 0 to width - 1 and y within 0 to
// height - 1.
uint32_t& pixel(const pixels::Area& target, int64_t x, int64_t y) {
    return target.pixels[size_t(y) * target.stride + size_t(x)];
}

// The cell that a ray crossed last before meeting a wall: beyond the struck face; or
// the wall's own cell where the ray met a triangle's diagonal, which it does from inside
// the cell or after coming in through one of the triangle's two open faces.
void cellBeforeWall(const RayHit& hit, const Vec2& pos, int64_t& cellX, int64_t& cellY) {
    cellX = hit.cellX;
    cellY = hit.cellY;
    bool east = hit.rayDir.x > 0, south = hit.rayDir.y > 0;
    bool acrossX = hit.isYSide == 0; // met on a face of constant x
    // Set when the ray's travel direction on the struck axis is the one that enters the triangle
    // through one of its two open faces; each case below lists those directions for its triangle.
    bool open = false;
    switch (hit.blockType) {
    case levelGrid::TRIANGLE_NORTH_WEST:
        open = acrossX ? hit.rayDir.x < 0 : hit.rayDir.y < 0;
        break;
    case levelGrid::TRIANGLE_NORTH_EAST:
        open = acrossX ? east : hit.rayDir.y < 0;
        break;
    case levelGrid::TRIANGLE_SOUTH_EAST:
        open = acrossX ? hit.rayDir.x < 0 : south;
        break;
    case levelGrid::TRIANGLE_SOUTH_WEST:
        open = acrossX ? east : south;
        break;
    default:
        break;
    }
    bool inside = int64_t(pos.x) == cellX && int64_t(pos.y) == cellY;
    bool triangle = hit.blockType >= levelGrid::TRIANGLE_NORTH_WEST &&
                    hit.blockType <= levelGrid::TRIANGLE_SOUTH_WEST;
    // A triangle met from inside its cell or through an open face has its floor in its own cell.
    // Any other wall steps back one cell across the struck face, for example a NORTH hit at (4, 6)
    // gives (4, 5).
    if (triangle && (open || inside)) return;
    if (hit.side == levelGrid::NORTH) --cellY;
    if (hit.side == levelGrid::SOUTH) ++cellY;
    if (hit.side == levelGrid::WEST) --cellX;
    if (hit.side == levelGrid::EAST) ++cellX;
}

// C++ division truncates toward zero, so the quotient drops by one when the remainder is nonzero
// and the signs differ. Example: -7 / 2 gives q = -3, remainder -1, result -4, while 7 / 2 stays
// 3. b must not be 0.
int32_t floorDivide(int32_t a, int32_t b) {
    int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

void renderSky(const Frame& frame) {
    const pixels::Area& target = frame.target;
    const pixels::ConstArea& sky = frame.level.sky;
    if (!usable(sky)) return;
    int32_t W = target.width, H = target.height;
    int64_t horizon = horizonRow(H, frame.camera.pitch);
    int32_t fov = frame.camera.fov;
    double angle = frame.camera.skyDegrees;
    double pixelsPerDegree = sky.width / 360.0;
    for (int32_t x = 0; x < W; ++x) {
        // Column angle in degrees. Example: W 48, fov 60, skyDegrees 0, x 0 gives -30, which the
        // wrap below turns into 330.
        double a = double(x) / double(W) * fov + angle - floorDivide(fov, 2);
        // Moderate negatives are wrapped by repeated adds. Below -1e6, and for NaN, which fails
        // the comparison, fmod keeps the loop bounded; a NaN or infinite result leaves sx at 0.
        if (a >= -1e6) {
            while (a < 0)
                a += 360;
        } else {
            a = std::fmod(a, 360.0);
            if (a < 0) a += 360;
        }
        int64_t sx = 0;
        if (std::isfinite(a)) {
            if (a >= 360.0) a = std::fmod(a, 360.0);
            sx = int64_t(a * pixelsPerDegree);
            // A product that rounds up to the sky width wraps to column 0.
            if (sx >= sky.width) sx -= sky.width;
        }
        for (int32_t y = 0; y < H; ++y) {
            // The sky row follows (H - horizon + y) / 2H of the sky height, so with H 30 and
            // horizon 15, row 0 reads a quarter of the way down. The saturating conversion and
            // texel's clamp absorb extreme horizons.
            int64_t sy =
                truncSaturated(double(H - horizon + y) / double(2 * int64_t(H)) * sky.height);
            pixel(target, x, y) = texel(sky, sx, sy);
        }
    }
}

void renderSprites(const Frame& frame) {
    const pixels::Area& target = frame.target;
    int32_t w = target.width, h = target.height;
    int64_t horizon = horizonRow(h, frame.camera.pitch);
    const levelGrid::Fog& fogs = frame.level.fog;
    Vec2 c = frame.camera.pos;
    // After rotating by 360 minus the heading, p.x serves as depth along the view and p.y as the
    // sideways offset. Anything not strictly in front, NaN included, is skipped.
    double a = std::atan2(frame.camera.dir.y, frame.camera.dir.x) * RAD2DEG;
    Mat2 R;
    rotationMatrix(R, (360 - a) * DEG2RAD);
    int32_t halfW = w / 2;
    for (size_t i = 0; i < frame.spriteCount; ++i) {
        const SpriteDraw& s = frame.sprites[i];
        if (!s.drawable) continue;
        // Fog uses the straight-line dist set by prepareSprites, not the depth p.x.
        int32_t g = groundFogAmount(s.dist, fogs.groundDensity);
        int32_t k = fogWeight(s.dist, fogs.density);
        Vec2 p;
        vec2Sub(s.position, c, p);
        applyMatrix(R, p, p);
        if (!(p.x > 0)) continue;
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        // The rules' integers, kept in doubles: every one of them is a truncated double,
        // and every sum of them that decides a pixel is exact or far off the target.
        double sx0 = std::trunc(p.y / p.x * w + halfW);
        // Pulls the centre a quarter of the way back toward the middle column. Example: w 64, p.y
        // / p.x 0.25 gives sx0 = 48 and sx = 48 - 4 = 44.
        double sx = std::trunc(sx0 - (sx0 - halfW) * 0.25);
        // Example: h 40, ratio 1.6, depth 2 gives trunc(12.5) = 12 rows, half the sprite's height
        // before scale.
        double size = std::trunc(h / frame.camera.ratio / p.x);
        if (!(size > 0) || !std::isfinite(size) || !std::isfinite(sx)) continue;
        if (!(s.scale > 0) || !std::isfinite(s.scale) || !std::isfinite(s.zOffset)) continue;
        // Texels per screen column, so that 2 * size * scale columns span exactly one frame.
        double stepX = s.frameWidth / (size * 2) / s.scale;
        double stepY = s.frameHeight / (2 * size) / s.scale;
        double startX = std::trunc(sx - size * s.scale);
        double endX = std::min(std::trunc(sx + size * s.scale), double(w));
        double texX = 0;
        // Columns clipped off the left still advance texX, so the visible part reads the right
        // texels.
        if (startX < 0) {
            texX = -startX * stepX;
            startX = 0;
        }
        if (!(endX > startX)) continue;
        // A negative result from spriteFrame means no frame can be drawn.
        int64_t n = spriteFrame(s);
        if (n < 0) continue;
        // Origin of frame n in a sheet holding xFrames frames per row. Example: xFrames 4, n 6,
        // frame 32 by 48 gives (64, 48).
        int64_t cellX = n % s.xFrames * s.frameWidth, cellY = n / s.xFrames * s.frameHeight;
        for (int64_t x = int64_t(startX); x < int64_t(endX); ++x) {
            // The depth test uses the wall distance stored for this column by renderWalls, so
            // renderWalls must have run first. texX advances even for hidden columns.
            if (frame.hits[x].dist > p.x) {
                double endY =
                    std::min(std::trunc(horizon + size * s.scale + size * s.zOffset), double(h));
                double startY = std::trunc(size * s.zOffset + (horizon - size * s.scale));
                double texY = 0;
                if (startY < 0) {
                    texY = -startY * stepY;
                    startY = 0;
                }
                // An empty span collapses to nothing, so no row is drawn.
                if (!(endY > startY)) endY = startY = 0;
                for (int64_t y = int64_t(startY); y < int64_t(endY); ++y) {
                    uint32_t colour =
                        texel(s.sheet, truncSaturated(texX) + cellX, truncSaturated(texY) + cellY);
                    if (!s.shadeless) {
                        // Ground fog grows with the square of the way down the sprite. Example: g
                        // 100 at t 0.5 gives 25.
                        float t = float(y - startY) / float(endY - startY);
                        float t2 = float(double(t) * double(t));
                        uint32_t ga = int32_t(float(g) * t2) & 255;
                        colour = fog(fog(colour, fogs.groundColor, ga), fogs.color, k & 255);
                    }
                    uint32_t& d = pixel(target, x, y);
                    d = blend(colour, d, s.blendMode);
                    texY += stepY;
                }
            }
            texX += stepX;
        }
    }
}

void renderWalls(const Frame& frame) {
    const pixels::Area& target = frame.target;
    const levelGrid::View& level = frame.level;
    const levelGrid::Fog& fogs = level.fog;
    int32_t w = target.width, h = target.height;
    int64_t horizon = horizonRow(h, frame.camera.pitch);
    Vec2 pos = frame.camera.pos;
    Vec2 dir = frame.camera.dir;
    int32_t fov = frame.camera.fov;
    double ratio = frame.camera.ratio;
    Mat2 step, start;
    // Per-column turn and the first ray's offset. Example: fov 60 over 48 columns turns 1.25
    // degrees per column, starting 30 degrees to one side.
    rotationMatrix(step, double(fov) / double(w) * DEG2RAD);
    rotationMatrix(start, fov * -0.5 * DEG2RAD);
    Vec2 rayDir;
    applyMatrix(start, dir, rayDir);
    const pixels::ConstArea& lamp = frame.flashlight;
    for (int32_t x = 0; x < w; ++x) {
        RayHit hit{};
        hit.outOfMap = 0;
        castGridRay(level.cells, level.width, level.height, pos, rayDir, hit);
        hit.rayDir = rayDir;
        double d = hit.dist;
        // A near-zero distance counts as no wall, which avoids dividing by it below.
        if (d < 1e-8) hit.outOfMap = 1;
        int64_t top, bottom, lineH = 0;
        bool wall = !(d < 1e-8 || hit.outOfMap);
        if (!wall) {
            // With no wall, a one-row span at the horizon splits floor rows (from horizon + 1)
            // from ceiling rows (above horizon).
            top = horizon;
            bottom = horizon + 1;
        } else {
            // lineH is the wall's half height, rounded. Example: h 30, ratio 1.6, d 2 gives
            // trunc(9.875) = 9, drawn from horizon - 9 to horizon + 9, with the bottom held to h -
            // 1.
            lineH = truncSaturated(h / ratio / d + 0.5);
            top = std::max<int64_t>(horizon - lineH, 0);
            bottom = std::min<int64_t>(horizon + lineH, h - 1);
        }
        // u is the across-face coordinate, mirrored by ray direction so a face reads the same way
        // from either side.
        double u;
        if (hit.isYSide == 1) {
            u = frac(hit.hitPos.x);
            if (rayDir.y > 0) u = 1 - u;
        } else {
            u = frac(hit.hitPos.y);
            if (rayDir.x < 0) u = 1 - u;
        }
        int32_t g = groundFogAmount(d, fogs.groundDensity);
        int32_t k = fogWeight(d, fogs.density);
        if (wall) {
            const pixels::ConstArea* T = texture(level, hit.textureIndex);
            if (k >= 255 || !T) {
                for (int64_t y = top; y < bottom; ++y)
                    pixel(target, x, y) = fogs.color;
            } else {
                int64_t texX = truncSaturated(u * T->width);
                // s is texture rows per screen row. Starting the position at the rows clipped
                // above keeps the visible part aligned; for example, horizon 15, lineH 20 and top
                // 0 begin 5 * s rows in.
                double s = T->height / double(2 * lineH + 1);
                double position = double(top - (horizon - lineH)) * s;
                for (int64_t y = top; y < bottom; ++y) {
                    uint32_t colour = texel(*T, texX, truncSaturated(position));
                    if (fogs.groundDensity > 0) {
                        float t = (float(y) - float(top)) / float(2 * lineH);
                        float t2 = float(double(t) * double(t));
                        uint32_t amount = int32_t(float(g) * t2);
                        colour = fog(colour, fogs.groundColor, amount & 255);
                    }
                    colour = fog(colour, fogs.color, k & 255);
                    pixel(target, x, y) = colour;
                    position += s;
                }
            }
        }
        // Each column's hit is stored for the sprite depth test and for the caller.
        frame.hits[x] = hit;
        if (usable(lamp)) {
            double p = 0;
            // Brightness is 512 / d squared, capped at 255; a NaN or infinite quotient also gives
            // 255. Example: d 2 gives 128.
            double q = 512 / (d * d);
            uint32_t b = !(q < 255) ? 255 : uint32_t(q);
            int64_t column = truncSaturated(double(x) / double(w) * lamp.width);
            // Lamp rows advance 3 / d per screen row, and the loop stops once past the lamp's
            // height. The row check matters when the no-wall span sits at a horizon off the
            // target.
            for (int64_t y = top; y < bottom; ++y) {
                if (y < 0 || y >= h) continue;
                uint32_t& target_ = pixel(target, x, y);
                target_ = light(target_, texel(lamp, column, truncSaturated(p)), b);
                p += 3.0 / d;
                if (p >= lamp.height) break;
            }
        }
        double hr = h / ratio;
        for (int64_t y = std::max<int64_t>(bottom, 0); y < h; ++y) {
            // Example: h 30, ratio 1.6, horizon 15 and row 20 give 18.75 / 5 = 3.75 cells away.
            double rowDist = hr / double(y - horizon);
            double fx, fy;
            int64_t cellX, cellY;
            if (wall && lineH != 0 && y == bottom && rowDist > d) {
                // The row under a wall never reaches beyond it: it shows the floor at
                // the wall's distance, in the cell on the eye's side of the wall.
                rowDist = d;
                fx = rowDist * rayDir.x + pos.x;
                fy = pos.y + rayDir.y * rowDist;
                cellBeforeWall(hit, pos, cellX, cellY);
            } else {
                fx = rowDist * rayDir.x + pos.x;
                fy = pos.y + rayDir.y * rowDist;
                // Points off the map, or NaN ones, are skipped and keep the sky beneath.
                if (!(fx >= 0 && fy >= 0 && fx < level.width && fy < level.height)) continue;
                cellX = int64_t(fx);
                cellY = int64_t(fy);
            }
            // cellBeforeWall can step off the map at the border, so its result is checked again
            // here.
            if (cellX < 0 || cellY < 0 || cellX >= level.width || cellY >= level.height) continue;
            size_t cell = size_t(cellY) * size_t(level.width) + size_t(cellX);
            uint8_t index = level.cells[cell * levelGrid::CELL_BYTES + levelGrid::FLOOR];
            if (index == levelGrid::TEXTURE_NONE) continue;
            int32_t ground = groundFogAmount(rowDist, fogs.groundDensity);
            int32_t kf = fogWeight(rowDist, fogs.density);
            if (kf >= 255) {
                pixel(target, x, y) = fogs.color;
                continue;
            }
            const pixels::ConstArea* T = texture(level, index);
            if (!T) continue;
            uint32_t colour = texel(*T, truncSaturated((fx - double(cellX)) * T->width),
                                    truncSaturated((fy - double(cellY)) * T->height));
            colour = fog(fog(colour, fogs.groundColor, ground), fogs.color, kf & 255);
            pixel(target, x, y) = colour;
        }
        // Ceiling rows mirror the floor's distance with horizon - y, stopping at the wall top or
        // at h.
        for (int64_t y = 0; y < std::min<int64_t>(top, h); ++y) {
            double rowDist = hr / double(horizon - y);
            double fx = rowDist * rayDir.x + pos.x;
            double fy = pos.y + rayDir.y * rowDist;
            if (!(fx >= 0 && fy >= 0 && fx < level.width && fy < level.height)) continue;
            size_t cell = size_t(int64_t(fy)) * size_t(level.width) + size_t(int64_t(fx));
            uint8_t index = level.cells[cell * levelGrid::CELL_BYTES + levelGrid::CEILING];
            if (index == levelGrid::TEXTURE_NONE) continue;
            int32_t kc = fogWeight(rowDist, fogs.density);
            if (kc >= 255) {
                pixel(target, x, y) = fogs.color;
                continue;
            }
            const pixels::ConstArea* T = texture(level, index);
            if (!T) continue;
            uint32_t colour = texel(*T, truncSaturated(frac(fx) * T->width),
                                    truncSaturated(frac(fy) * T->height));
            pixel(target, x, y) = fog(colour, fogs.color, kc & 255);
        }
        // The ray turns only after the column is finished, so every column uses its own ray for
        // the wall, floor and ceiling.
        applyMatrix(step, rayDir, rayDir);
    }
    // Sprites come after every column has stored its hit.
    reference::renderSprites(frame);
}

void renderFrame(const Frame& frame) {
    // Each pass overwrites the one before it: background, then sky, then walls, floor and ceiling,
    // then sprites.
    for (int32_t y = 0; y < frame.target.height; ++y)
        for (int32_t x = 0; x < frame.target.width; ++x)
            pixel(frame.target, x, y) = BACKGROUND;
    reference::renderSky(frame);
    reference::renderWalls(frame);
}

void prepareSprites(const Vec2& c, SpriteDraw* sprites, size_t count, double timeStep) {
    for (size_t i = 0; i < count; ++i) {
        Vec2 v;
        vec2Sub(c, sprites[i].position, v);
        sprites[i].dist = vec2Length(v);
        // angleToCam is 1 minus the angle between the facing and the sprite-to-camera direction,
        // over 2 pi, plus the offsets. Example: equal angles give 1 - 0.5 + 0.5 = 1.0.
        sprites[i].angleToCam =
            1.0 -
            (std::atan2(v.y, v.x) - std::atan2(sprites[i].facing.y, sprites[i].facing.x) +
             3.141592653589793) /
                6.283185307179586 +
            0.5;
    }
    // Farthest first, so nearer sprites blend over farther ones; the stable sort keeps the given
    // order on equal distances.
    std::stable_sort(sprites, sprites + count,
                     [](const SpriteDraw& a, const SpriteDraw& b) { return a.dist > b.dist; });
    for (size_t i = 0; i < count; ++i) {
        SpriteDraw& s = sprites[i];
        // Skipping frameCount <= 0 also keeps the divisions below away from zero.
        if (!s.drawable || s.frameCount <= 0) continue;
        s.progress += s.speed * timeStep;
        // At either end an oscillating sprite reverses and steps back one frame. Example:
        // frameCount 4 with progress 1.05 gives 0.80.
        if (s.oscillate) {
            if (s.progress >= 1.0) {
                s.speed = -s.speed;
                s.progress -= 1.0 / s.frameCount;
            } else if (s.progress < 0.0) {
                s.speed = -s.speed;
                s.progress += 1.0 / s.frameCount;
            }
        } else if (s.progress >= 1.0) {
            s.progress = 0.0;
        }
    }
}

} // namespace reference
