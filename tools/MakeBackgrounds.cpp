// Renders the nine background photos, "bg-<name>.jpg", into the given folder. Run by the build. Every
// picture is computed per pixel from fixed seeds (deterministic), rows split across threads.
//
//   brisma_make_backgrounds <out-folder> [size]

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

// ---- Small vector maths -----------------------------------------------------------------------------------

struct V3 {
    double r = 0, g = 0, b = 0;
    V3 operator+(const V3& o) const { return {r + o.r, g + o.g, b + o.b}; }
    V3 operator-(const V3& o) const { return {r - o.r, g - o.g, b - o.b}; }
    V3 operator*(double k) const { return {r * k, g * k, b * k}; }
    V3 operator*(const V3& o) const { return {r * o.r, g * o.g, b * o.b}; }
    V3& operator+=(const V3& o) { return *this = *this + o; }
};
V3 rgb(int hex) {
    return {((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0};
}
V3 mix(const V3& a, const V3& b, double t) {
    return a + (b - a) * t;
}
double clamp01(double x) {
    return std::clamp(x, 0.0, 1.0);
}
double smoothstep(double e0, double e1, double x) {
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
constexpr double kPi = 3.14159265358979323846;

// ---- Noise ------------------------------------------------------------------------------------------------

std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h = std::uint32_t(x) * 0x8da6b343u ^ std::uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}
double hash01(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    return (hash(x, y, seed) & 0xFFFFFF) / 16777216.0;
}

// Gradient noise in [-1, 1] with a quintic fade; gradients from a fixed table of 256 directions.
struct Gradients {
    std::array<double, 512> v{};
    Gradients() {
        for (int i = 0; i < 256; ++i) {
            v[2 * i] = std::cos(i * 2 * kPi / 256);
            v[2 * i + 1] = std::sin(i * 2 * kPi / 256);
        }
    }
};
const Gradients kGradients;

double noise(double x, double y, std::uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const double dx = x - fx, dy = y - fy;
    auto grad = [&](int gx, int gy, double px, double py) {
        const std::uint32_t i = (hash(gx, gy, seed) >> 8) & 255;
        return kGradients.v[2 * i] * px + kGradients.v[2 * i + 1] * py;
    };
    auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    const double u = fade(dx), v = fade(dy);
    const double n00 = grad(ix, iy, dx, dy), n10 = grad(ix + 1, iy, dx - 1, dy);
    const double n01 = grad(ix, iy + 1, dx, dy - 1), n11 = grad(ix + 1, iy + 1, dx - 1, dy - 1);
    const double a = n00 + (n10 - n00) * u, b = n01 + (n11 - n01) * u;
    return 1.41 * (a + (b - a) * v);
}

double fbm(double x, double y, int octaves, std::uint32_t seed, double gain = 0.5) {
    double sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * noise(x, y, seed + i * 101);
        norm += amp;
        // Turn each octave a little so the lattice never lines up.
        const double nx = 1.6 * x + 1.2 * y, ny = -1.2 * x + 1.6 * y;
        x = nx + 17.3;
        y = ny - 9.1;
        amp *= gain;
    }
    return sum / norm;
}

// Sharp crests, like mountain ridges: 0 in valleys, 1 on ridges.
double ridged(double x, double y, int octaves, std::uint32_t seed) {
    double sum = 0, amp = 0.5, weight = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        double n = 1 - std::abs(noise(x, y, seed + i * 131));
        n *= n * weight;
        weight = clamp01(n * 1.6);
        sum += n * amp;
        norm += amp;
        const double nx = 1.7 * x + 1.1 * y, ny = -1.1 * x + 1.7 * y;
        x = nx + 5.7;
        y = ny + 3.3;
        amp *= 0.5;
    }
    return sum / norm;
}

// ---- Rendering frame
// ----------------------------------------------------------------------------------------

using Image = std::vector<V3>;

struct Canvas {
    int size;
    Image px;
    explicit Canvas(int s) : size(s), px(size_t(s) * s) {}
    V3& at(int x, int y) { return px[size_t(y) * size + x]; }
    // Evaluates f(u, v) per pixel (u, v in [0, 1], v downwards) across the thread pool.
    void shade(const std::function<V3(double, double)>& f) {
        std::vector<int> rows(size);
        for (int y = 0; y < size; ++y)
            rows[y] = y;
        QtConcurrent::blockingMap(rows, [&](int y) {
            for (int x = 0; x < size; ++x)
                at(x, y) = f((x + 0.5) / size, (y + 0.5) / size);
        });
    }
    // A scalar field over the picture, evaluated once so that shading can take its slopes from neighbours.
    std::vector<double> field(const std::function<double(double, double)>& f) const {
        std::vector<double> out(size_t(size) * size);
        std::vector<int> rows(size);
        for (int y = 0; y < size; ++y)
            rows[y] = y;
        QtConcurrent::blockingMap(rows, [&](int y) {
            for (int x = 0; x < size; ++x)
                out[size_t(y) * size + x] = f((x + 0.5) / size, (y + 0.5) / size);
        });
        return out;
    }
    // A function of the column alone (a skyline), once per column.
    std::vector<double> columns(const std::function<double(double)>& f) const {
        std::vector<double> out(size);
        for (int x = 0; x < size; ++x)
            out[x] = f((x + 0.5) / size);
        return out;
    }
    // Adds a soft out-of-focus disc of light (a bokeh ball, a little brighter at its rim).
    void disc(double cx, double cy, double radius, const V3& colour, double strength, double softness) {
        const int s = size;
        const int x0 = std::max(0, int((cx - radius * 1.3) * s)),
                  x1 = std::min(s - 1, int((cx + radius * 1.3) * s));
        const int y0 = std::max(0, int((cy - radius * 1.3) * s)),
                  y1 = std::min(s - 1, int((cy + radius * 1.3) * s));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double d = std::hypot((x + 0.5) / s - cx, (y + 0.5) / s - cy) / radius;
                const double disc =
                    smoothstep(1.0, 1.0 - softness, d) * (0.75 + 0.25 * smoothstep(0.6, 1.0, d));
                at(x, y) += colour * (strength * disc);
            }
    }
    int column(double u) const { return std::clamp(int(u * size), 0, size - 1); }
};

