/*
 * Builds slow, one-pixel-at-a-time reference results for quantisation and dithering, plus fixtures
 * that make test images and compare surfaces bit for bit. A Pick maps one Pixel32 to the colour it
 * becomes. ForPalette and ForOctree each make a Pick over a palette through Nearest, and Process,
 * ErrorDiffusion and Ordered walk a surface in row order and apply it in place. ForOctree first
 * turns the image into RGBA bytes and has OctreePalette build the palette from the engine's tree
 * nodes; the Pick it returns points into storage the caller owns.
 */
#include "tests/imagelib/Reference.h"

#include "imagelib/OctreeQuantEngine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace Reference
{

namespace
{

// Lane 0 is alpha and lanes 1 to 3 are red, green and blue, the same order Make takes its
// arguments in.
float L(Pixel32 p, int i)
{
    return p.Lane(i);
}

Pixel32 Make(float a, float r, float g, float b)
{
    return Pixel32(a, r, g, b);
}

// Scales a 0..1 lane to a byte. NaN and anything at or below zero give 0, and anything at or above
// 255 after scaling gives 255. The rest round with nearbyint in the current rounding mode, so
// under the default mode 0.5 scales to 127.5 and becomes the even 128.
uint8_t ToByte(float lane)
{
    float scaled = lane * 255.0f;
    if (std::isnan(scaled) || scaled <= 0.0f)
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return uint8_t(std::nearbyint(scaled));
}

} // namespace

// Returns the entry with the smallest squared four-lane distance to v. The comparison is strict,
// so a tie keeps the earlier entry, and a NaN distance never wins. If no distance falls below 1e6,
// entry 0 is returned.
Pixel32 Nearest(Pixel32 const* entries, uint32_t count, Pixel32 v)
{
    float best = 1e6f;
    uint32_t chosen = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        float da = L(v, 0) - L(entries[i], 0);
        float dr = L(v, 1) - L(entries[i], 1);
        float dg = L(v, 2) - L(entries[i], 2);
        float db = L(v, 3) - L(entries[i], 3);
        float a2 = da * da;
        float r2 = dr * dr;
        float g2 = dg * dg;
        float b2 = db * db;
        // The sum is grouped as (a + r) + (g + b). Float addition is not associative, so
        // regrouping can change the last bit of d and with it which entry wins a near tie.
        float left = a2 + r2;
        float right = g2 + b2;
        float d = left + right;
        if (best > d)
        {
            best = d;
            chosen = i;
        }
    }
    return entries[chosen];
}

// Gives opaque white when the red lane is strictly above threshold and opaque black otherwise, so
// a red lane equal to threshold, or NaN, gives black.
Pixel32 BitmapPick(float threshold, Pixel32 v)
{
    return L(v, 1) > threshold ? Make(1, 1, 1, 1) : Make(1, 0, 0, 0);
}

// The Pick keeps only the pointer and the count, so the entries must stay alive and in place for
// as long as the Pick is called.
Pick ForPalette(Pixel32 const* entries, uint32_t count)
{
    return [entries, count](Pixel32 v) { return Nearest(entries, count, v); };
}

