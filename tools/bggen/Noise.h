#pragma once

#include <cmath>
#include <cstdint>

// Value noise on an integer lattice that repeats every `period` cells, so a
// texture drawn with a whole number of periods across tiles seamlessly.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : seed_(seed) {}

    double value(double x, double y, int period) const
    {
        const double fx = std::floor(x), fy = std::floor(y);
        const int ix = int(fx), iy = int(fy);
        const double tx = smooth(x - fx), ty = smooth(y - fy);
        const double a = lattice(ix, iy, period), b = lattice(ix + 1, iy, period);
        const double c = lattice(ix, iy + 1, period), d = lattice(ix + 1, iy + 1, period);
        return lerp(lerp(a, b, tx), lerp(c, d, tx), ty);
    }

    // Fractal sum of octaves, about 0..1. The period doubles with each octave.
    double fbm(double x, double y, int period, int octaves, double gain = 0.5) const
    {
        double sum = 0, amp = 1, norm = 0;
        for (int o = 0; o < octaves; ++o) {
            sum += amp * value(x, y, period);
            norm += amp;
            amp *= gain;
            x *= 2;
            y *= 2;
            period *= 2;
        }
        return sum / norm;
    }

    // |noise - 0.5| summed: sharp creases, for marble veins and nebula filaments.
    double turbulence(double x, double y, int period, int octaves) const
    {
        double sum = 0, amp = 1, norm = 0;
        for (int o = 0; o < octaves; ++o) {
            sum += amp * std::fabs(value(x, y, period) * 2 - 1);
            norm += amp;
            amp *= 0.5;
            x *= 2;
            y *= 2;
            period *= 2;
        }
        return sum / norm;
    }

private:
    static double smooth(double t) { return t * t * (3 - 2 * t); }
    static double lerp(double a, double b, double t) { return a + (b - a) * t; }

    double lattice(int x, int y, int period) const
    {
        if (period > 0) {
            x = ((x % period) + period) % period;
            y = ((y % period) + period) % period;
        }
        std::uint32_t h = seed_ ^ (std::uint32_t(x) * 0x8da6b343u) ^ (std::uint32_t(y) * 0xd8163841u);
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return (h & 0xffffff) / double(0xffffff);
    }

    std::uint32_t seed_;
};

// A small deterministic random source, so every run draws the same pictures.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint32_t next()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return std::uint32_t(s_ >> 11);
    }
    double uniform() { return (next() & 0xffffff) / double(0x1000000); }

private:
    std::uint64_t s_;
};
