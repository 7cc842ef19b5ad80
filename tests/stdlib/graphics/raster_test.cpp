/*
 * Paints into small rasters and checks the pixels that come out. Shapes run through a table whose
 * expected results are drawn as text, one character per pixel, while the clipping, text, colour
 * and stretch tests look at chosen pixels or whole values. Each test builds its own raster, so
 * nothing carries over between them, and pixels that were not painted are expected to read 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stdlib/graphics/font8x16.h"
#include "stdlib/graphics/raster.h"

using namespace ZevoStd;

namespace {

constexpr std::uint32_t kInk = 0xFF0080;

// Rows of the raster's top-left corner, "#" for ink.
std::string picture(const Raster& r, int w, int h) {
    std::string s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) s += r.at(x, y) == kInk ? '#' : '.';
        s += '\n';
    }
    return s;
}

// Left and top edges are painted, right and bottom are not, so the box [2,6)x[3,8) covers 4
// columns and 5 rows. In the steep line x is 1 + y/6, which reaches 1.5 at row 3: rows 0 to 2 stay
// in column 1, rows 3 to 5 move to column 2, and the end row 6 stays empty.
TEST(Raster, ShapesCoverHalfOpenBoxes) {
    struct Case {
        const char* name;
        void (*draw)(Raster&);
        const char* expected;
    } cases[] = {
        {"rectangle [2,6)x[3,8)", [](Raster& r) { r.rectangle(2, 3, 6, 8, kInk); },
         "......\n......\n......\n..####\n..####\n..####\n..####\n..####\n"},
        {"negative sizes are normalised", [](Raster& r) { r.rectangle(4, 2, 1, 0, kInk); },
         ".###..\n.###..\n......\n......\n......\n......\n......\n......\n"},
        {"a line leaves out its end point", [](Raster& r) { r.line(0, 0, 5, 0, kInk); },
         "#####.\n......\n......\n......\n......\n......\n......\n......\n"},
        {"a diagonal", [](Raster& r) { r.line(0, 0, 4, 4, kInk); },
         "#.....\n.#....\n..#...\n...#..\n......\n......\n......\n......\n"},
        {"a steep line", [](Raster& r) { r.line(1, 0, 2, 6, kInk); },
         ".#....\n.#....\n.#....\n..#...\n..#...\n..#...\n......\n......\n"},
        {"a point-sized line paints nothing", [](Raster& r) { r.line(3, 3, 3, 3, kInk); },
         "......\n......\n......\n......\n......\n......\n......\n......\n"},
        {"an ellipse fills its box", [](Raster& r) { r.ellipse(0, 0, 6, 6, kInk); },
         ".####.\n######\n######\n######\n######\n.####.\n......\n......\n"},
        {"an empty box paints nothing", [](Raster& r) { r.ellipse(3, 3, 3, 3, kInk); },
         "......\n......\n......\n......\n......\n......\n......\n......\n"},
        {"fill_rect clips", [](Raster& r) { r.fill_rect(-5, 6, 2, 100, kInk); },
         "......\n......\n......\n......\n......\n......\n##....\n##....\n"},
    };
    for (const Case& c : cases) {
        // A new raster for each case, so ink from one shape cannot show up in the next picture.
        Raster r(6, 8);
        c.draw(r);
        EXPECT_EQ(picture(r, 6, 8), c.expected) << c.name;
    }
}

TEST(Raster, CoordinatesFarOutsideAreClippedWithoutWalkingThem) {
    Raster r(4, 4);
    // The span is 4294967295 pixels, more than 32 bits of signed range can hold, of which 4 are
    // visible.
    r.line(-2147483648LL, 1, 2147483647LL, 1, kInk);
    // The raster sits at the centre of this huge box, so the ellipse covers its corner (3, 3).
    r.ellipse(-2147483648LL, -2147483648LL, 2147483647LL, 2147483647LL, kInk);
    r.text(-2147483648LL, 0, "far", kInk);
    EXPECT_EQ(r.at(0, 1), kInk);
    EXPECT_EQ(r.at(3, 3), kInk);
}

TEST(Raster, TextUsesTheFaceAndABoxForUnknownCharacters) {
    Raster r(24, 16);
    // The last three bytes form one UTF-8 character, so the text takes two 8-pixel cells and
    // column 20, in the third, stays blank.
    r.text(0, 0, "I\xEA\xB0\x80", kInk);
    // The I's stem runs down the cell's middle column.
    EXPECT_EQ(r.at(3, 4), kInk);
    EXPECT_EQ(r.at(0, 4), 0u);
    // The box: top edge on row 2, sides on columns 1 and 6 of the second cell.
    EXPECT_EQ(r.at(8 + 1, 2), kInk);
    EXPECT_EQ(r.at(8 + 1, 8), kInk);
    EXPECT_EQ(r.at(8 + 6, 8), kInk);
    EXPECT_EQ(r.at(8 + 3, 8), 0u);
    // Nothing beyond the two characters; the background stays.
    for (int y = 0; y < 16; ++y) EXPECT_EQ(r.at(20, y), 0u);
    EXPECT_EQ(font8x16_glyph(U' ')[6], 0);
    // Codes without a glyph of their own share a single one.
    EXPECT_EQ(font8x16_glyph(0x7F), font8x16_glyph(0x10FFFF));
}

TEST(Raster, ColoursRoundAndClamp) {
    // 300 clamps to 255, -4 to 0, and 127.5 rounds up to 128, which is 0x80.
    EXPECT_EQ(raster_colour(300, -4, 127.5), 0xFF0080u);
    // 1e300 fits no integer type, so it has to be clamped before it is converted.
    EXPECT_EQ(raster_colour(0.49, 254.5, 1e300), 0x00FFFFu);
    // NaN fails every ordered comparison, so a plain range check would not catch it; it counts as
    // 0.
    EXPECT_EQ(raster_colour(0.0 / 0.0, 1, 2), 0x000102u);
}

TEST(Raster, StretchIsNearestNeighbour) {
    Raster r(2, 1);
    r.fill_rect(1, 0, 2, 1, kInk);
    std::vector<std::uint32_t> out(4 * 2);
    raster_stretch(r, 4, 2, out.data());
    // Output column x reads source column x * 2 / 4, giving 0, 0, 1, 1, and both output rows read
    // the only source row.
    EXPECT_EQ(out, (std::vector<std::uint32_t>{0, 0, kInk, kInk, 0, 0, kInk, kInk}));
}

}  // namespace