// Slope of a field at a pixel, per unit of picture width, from neighbours `r` pixels away.
void slope(const std::vector<double>& h, int size, int x, int y, int r, double& dx, double& dy) {
    const int x0 = std::max(0, x - r), x1 = std::min(size - 1, x + r);
    const int y0 = std::max(0, y - r), y1 = std::min(size - 1, y + r);
    dx = (h[size_t(y) * size + x1] - h[size_t(y) * size + x0]) / (double(x1 - x0) / size);
    dy = (h[size_t(y1) * size + x] - h[size_t(y0) * size + x]) / (double(y1 - y0) / size);
}

// The finish every photo gets: a soft shoulder for highlights, a gentle vignette and film grain, which
// also keeps smooth gradients from banding after JPEG compression. `film` adds what a camera adds to a
// landscape: the lens's light falloff and a trace of colour fringing toward the corners, grain that is
// clumped, strongest in the mid-tones and a little different per colour, and uneven colour over the frame.
QImage develop(Canvas& c, double vignette, double grain, std::uint32_t seed, double film = 0) {
    QImage out(c.size, c.size, QImage::Format_RGB32);
    std::vector<int> rows(c.size);
    for (int y = 0; y < c.size; ++y)
        rows[y] = y;
    QtConcurrent::blockingMap(rows, [&](int y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < c.size; ++x) {
            const double u = (x + 0.5) / c.size - 0.5, v = (y + 0.5) / c.size - 0.5;
            const double r2 = u * u + v * v;
            double vig = 1 - vignette * smoothstep(0.2, 0.75, std::sqrt(r2));
            const double g = (hash01(x, y, seed) + hash01(x + 7919, y, seed) - 1) * grain;
            V3 p = c.at(x, y);
            V3 gr{g, g, g};
            if (film > 0) {
                // Red and blue land a fraction of a pixel apart toward the corners.
                const double shift = 0.9 * film * r2 * 2;
                auto sample = [&](double k, int channel) {
                    const double sx = std::clamp((u * k + 0.5) * c.size - 0.5, 0.0, c.size - 1.001);
                    const double sy = std::clamp((v * k + 0.5) * c.size - 0.5, 0.0, c.size - 1.001);
                    const int ix = int(sx), iy = int(sy);
                    const double fx = sx - ix, fy = sy - iy;
                    auto val = [&](int xx, int yy) {
                        const V3& q = c.at(std::min(xx, c.size - 1), std::min(yy, c.size - 1));
                        return channel == 0 ? q.r : q.b;
                    };
                    return (val(ix, iy) * (1 - fx) + val(ix + 1, iy) * fx) * (1 - fy) +
                           (val(ix, iy + 1) * (1 - fx) + val(ix + 1, iy + 1) * fx) * fy;
                };
                p.r = sample(1 + shift / c.size, 0);
                p.b = sample(1 - shift / c.size, 2);
                // The lens: light falls off toward the corners, smoothly.
                vig *= std::pow(1 / (1 + 0.3 * r2), 2 * film);
                // Colour drifts a little across the frame.
                const double du = u * 2.5, dv = v * 2.5;
                p = p * V3{1 + 0.025 * film * fbm(du, dv, 3, seed + 1),
                           1 + 0.015 * film * fbm(du, dv, 3, seed + 2),
                           1 + 0.03 * film * fbm(du, dv, 3, seed + 3)};
                // Clumped grain, strongest in the mid-tones, partly apart per channel.
                const double lum = 0.3 * p.r + 0.59 * p.g + 0.11 * p.b;
                const double clump =
                    (hash01(x / 2, y / 2, seed + 5) - 0.5) * 0.9 + (hash01(x, y, seed + 6) - 0.5);
                const double weight = film * grain * 2.2 * (0.35 + 2.6 * lum * (1 - lum));
                gr = V3{g + weight * (clump + 0.5 * (hash01(x, y, seed + 7) - 0.5)), g + weight * clump,
                        g + weight * (clump + 0.6 * (hash01(x, y, seed + 8) - 0.5))};
            }
            p = p * vig;
            auto ch = [&](double s, double gs) {
                s += gs;
                if (s > 0.85) s = 0.85 + 0.15 * std::tanh((s - 0.85) / 0.15);
                return int(std::lround(clamp01(s) * 255));
            };
            line[x] = qRgb(ch(p.r, gr.r), ch(p.g, gr.g), ch(p.b, gr.b));
        }
    });
    return out;
}

// ---- The photos
// ---------------------------------------------------------------------------------------------

// Layered waves of colour, each lifted by a lit lip and shadowed by the one in front of it.
void monterey(Canvas& c) {
    const std::array<V3, 8> colours = {rgb(0x1B1446), rgb(0x2E1E6B), rgb(0x4A2A8F), rgb(0x7B3AA8),
                                       rgb(0xB2479E), rgb(0xE0668D), rgb(0xF4937A), rgb(0xFBC48A)};
    std::array<std::vector<double>, 8> edges;
    for (int k = 0; k < 8; ++k)
        edges[k] = c.columns([k](double u) {
            const double base = 0.08 + k * 0.125;
            return base + 0.07 * std::sin(u * (2.3 + 0.35 * k) + k * 1.7) +
                   0.035 * std::sin(u * 5.1 - k * 0.9) + 0.02 * fbm(u * 2.2 + k * 3.1, k * 1.3, 3, 11);
        });
    auto boundary = [&](int k, double u) { return edges[k][c.column(u)]; };
    c.shade([&](double u, double v) {
        int layer = 0;
        double top = -1, bottom = 2;
        for (int k = 0; k < 8; ++k) {
            const double b = boundary(k, u);
            if (v >= b) {
                layer = k + 1;
                top = b;
            } else {
                bottom = b;
                break;
            }
        }
        const V3 base = colours[std::min(layer, 7)];
        const V3 deeper = layer > 0 ? colours[layer - 1] : colours[0] * 0.6;
        if (layer == 0)
            return mix(colours[0] * 0.55, colours[0], clamp01(v / std::max(boundary(0, u), 0.01)));
        const double below = v - top, span = std::max(bottom - top, 0.02);
        // Shadow cast by the wave in front, fading down the band; a lit lip just above the next edge.
        double light = 0.78 + 0.32 * smoothstep(0.0, 1.0, below / span);
        light -= 0.35 * std::exp(-below / 0.018);
        light += 0.25 * std::exp(-std::max(bottom - v, 0.0) / 0.01) * (bottom < 1.5);
        light += 0.08 * fbm(u * 3, v * 3, 3, 5);
        V3 col = mix(deeper, base, 0.55 + 0.45 * smoothstep(0, 1, below / span)) * light;
        // A wash of warm light from the upper right.
        const double glow = std::exp(-((u - 0.85) * (u - 0.85) + (v - 0.1) * (v - 0.1)) / 0.15);
        col += rgb(0xFF9A7A) * (0.12 * glow);
        // Antialias the edge above.
        const double edge = smoothstep(0, 1.2 / c.size, below);
        const V3 above = colours[layer - 1] * 0.9;
        return mix(above, col, edge);
    });
}