std::vector<Pixel32> OctreePalette(uint8_t const* rgba, unsigned width, unsigned height, unsigned ncolors)
{
    using namespace ImageLib;
    OctreeQuantEngine engine; // owns the pool while this runs
    node_heap heap{0, 0, nullptr};
    // The engine's own root block: run work on no pixels, then insert by hand.
    engine.work(nullptr, 0, 0, ncolors);
    // Nodes are inserted under the engine's root, so they live in the engine's pool only until
    // this function returns; the palette is copied out before then.
    oct_node_t* root = const_cast<oct_node_t*>(engine.Root());
    // Each pixel advances four bytes through rgba, and the node that node_insert returns for it is
    // pushed on the heap.
    for (size_t i = 0; i < size_t(width) * height; ++i)
        heap_add(&heap, node_insert(root, rgba + i * 4));
    // Folding stops once heap.n is at most ncolors + 1. The readout below starts at slot 1, which
    // leaves at most ncolors palette entries.
    while (heap.n > ncolors + 1)
    {
        // The popped node is merged into its parent: its count and colour sums move up, the parent
        // drops the child, and the parent goes back on the heap as a candidate.
        oct_node_t* node = pop_heap(&heap);
        oct_node_t* parent = node->parent;
        parent->count += node->count;
        parent->r += node->r;
        parent->g += node->g;
        parent->b += node->b;
        parent->n_kids--;
        parent->kids[node->kid_idx] = nullptr;
        heap_add(&heap, parent);
    }
    // There are 256 slots, and any slot not filled below keeps -1 in every lane.
    std::vector<Pixel32> palette(256, Make(-1, -1, -1, -1));
    for (uint32_t k = 1; k < heap.n; ++k)
    {
        oct_node_t* n = heap.buf[k];
        // Each colour is the mean of its node's sums scaled to 0..1. For example, a count of 4
        // with an r sum of 510 gives 510 / 4 / 255 = 0.5.
        double inv = 1.0 / n->count;
        palette[k - 1] = Make(1.0f, float((double(n->r) * inv) / 255.0), float((double(n->g) * inv) / 255.0),
                              float((double(n->b) * inv) / 255.0));
    }
    // The heap buffer is released with std::free, while the nodes themselves stay with the engine.
    std::free(heap.buf);
    return palette;
}

// Converts the image to RGBA bytes through ToByte, moving alpha from lane 0 to the last byte, then
// builds the palette into storage and returns a Pick over its first n entries. The Pick points
// into storage, so storage must not be resized, reassigned or destroyed while the Pick is in use.
Pick ForOctree(Surface<Pixel32> const& image, unsigned n, std::vector<Pixel32>& storage)
{
    std::vector<uint8_t> bytes(size_t(image.Width()) * image.Height() * 4);
    for (uint32_t y = 0; y < image.Height(); ++y)
    {
        for (uint32_t x = 0; x < image.Width(); ++x)
        {
            Pixel32 p = image.At(x, y);
            uint8_t* out = &bytes[(size_t(y) * image.Width() + x) * 4];
            out[0] = ToByte(L(p, 1));
            out[1] = ToByte(L(p, 2));
            out[2] = ToByte(L(p, 3));
            out[3] = ToByte(L(p, 0));
        }
    }
    storage = OctreePalette(bytes.data(), image.Width(), image.Height(), n);
    Pixel32 const* entries = storage.data();
    return [entries, n](Pixel32 v) { return Nearest(entries, n, v); };
}

// Replaces each pixel with pick's choice on its own; no error passes between pixels.
void Process(Surface<Pixel32>& image, Pick const& pick)
{
    for (uint32_t y = 0; y < image.Height(); ++y)
        for (uint32_t x = 0; x < image.Width(); ++x)
            image.At(x, y) = pick(image.At(x, y));
}

// Quantises pixels in scan order and spreads each pixel's per-lane error to pixels not yet
// visited. In the kernel's row 0, the first column whose red lane is positive marks the current
// pixel, c0, and only the columns after it receive error. Each cell with positive alpha passes
// weight lane i times error lane i, so every lane has its own weights.
void ErrorDiffusion(Surface<Pixel32>& image, Surface<Pixel32> const& kernel, Pick const& pick, bool serpentine)
{
    // If row 0 has no positive red lane, c0 stays at the kernel width. Row 0 then passes no error,
    // and every lower row's offsets are negative.
    uint32_t c0 = kernel.Width();
    for (uint32_t kx = 0; kx < kernel.Width(); ++kx)
    {
        if (L(kernel.At(kx, 0), 1) > 0.0f)
        {
            c0 = kx;
            break;
        }
    }
    int64_t const width = image.Width();
    for (uint32_t y = 0; y < image.Height(); ++y)
    {
        // With serpentine on, odd rows run right to left and the horizontal offsets flip sign, so
        // error still flows ahead of the scan. For example, c0 = 1 and kx = 2 give offset +1,
        // which feeds x + 1 on even rows and x - 1 on odd ones.
        bool mirrored = serpentine && (y % 2 == 1);
        for (int64_t n = 0; n < width; ++n)
        {
            int64_t x = mirrored ? width - 1 - n : n;
            Pixel32 old = image.At(uint32_t(x), y);
            Pixel32 chosen = pick(old);
            image.At(uint32_t(x), y) = chosen;
            // The error is taken from the pixel as already adjusted by earlier diffusion, not from
            // its starting value.
            float err[4];
            for (int i = 0; i < 4; ++i)
                err[i] = L(old, i) - L(chosen, i);
            for (uint32_t ky = 0; ky < kernel.Height(); ++ky)
            {
                // Kernel rows below the image are skipped, and breaking out is correct because
                // later kernel rows lie further down still.
                if (y + ky >= image.Height())
                    break;
                for (uint32_t kx = ky == 0 ? c0 + 1 : 0; kx < kernel.Width(); ++kx)
                {
                    Pixel32 w = kernel.At(kx, ky);
                    if (!(L(w, 0) > 0.0f))
                        continue;
                    int64_t offset = int64_t(kx) - int64_t(c0);
                    int64_t tx = mirrored ? x - offset : x + offset;
                    // Error aimed past the left or right edge is dropped rather than handed to
                    // other cells.
                    if (tx < 0 || tx >= width)
                        continue;
                    Pixel32& target = image.At(uint32_t(tx), y + ky);
                    for (int i = 0; i < 4; ++i)
                    {
                        float share = L(w, i) * err[i];
                        target.SetLane(i, L(target, i) + share);
                    }
                }
            }
        }
    }
}

// Adds a tiled threshold, scaled by spread, to every lane and hands the sum to pick.
void Ordered(Surface<Pixel32>& image, Surface<Pixel32> const& kernel, Pick const& pick, float spread)
{
    for (uint32_t y = 0; y < image.Height(); ++y)
    {
        for (uint32_t x = 0; x < image.Width(); ++x)
        {
            // Masking with width - 1 and height - 1 repeats the kernel correctly only when both
            // dimensions are powers of two. For example, with width 4, x = 5 reads column 1.
            Pixel32 t = kernel.At(x & (kernel.Width() - 1), y & (kernel.Height() - 1));
            Pixel32 p = image.At(x, y);
            Pixel32 v;
            for (int i = 0; i < 4; ++i)
            {
                float offset = L(t, i) * spread;
                v.SetLane(i, offset + L(p, i));
            }
            image.At(x, y) = pick(v);
        }
    }
}

// Uses only the kernel's red lane, scaled by a fixed 0.2, and tests only the image's red lane; a
// value equal to threshold gives black.
void OrderedBitmap(Surface<Pixel32>& image, Surface<Pixel32> const& kernel, float threshold)
{
    for (uint32_t y = 0; y < image.Height(); ++y)
    {
        for (uint32_t x = 0; x < image.Width(); ++x)
        {
            Pixel32 t = kernel.At(x & (kernel.Width() - 1), y & (kernel.Height() - 1));
            float product = 0.2f * L(t, 1);
            float red = L(image.At(x, y), 1) + product;
            image.At(x, y) = red > threshold ? Make(1, 1, 1, 1) : Make(1, 0, 0, 0);
        }
    }
}

} // namespace Reference