// Large translucent petals fanned out from below the frame, with glowing rims.
void ventura(Canvas& c) {
    struct Petal {
        double angle, length, width;
        V3 inner, outer;
    };
    const std::array<Petal, 7> petals = {
        Petal{-62, 1.05, 0.42, rgb(0x12306E), rgb(0x2F6FD6)},
        Petal{-38, 1.15, 0.44, rgb(0x1B4FA8), rgb(0x5FA8F0)},
        Petal{-14, 1.2, 0.46, rgb(0xB8431E), rgb(0xF08A3C)},
        Petal{12, 1.22, 0.46, rgb(0xD9622B), rgb(0xFFB25C)},
        Petal{36, 1.15, 0.44, rgb(0xC24A2A), rgb(0xF7935A)},
        Petal{60, 1.05, 0.42, rgb(0x1D3F8A), rgb(0x4C86E0)},
        Petal{-2, 0.85, 0.34, rgb(0xE88A3A), rgb(0xFFD27A)},
    };
    const double ox = 0.5, oy = 1.12;
    // Signed distance to a lens (the intersection of two discs) along the petal's axis.
    auto petalDistance = [&](const Petal& p, double u, double v, double& along) {
        const double a = p.angle * kPi / 180;
        const double dx = u - ox, dy = v - oy;
        const double ax = std::sin(a), ay = -std::cos(a);
        along = dx * ax + dy * ay;
        const double across = dx * ay * -1 + dy * ax;
        const double half = p.length / 2, w = p.width / 2;
        const double r = (half * half + w * w) / (2 * w);
        const double cx = along - half;
        const double d1 = std::hypot(cx, across - (w - r)) - r;
        const double d2 = std::hypot(cx, across + (w - r)) - r;
        return std::max(d1, d2);
    };
    c.shade([&](double u, double v) {
        V3 col = mix(rgb(0x060B1E), rgb(0x0E1B44), clamp01(1.1 - v));
        col += rgb(0x2A3F8F) * (0.25 * std::exp(-((u - 0.5) * (u - 0.5) + (v - 0.55) * (v - 0.55)) / 0.12));
        for (size_t i = 0; i < petals.size(); ++i) {
            const Petal& p = petals[i];
            double along = 0;
            const double d = petalDistance(p, u, v, along);
            // The shadow this petal drops on what lies behind it.
            col = col * (1 - 0.45 * std::exp(-std::max(d, 0.0) / 0.03) * (d > 0));
            if (d >= 1.0 / c.size) continue;
            const double t = clamp01(along / p.length);
            const double inside = -d;
            V3 body = mix(p.inner, p.outer, smoothstep(0.0, 1.0, t));
            body = body * (0.75 + 0.35 * smoothstep(0.0, 0.12, inside));
            body += p.outer * (0.6 * std::exp(-inside / 0.006)); // glowing rim
            body += rgb(0xFFFFFF) * (0.1 * std::exp(-inside / 0.002));
            // Translucent: a little of what is behind shows through.
            const double alpha = smoothstep(-1.0 / c.size, 1.0 / c.size, -d) * 0.9;
            col = mix(col, body, alpha);
        }
        return col;
    });
}

// A close view of draped silk: a height field of long folds, lit with a soft key and a narrow sheen.
void silk(Canvas& c) {
    const std::vector<double> h = c.field([](double u, double v) {
        const double wu = u + 0.14 * fbm(u * 0.9, v * 0.9, 3, 21),
                     wv = v + 0.14 * fbm(u * 0.9 + 5, v * 0.9, 3, 22);
        // Folds run mostly along one direction and taper, like cloth hanging from one corner.
        const double along = wu * 0.42 + wv * 0.91, across = wu * 0.91 - wv * 0.42;
        double height = 0.0;
        height += 0.50 * std::sin(across * 9.0 + 2.0 * std::sin(along * 2.2));
        height += 0.28 * std::sin(across * 15.0 + 1.2 + 1.2 * fbm(along * 1.2, across * 0.5, 2, 23));
        height += 0.08 * std::sin(across * 29.0 + along * 3.0);
        height *= 0.65 + 0.35 * std::sin(along * 2.7 + 0.5);
        return height * 0.3;
    });
    const double lx = -0.52, ly = -0.62, lz = 0.59;
    double hx = lx, hy = ly, hz = lz + 1;
    const double hn = std::sqrt(hx * hx + hy * hy + hz * hz);
    hx /= hn, hy /= hn, hz /= hn;
    const int size = c.size;
    const int r = std::max(1, size / 900);
    std::vector<int> rows(size);
    for (int y = 0; y < size; ++y)
        rows[y] = y;
    QtConcurrent::blockingMap(rows, [&](int y) {
        for (int x = 0; x < size; ++x) {
            double dx, dy;
            slope(h, size, x, y, r, dx, dy);
            double nx = -dx, ny = -dy, nz = 1;
            const double n = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= n, ny /= n, nz /= n;
            const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
            const double nh = std::max(0.0, nx * hx + ny * hy + nz * hz);
            const double sheen = 0.42 * std::pow(nh, 80) + 0.16 * std::pow(nh, 12);
            // Cavities between folds get less light from the room.
            const double cavity = clamp01(0.5 + h[size_t(y) * size + x] * 2.5);
            const V3 dark = rgb(0x2A0E16), mid = rgb(0x9E4656), light = rgb(0xE9B0AA);
            const double d = std::pow(diffuse, 1.1) * (0.8 + 0.25 * cavity);
            V3 col = d < 0.55 ? mix(dark, mid, d / 0.55) : mix(mid, light, (d - 0.55) / 0.45);
            col += rgb(0xFFE2DA) * sheen;
            c.at(x, y) = col;
        }
    });
}