namespace Fixtures
{

// Each pixel starts as a gradient: red rises with x, green rises with y, and blue is their
// average, each plus its own noise in -0.15..0.15. About one pixel in ten copies its left
// neighbour and one in ten becomes a fixed colour with partial alpha. The colour lanes are then
// clamped to lo..hi, while alpha is left unclamped.
Surface<Pixel32> NoisyImage(uint32_t width, uint32_t height, uint32_t seed, float lo, float hi)
{
    Surface<Pixel32> image(width, height);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.15f, 0.15f);
    std::uniform_int_distribution<int> pick(0, 9);
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            // A one-pixel dimension gives 0 here instead of dividing by zero.
            float fx = width > 1 ? float(x) / float(width - 1) : 0.0f;
            float fy = height > 1 ? float(y) / float(height - 1) : 0.0f;
            // Drawn one at a time: the order in which a call's arguments are evaluated is up to the
            // compiler, and the recorded checksums depend on which lane gets which number.
            float const nb = noise(rng);
            float const ng = noise(rng);
            float const nr = noise(rng);
            Pixel32 p(1.0f, fx + nr, fy + ng, 0.5f * (fx + fy) + nb);
            // The three noise draws come before this choice for every pixel, so the random stream
            // always advances four draws per pixel, whichever kind is picked.
            int kind = pick(rng);
            // Column 0 has no left neighbour, so kind 0 there keeps the gradient pixel.
            if (kind == 0 && x > 0)
                p = image.At(x - 1, y); // runs of one colour
            else if (kind == 1)
                p = Pixel32(0.75f, 0.2f, 0.4f, 0.6f); // a repeated colour with a partial alpha
            // With the defaults -0.1 and 1.1, fx = 1 plus noise 0.15 gives 1.15, which clamps to
            // 1.1.
            for (int i = 1; i < 4; ++i)
                p.SetLane(i, std::fmin(std::fmax(p.Lane(i), lo), hi));
            image.At(x, y) = p;
        }
    }
    return image;
}

Surface<Pixel32> Filled(uint32_t width, uint32_t height, Pixel32 value)
{
    Surface<Pixel32> image(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.At(x, y) = value;
    return image;
}

// Copies through At, so a strided or wrapped source comes out as a new surface of the same size.
Surface<Pixel32> Copy(Surface<Pixel32> const& image)
{
    Surface<Pixel32> copy(image.Width(), image.Height());
    for (uint32_t y = 0; y < image.Height(); ++y)
        for (uint32_t x = 0; x < image.Width(); ++x)
            copy.At(x, y) = image.At(x, y);
    return copy;
}

bool SameBits(Pixel32 a, Pixel32 b)
{
    for (int i = 0; i < 4; ++i)
    {
        float x = a.Lane(i);
        float y = b.Lane(i);
        if (std::isnan(x) && std::isnan(y))
            continue;
        if (std::memcmp(&x, &y, sizeof x) != 0)
            return false;
    }
    return true;
}

std::string Describe(Pixel32 p)
{
    std::ostringstream s;
    // Nine significant digits are enough to tell any two distinct floats apart, so two differing
    // pixels never print the same.
    s.precision(9);
    s << "{" << p.Lane(0) << ", " << p.Lane(1) << ", " << p.Lane(2) << ", " << p.Lane(3) << "}";
    return s.str();
}

// Checks the sizes first, then scans rows from top to bottom and returns at the first pixel that
// differs.
std::string Compare(Surface<Pixel32> const& expected, Surface<Pixel32> const& actual)
{
    if (expected.Width() != actual.Width() || expected.Height() != actual.Height())
        return "sizes differ";
    for (uint32_t y = 0; y < expected.Height(); ++y)
    {
        for (uint32_t x = 0; x < expected.Width(); ++x)
        {
            if (!SameBits(expected.At(x, y), actual.At(x, y)))
            {
                std::ostringstream s;
                s << "pixel (" << x << ", " << y << "): expected " << Describe(expected.At(x, y)) << ", got "
                  << Describe(actual.At(x, y));
                return s.str();
            }
        }
    }
    return {};
}

} // namespace Fixtures