// A bright light just out of frame: glow, a horizontal streak, star rays and ghosts along the optical axis.
void flare(Canvas& c) {
    const double sx = 0.76, sy = 0.24;
    struct Ghost {
        double t, radius;
        V3 colour;
        double strength;
    };
    const std::array<Ghost, 6> ghosts = {
        Ghost{0.45, 0.05, rgb(0x7FD4FF), 0.16}, Ghost{0.7, 0.12, rgb(0x8A7CFF), 0.07},
        Ghost{1.0, 0.03, rgb(0xFFD27F), 0.22},  Ghost{1.35, 0.09, rgb(0x59FFC8), 0.08},
        Ghost{1.6, 0.2, rgb(0x5A7BFF), 0.05},   Ghost{-0.25, 0.07, rgb(0xFF9F6A), 0.1},
    };
    c.shade([&](double u, double v) {
        V3 col = mix(rgb(0x0B1F4A), rgb(0x02040C), smoothstep(0.0, 1.1, std::hypot(u - sx, v - sy)));
        col += rgb(0x2A3F7A) * (0.45 * std::exp(-std::pow(v - 0.95, 2) / 0.04)); // city glow low in the frame
        const double dx = u - sx, dy = v - sy, r = std::hypot(dx, dy);
        col += rgb(0xFFF4E0) * (1.4 * std::exp(-r * r / 0.0006)); // core
        col += rgb(0xFFB870) * (0.55 * std::exp(-r / 0.06));      // glow
        col += rgb(0xFF8A50) * (0.18 * std::exp(-r / 0.25));      // veil
        col +=
            rgb(0x9FC8FF) * (0.7 * std::exp(-dy * dy / 0.00002) * std::exp(-std::abs(dx) / 0.35)); // streak
        const double ang = std::atan2(dy, dx);
        const double rays =
            std::pow(std::abs(std::cos(ang * 3)), 40) + 0.6 * std::pow(std::abs(std::cos(ang * 3 + 0.5)), 60);
        col += rgb(0xFFE6C8) * (0.25 * rays * std::exp(-r / 0.12));
        // Ghosts: hexagonal apertures mirrored through the centre of the frame.
        for (const Ghost& g : ghosts) {
            const double gx = sx + (0.5 - sx) * 2 * g.t, gy = sy + (0.5 - sy) * 2 * g.t;
            double px = std::abs(u - gx), py = std::abs(v - gy);
            const double hex = std::max(px * 0.866 + py * 0.5, py) / g.radius;
            const double disc = smoothstep(1.0, 0.92, hex);
            const double ring = std::exp(-std::pow((hex - 0.96) / 0.04, 2));
            col += g.colour * (g.strength * (0.6 * disc + 0.9 * ring));
        }
        // Out-of-focus dust.
        const double n = fbm(u * 40, v * 40, 2, 31);
        col += rgb(0x6F9BFF) * (0.04 * smoothstep(0.55, 0.9, n) * std::exp(-r / 0.5));
        return col;
    });
    // The city below, far out of focus: warm street lights and cooler windows.
    for (int i = 0; i < 260; ++i) {
        const double cy = 0.62 + 0.38 * std::pow(hash01(i, 1, 121), 0.6);
        const double cx = hash01(i, 2, 121);
        const double near = (cy - 0.62) / 0.38;
        const double radius = 0.008 + 0.03 * near * (0.4 + 0.6 * hash01(i, 3, 121));
        const V3 colour = hash01(i, 4, 121) < 0.7 ? mix(rgb(0xFF9A3C), rgb(0xFFC878), hash01(i, 5, 121))
                                                  : mix(rgb(0x7FB8FF), rgb(0xCDE6FF), hash01(i, 5, 121));
        c.disc(cx, cy, radius, colour, 0.07 + 0.2 * hash01(i, 6, 121), 0.25);
    }
}
// ---- Landscapes ---------------------------------------------------------------------------------------
//
// The two landscapes are traced like photographs: a ray per pixel from a camera over a height field, lit
// by a sun (with soft shadows) and the sky, seen through air that scatters more light the farther it goes.
// Detail is taken finer near the camera and coarser far off, the way a lens resolves it.

struct P3 {
    double x = 0, y = 0, z = 0;
    P3 operator+(const P3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    P3 operator-(const P3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    P3 operator*(double k) const { return {x * k, y * k, z * k}; }
    double dot(const P3& o) const { return x * o.x + y * o.y + z * o.z; }
    P3 unit() const {
        const double l = std::sqrt(dot(*this));
        return l > 0 ? *this * (1 / l) : *this;
    }
};

// The ground's coarse shape sampled once on a grid, for the many steps of marching and shadows.
struct Grid {
    double x0 = 0, z0 = 0, step = 1;
    int nx = 0, nz = 0;
    std::vector<float> h;
    template <class F> double at(double x, double z, const F& fallback) const {
        const double fx = (x - x0) / step, fz = (z - z0) / step;
        if (!(fx >= 0 && fz >= 0 && fx < nx - 1 && fz < nz - 1)) return fallback(x, z);
        const int ix = int(fx), iz = int(fz);
        const double u = fx - ix, v = fz - iz;
        const float* r = &h[size_t(iz) * nx + ix];
        return (r[0] * (1 - u) + r[1] * u) * (1 - v) + (r[nx] * (1 - u) + r[nx + 1] * u) * v;
    }
};

struct Scene {
    Grid grid;
    P3 eye;
    double pitch; // degrees, the camera turned down
    double fov;   // half the picture's width, as a slope
    double far;   // where the ground is no longer traced
    P3 sun;       // toward the sun
    // Ground height at (x, z) with `detail` octaves.
    std::function<double(double, double, int)> height;
    // Colour of the ground (albedo) at a point with its normal.
    std::function<V3(const P3&, const P3&, double)> albedo;
    std::function<V3(const P3&)> sky;         // colour of the sky in a direction
    std::function<V3(const P3&)> sunLight;    // colour and strength of direct sunlight
    std::function<V3(const P3&)> ambient;     // light from the sky on a surface facing this way
    std::function<V3(const P3&, double)> air; // colour of the air looking this way
    double top;                               // no ground above this height
    double mist = 0, mistHeight = 1;          // haze lying low in the valleys: its strength and its depth
    double haze;                              // extinction per unit of distance
    double shadowSoftness;
};

double coarse(const Scene& s, double x, double z) {
    return s.grid.at(x, z, [&](double gx, double gz) { return s.height(gx, gz, 5); });
}

int detailAt(double t, int most, double scale) {
    return std::clamp(int(most - std::log2(std::max(t / scale, 1.0))), 3, most);
}

V3 trace(const Scene& s, const P3& d) {
    // March to the ground: steps proportional to the height above it.
    double t = 0.01, previous = 0;
    bool hit = false;
    double hPrev = s.eye.y - coarse(s, s.eye.x, s.eye.z);
    for (int i = 0; i < 400 && t < s.far; ++i) {
        const P3 p = s.eye + d * t;
        // Looking up and above every summit: nothing more to meet.
        if (d.y > 0 && p.y > s.top) break;
        const double above = p.y - coarse(s, p.x, p.z);
        if (above < 0) {
            // Between the last two samples: refine by the secant.
            double a = previous, b = t, ha = hPrev, hb = above;
            for (int k = 0; k < 5; ++k) {
                const double m = std::clamp(a + (b - a) * ha / std::max(ha - hb, 1e-9), a + 0.05 * (b - a),
                                            b - 0.05 * (b - a));
                const P3 q = s.eye + d * m;
                const double hm = q.y - coarse(s, q.x, q.z);
                if (hm < 0)
                    b = m, hb = hm;
                else
                    a = m, ha = hm;
            }
            t = (a + b) / 2;
            hit = true;
            break;
        }
        previous = t;
        hPrev = above;
        t += std::max(0.45 * above, 0.0025 * t);
    }
    if (!hit) return s.sky(d);
    const P3 p = s.eye + d * t;
    const int detail = detailAt(t, 11, s.far / 400);
    const double e = std::max(0.0014 * t, 0.0005 * s.far / 100);
    const double hx = s.height(p.x + e, p.z, detail) - s.height(p.x - e, p.z, detail);
    const double hz = s.height(p.x, p.z + e, detail) - s.height(p.x, p.z - e, detail);
    const P3 n = P3{-hx, 2 * e, -hz}.unit();
    // Soft shadow toward the sun.
    // It starts above both the detailed ground and the coarser one it is tested against.
    double light = 1;
    const double ground = std::max(s.height(p.x, p.z, detail), coarse(s, p.x, p.z));
    const P3 o = P3{p.x, ground, p.z} + n * (0.004 * t + 0.001 * s.far / 60);
    double u = 0.004 * s.far / 60 + 0.01 * t;
    for (int i = 0; i < 32 && u < s.far * 0.4; ++i) {
        const P3 q = o + s.sun * u;
        if (q.y > s.top) break;
        const double above = q.y - coarse(s, q.x, q.z);
        light = std::min(light, s.shadowSoftness * above / u);
        if (light < 0) break;
        u += std::max(0.6 * above, 0.04 * u + 0.001 * s.far / 60);
    }
    light = smoothstep(0, 1, clamp01(light));
    const double facing = std::max(n.dot(s.sun), 0.0);
    const V3 a = s.albedo(p, n, t);
    V3 col = a * (s.sunLight(n) * (facing * light) + s.ambient(n));
    // Air between the camera and the ground.
    const double fog = 1 - std::exp(-t * s.haze);
    col = mix(col, s.air(d, t), fog);
    if (s.mist > 0) {
        const double low = s.mist * std::exp(-std::max(p.y, 0.0) / s.mistHeight) * (1 - std::exp(-t * 0.25));
        col = mix(col, s.air(d, t), clamp01(low));
    }
    return col;
}

// Traced at half the size (a ray per four pixels) and enlarged with a cubic filter: the grain added when
// the picture is developed gives back the finest texture.
void render(Canvas& c, Scene& s) {
    // The grid covers what the camera sees (and the shadows reach into), finer for nearer scenes.
    {
        Grid& g = s.grid;
        const double halfWidth = s.fov * 1.15 * s.far;
        g.step = s.far / 2400;
        g.x0 = s.eye.x - halfWidth;
        g.z0 = s.eye.z - 0.02 * s.far;
        g.nx = int(2 * halfWidth / g.step) + 2;
        g.nz = int(1.05 * s.far / g.step) + 2;
        g.h.assign(size_t(g.nx) * g.nz, 0.f);
        std::vector<int> rows(g.nz);
        for (int z = 0; z < g.nz; ++z)
            rows[z] = z;
        QtConcurrent::blockingMap(rows, [&](int z) {
            for (int x = 0; x < g.nx; ++x)
                g.h[size_t(z) * g.nx + x] = float(s.height(g.x0 + x * g.step, g.z0 + z * g.step, 5));
        });
    }
    const double pitch = s.pitch * kPi / 180;
    const P3 forward{0, -std::sin(pitch), std::cos(pitch)}, up{0, std::cos(pitch), std::sin(pitch)},
        right{1, 0, 0};
    Canvas half(std::max(c.size / 2, 1));
    auto ray = [&](double u, double v) {
        return trace(s, (forward + right * ((u - 0.5) * 2 * s.fov) + up * ((0.5 - v) * 2 * s.fov)).unit());
    };
    half.shade(ray);
    // Where a crest or a ridgeline crosses a pixel, its neighbours differ sharply: those pixels are traced
    // again with four rays across their area, so edges come out smooth instead of stepped.
    {
        const int n = half.size;
        const Canvas first = half;
        std::vector<int> rows(n);
        for (int y = 0; y < n; ++y)
            rows[y] = y;
        QtConcurrent::blockingMap(rows, [&](int y) {
            for (int x = 0; x < n; ++x) {
                const V3& c0 = first.px[size_t(y) * n + x];
                double most = 0;
                for (const auto& [dx, dy] :
                     {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                    const V3& c1 =
                        first.px[size_t(std::clamp(y + dy, 0, n - 1)) * n + std::clamp(x + dx, 0, n - 1)];
                    most =
                        std::max(most, std::abs(c1.r - c0.r) + std::abs(c1.g - c0.g) + std::abs(c1.b - c0.b));
                }
                if (most < 0.12) continue;
                V3 sum = c0;
                for (const auto& [ox, oy] : {std::pair{-0.3, -0.15}, std::pair{0.15, -0.3},
                                             std::pair{0.3, 0.15}, std::pair{-0.15, 0.3}})
                    sum += ray((x + 0.5 + ox) / n, (y + 0.5 + oy) / n);
                half.at(x, y) = sum * 0.2;
            }
        });
    }
    auto cubic = [](double t) {
        // Catmull-Rom weights for the four neighbours.
        const double t2 = t * t, t3 = t2 * t;
        return std::array<double, 4>{-0.5 * t3 + t2 - 0.5 * t, 1.5 * t3 - 2.5 * t2 + 1,
                                     -1.5 * t3 + 2 * t2 + 0.5 * t, 0.5 * t3 - 0.5 * t2};
    };
    const int n = half.size;
    c.shade([&](double u, double v) {
        const double fx = u * n - 0.5, fy = v * n - 0.5;
        const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
        const auto wx = cubic(fx - x0), wy = cubic(fy - y0);
        V3 sum;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                sum += half.at(std::clamp(x0 - 1 + i, 0, n - 1), std::clamp(y0 - 1 + j, 0, n - 1)) *
                       (wx[size_t(i)] * wy[size_t(j)]);
        return V3{std::max(sum.r, 0.0), std::max(sum.g, 0.0), std::max(sum.b, 0.0)};
    });
}

// A snowy range under a clear morning sky: sharp ridges with rock where snow cannot hold, a valley
// filled with haze, a snowfield falling away in front.
void snow(Canvas& c) {
    Scene s;
    s.eye = {0, 2.3, 0};
    s.pitch = 4;
    s.fov = 0.55;
    s.far = 60;
    s.top = 9;
    s.sun = P3{0.72, 0.45, 0.3}.unit();
    s.height = [](double x, double z, int detail) {
        // The range rises beyond a valley; in front a shoulder of drifted snow falls away to the left.
        const double range = smoothstep(4, 12, z) * (1 - 0.3 * smoothstep(28, 55, z));
        double h = 0.3 * fbm(x * 0.15, z * 0.15, 3, 46);
        if (range > 0) {
            // Warped ridges: spurs and couloirs run down from the crests instead of lying on a grid.
            const double wx = x + 1.2 * fbm(x * 0.12, z * 0.12, 3, 42),
                         wz = z + 1.2 * fbm(x * 0.12 + 5, z * 0.12, 3, 43);
            // The shapes are the same at every level of detail; finer levels only add small roughness, so
            // the coarse ground the rays march over keeps the silhouette the detailed one shows.
            const double peaks = ridged(wx * 0.13 + 3.1, wz * 0.13, 6, 41);
            const double massif = 0.45 + 0.55 * fbm(x * 0.03, z * 0.03, 3, 44);
            // Lesser ridges and gullies on the flanks, the way water and ice cut them.
            const double fine = ridged(wx * 0.55 + 1.7, wz * 0.55, 3, 40);
            h += range * (7.5 * std::pow(peaks, 1.9) * massif + 1.6 * (fine - 0.3) * peaks * peaks);
            if (detail > 5) h += range * 0.12 * peaks * fbm(wx * 3, wz * 3, detail - 5, 39);
        }
        if (z < 8) {
            // Drifts, and the wind's furrows across them.
            double near = 2.05 - 0.28 * z + 0.22 * x / (1 + 0.2 * z) + 0.06 * fbm(x * 0.5, z * 0.5, 4, 45);
            if (detail > 5) near += 0.003 * std::min(detail - 5, 4) * fbm(x * 3, z * 14, 3, 52);
            h = std::max(h, near * (1 - smoothstep(2.5, 8, z)));
        }
        return h;
    };
    s.albedo = [](const P3& p, const P3& n, double) {
        // Snow holds on gentle slopes; steep faces show rock, banded and weathered.
        const double patch = fbm(p.x * 2.3 + p.y, p.z * 2.3 + p.y * 3, 4, 47) +
                             0.5 * fbm(p.x * 11 + p.y * 4, p.z * 11 - p.y * 6, 3, 51);
        const double snowy = smoothstep(0.62, 0.8, n.y + 0.2 * patch + 0.02 * p.y);
        // Rock weathers in blocks and streaks that run down the face.
        const double grain = fbm(p.x * 5 + p.z * 2, p.y * 6 + p.z * 5, 4, 48);
        const V3 rock = mix(mix(rgb(0x28231F), rgb(0x4A423B), clamp01(0.5 + grain)), rgb(0x6E6558),
                            clamp01(fbm(p.x * 0.9, p.z * 0.9, 3, 50)));
        const V3 snowCol = mix(rgb(0xE4E9EE), rgb(0xFFFFFF), clamp01(0.6 + patch));
        return mix(rock * 0.8, snowCol * 0.9, snowy);
    };
    const P3 sun = s.sun;
    s.sky = [sun](const P3& d) {
        const double h = std::max(d.y, 0.0);
        V3 col = mix(rgb(0xC6D8EA), rgb(0x5F93CF), std::pow(smoothstep(0.0, 0.35, h), 0.8));
        col = mix(col, rgb(0x2F66AE), smoothstep(0.2, 0.6, h));
        const double toward = std::max(d.dot(sun), 0.0);
        col += rgb(0xFFF1DC) * (0.25 * std::pow(toward, 8) + 0.5 * std::pow(toward, 200));
        return col;
    };
    s.sunLight = [](const P3&) { return rgb(0xFFF0DC) * 1.3; };
    s.ambient = [](const P3& n) { return mix(rgb(0x54678A), rgb(0x7FA8E2), 0.5 + 0.5 * n.y) * 0.45; };
    s.air = [sun](const P3& d, double) {
        const double toward = std::max(d.dot(sun), 0.0);
        return mix(rgb(0xBFD2E6), rgb(0xF2EBDD), 0.5 * std::pow(toward, 4));
    };
    s.haze = 0.022;
    s.mist = 0.85;
    s.mistHeight = 1.5;
    s.shadowSoftness = 14;
    render(c, s);
}

// Dunes at sunrise: long crests with steep slip faces in shadow, ripples on the lit flanks, dust in the
// low air.
void desert(Canvas& c) {
    Scene s;
    s.eye = {0, 0.42, 0};
    s.pitch = 6;
    s.fov = 0.55;
    s.far = 45;
    s.top = 0.5;
    s.sun = P3{-0.9, 0.2, 0.25}.unit();
    s.height = [](double x, double z, int detail) {
        // Transverse dunes across a wind from the left: a long windward rise to a sharp crest, then the
        // steep slip face. Crests wander, split and fade along their length.
        auto dune = [](double x, double z, double wavelength, double angle, std::uint32_t seed) {
            const double c = std::cos(angle), sn = std::sin(angle);
            const double along = (x * c + z * sn) / wavelength, across = (-x * sn + z * c) / wavelength;
            const double phase = along + 0.55 * fbm(across * 0.35, along * 0.15, 3, seed);
            const double f = phase - std::floor(phase);
            const double windward = std::pow(f / 0.76, 1.5);
            const double slip = std::pow(clamp01(1 - (f - 0.76) / 0.24), 1.35);
            const double h = f < 0.76 ? windward : slip;
            return h * (0.55 + 0.45 * fbm(across * 0.25 + 3, along * 0.2, 3, seed + 2));
        };
        double h = 0.2 * dune(x, z, 1.0, 0.5, 71) + 0.05 * dune(x, z, 0.33, 0.2, 74);
        h += 0.08 * fbm(x * 0.12, z * 0.12, 3, 75);
        if (detail >= 9) {
            // Wind ripples, only where the lens resolves them.
            const double r = (x * 0.95 + z * 0.3) * 190 + 5 * fbm(x * 6, z * 6, 2, 76);
            h += 0.0012 * (detail - 8) / 3.0 * std::pow(0.5 + 0.5 * std::sin(r), 2);
        }
        return h;
    };
    s.albedo = [](const P3& p, const P3&, double) {
        // Sand is redder in the troughs, paler on the crests, and never even.
        const double tone = fbm(p.x * 1.3, p.z * 1.3, 4, 77), fine = fbm(p.x * 9, p.z * 9, 2, 78);
        V3 a = mix(rgb(0xB8703F), rgb(0xE0AC72), clamp01(0.45 + 0.8 * tone + 2.2 * p.y));
        return a * (0.95 + 0.08 * fine);
    };
    const P3 sun = s.sun;
    s.sky = [sun](const P3& d) {
        const double h = std::max(d.y, 0.0);
        V3 col = mix(rgb(0xF1CFA3), rgb(0x9DB4CF), smoothstep(0.0, 0.3, h));
        col = mix(col, rgb(0x557FB5), smoothstep(0.25, 0.7, h));
        const double toward = std::max(d.dot(sun), 0.0);
        col += rgb(0xFFD9A0) * (0.45 * std::pow(toward, 6) + 0.6 * std::pow(toward, 60));
        return col;
    };
    s.sunLight = [](const P3&) { return rgb(0xFFD2A0) * 1.35; };
    s.ambient = [](const P3& n) { return mix(rgb(0x7A625A), rgb(0x9DB0CC), 0.5 + 0.5 * n.y) * 0.55; };
    s.air = [sun](const P3& d, double) {
        const double toward = std::max(d.dot(sun), 0.0);
        return mix(rgb(0xE5C7A4), rgb(0xFFE2B8), std::pow(toward, 3));
    };
    s.haze = 0.06;
    s.shadowSoftness = 14;
    render(c, s);
}

// Embers rising from a fire out of frame: soft bokeh, sharp sparks, warm smoke.
void ember(Canvas& c) {
    c.shade([&](double u, double v) {
        V3 col = mix(rgb(0x050202), rgb(0x2A0A04), smoothstep(0.2, 1.0, v));
        const double smoke = fbm(u * 2.2, v * 2.2 - 0.3, 6, 71);
        col += rgb(0x8A2A0C) * (0.35 * smoothstep(-0.1, 0.6, smoke) * smoothstep(0.3, 1.0, v));
        col += rgb(0xFF7A2A) * (0.35 * std::exp(-std::pow(v - 1.08, 2) / 0.03));
        return col;
    });
    const int s = c.size;
    auto splat = [&](double cx, double cy, double radius, const V3& colour, double strength,
                     double softness) { c.disc(cx, cy, radius, colour, strength, softness); };
    // Bokeh: out-of-focus embers, larger and dimmer toward the top.
    for (int i = 0; i < 420; ++i) {
        const double cx = hash01(i, 1, 81), cy = std::pow(hash01(i, 2, 81), 0.7);
        const double radius = 0.004 + 0.03 * std::pow(hash01(i, 3, 81), 2.5);
        const V3 colour = mix(rgb(0xFF5A14), rgb(0xFFC24A), hash01(i, 4, 81));
        splat(cx, cy, radius, colour, 0.05 + 0.25 * hash01(i, 5, 81) * (0.3 + cy), 0.35);
    }
    // Sparks: short bright trails drifting upward.
    for (int i = 0; i < 160; ++i) {
        double cx = hash01(i, 6, 82), cy = 0.15 + 0.85 * hash01(i, 7, 82);
        const double len = 0.01 + 0.05 * hash01(i, 8, 82), drift = (hash01(i, 9, 82) - 0.5) * 0.6;
        const V3 colour = mix(rgb(0xFF8A2A), rgb(0xFFE6A0), hash01(i, 10, 82));
        const int steps = int(len * s);
        for (int k = 0; k < steps; ++k) {
            const double t = double(k) / steps;
            const double x = cx + drift * len * t + 0.004 * std::sin(t * 6 + i);
            const double y = cy - len * t;
            splat(x, y, 0.0012 + 0.0006 * (1 - t), colour, 0.12 * (1 - t) * (1 - t), 0.9);
        }
    }
}

// Forested hills in layers at dawn, sage green: the sun low behind the haze, mist in every valley, each
// ridge paler than the one in front of it.
void sage(Canvas& c) {
    Scene s;
    s.eye = {0, 1.55, 0};
    s.pitch = 6;
    s.fov = 0.55;
    s.far = 70;
    s.top = 1.5;
    s.sun = P3{-0.38, 0.1, 0.92}.unit();
    s.height = [](double x, double z, int detail) {
        // Long ridges across the view, one behind another, rounded by the forest on them.
        const double wave = std::sin(z * 0.9 + 2.5 * fbm(x * 0.06, z * 0.06, 3, 91));
        const double ridges = std::pow(0.5 + 0.5 * wave, 1.6);
        double h = 0.8 * ridges * (0.55 + 0.45 * fbm(x * 0.12, z * 0.12, 4, 92)) +
                   0.2 * fbm(x * 0.3, z * 0.3, 4, 93) + 0.35 * (1 - smoothstep(2, 6, z));
        // Tree crowns roughen every ridgeline.
        h += 0.018 * std::abs(noise(x * 11, z * 11, 96)) + 0.01 * std::abs(noise(x * 23, z * 23, 97));
        if (detail > 5) h += 0.006 * std::min(detail - 5, 4) / 4.0 * fbm(x * 60, z * 60, 3, 94);
        return h;
    };
    s.albedo = [](const P3& p, const P3&, double) {
        const double crowns = fbm(p.x * 90, p.z * 90, 3, 95), stands = fbm(p.x * 4, p.z * 4, 3, 98);
        V3 a = mix(rgb(0x24321F), rgb(0x5F7448), clamp01(0.45 + 1.2 * crowns + 0.3 * stands));
        // Here and there a paler stand of birch or larch.
        return mix(a, rgb(0x6F7A4E), 0.35 * smoothstep(0.25, 0.5, stands)) * 0.9;
    };
    const P3 sun = s.sun;
    s.sky = [sun](const P3& d) {
        const double h = std::max(d.y, 0.0);
        V3 col = mix(rgb(0xE8ECDC), rgb(0xC3CFBA), smoothstep(0.0, 0.5, h));
        const double toward = std::max(d.dot(sun), 0.0);
        col += rgb(0xFFF6E0) * (0.22 * std::pow(toward, 10) + 0.4 * std::pow(toward, 120));
        return col;
    };
    s.sunLight = [](const P3&) { return rgb(0xFFF1D8) * 0.9; };
    s.ambient = [](const P3& n) { return mix(rgb(0x6C7A60), rgb(0xBFCDAF), 0.5 + 0.5 * n.y) * 0.6; };
    s.air = [sun](const P3& d, double) {
        const double toward = std::max(d.dot(sun), 0.0);
        return mix(rgb(0xCAD6BE), rgb(0xF2F0DE), 0.8 * std::pow(toward, 6));
    };
    s.haze = 0.075;
    s.mist = 0.75;
    s.mistHeight = 0.25;
    s.shadowSoftness = 8;
    render(c, s);
}

// Glossy ribbons of colour side by side, each shaded like a rounded fold of satin.
void unity(Canvas& c) {
    const std::array<V3, 7> palette = {rgb(0xD7263D), rgb(0xF46036), rgb(0xF2B134), rgb(0x2E9E5B),
                                       rgb(0x167A8B), rgb(0x2D4FA8), rgb(0x6B3FA0)};
    c.shade([&](double u, double v) {
        const double bend = 0.16 * std::sin(v * 2.4 + 0.6 + u * 1.3) + 0.05 * std::sin(v * 6.1 + 1.9) +
                            0.04 * fbm(u * 1.2, v * 1.2, 3, 111);
        // Ribbons widen toward the bottom, as if seen in perspective.
        const double w = (u - 0.5 + bend) * (9.0 - 3.0 * v) + 3.5;
        const double idx = std::floor(w);
        const double f = w - idx;
        const V3 base = palette[size_t((int(idx) % 7 + 7) % 7)];
        const double across = std::sin(f * kPi);
        const double light = 0.35 + 0.75 * std::pow(across, 0.7);
        const double specular =
            std::exp(-std::pow((f - 0.3) / 0.09, 2)) * (0.55 + 0.45 * std::sin(v * 3.3 + idx * 1.7));
        V3 col = base * light + rgb(0xFFF6EE) * (0.32 * specular);
        col = col * (0.7 + 0.4 * smoothstep(1.2, 0.0, v));
        // The next ribbon overlaps this one and shades it.
        col = col * (0.45 + 0.55 * smoothstep(0.0, 0.16, f));
        return col;
    });
}

struct Photo {
    const char* name;
    void (*draw)(Canvas&);
    double vignette, grain;
    double film = 0;
};

const std::array<Photo, 9> kPhotos = {
    Photo{"monterey", monterey, 0.18, 0.012}, Photo{"ventura", ventura, 0.22, 0.012},
    Photo{"silk", silk, 0.15, 0.010},         Photo{"flare", flare, 0.2, 0.014},
    Photo{"snow", snow, 0.06, 0.012, 1},      Photo{"desert", desert, 0.08, 0.014, 1},
    Photo{"ember", ember, 0.25, 0.016},       Photo{"sage", sage, 0.06, 0.010, 0.8},
    Photo{"unity", unity, 0.2, 0.012},
};

bool writeJpeg(const QString& path, const QImage& image) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(90);
    return writer.write(image) && file.commit();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 4) {
        std::fprintf(stderr, "usage: brisma_make_backgrounds <out-folder> [size] [name]\n");
        return 2;
    }
    const QString outDir = args[1];
    const int size = args.size() >= 3 ? std::max(64, args[2].toInt()) : 2560;
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    // One thread per photo: their rows share the pool, and the serial steps (splats, encoding) overlap.
    std::atomic<int> failures = 0;
    std::vector<std::thread> workers;
    for (const Photo& photo : kPhotos) {
        if (args.size() == 4 && args[3] != QLatin1String(photo.name)) continue;
        workers.emplace_back([&, photo] {
            QElapsedTimer timer;
            timer.start();
            Canvas canvas(size);
            photo.draw(canvas);
            const QImage image = develop(canvas, photo.vignette, photo.grain, 7, photo.film);
            const QString path =
                outDir + QStringLiteral("/bg-") + QLatin1String(photo.name) + QStringLiteral(".jpg");
            if (!writeJpeg(path, image)) {
                std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
                ++failures;
            }
            if (qEnvironmentVariableIsSet("BRISMA_TIMING"))
                std::fprintf(stderr, "%s %lld ms\n", photo.name, timer.elapsed());
        });
    }
    for (std::thread& t : workers)
        t.join();
    return failures ? 1 : 0;
}
