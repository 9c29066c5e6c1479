// The heatmap PNG reads on its own: labels beside their rows and over their columns, a number
// in every cell, drawn with the game's font; without the font, the bare cells and a warning.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <map>

#include "lab/lab.h"
#include "platform/core/log.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

namespace fs = std::filesystem;

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    // Pixels lie row by row with three bytes each, so the offset is (y * w + x) * 3: in an image
    // 10 wide, pixel (2, 1) starts at byte (10 + 2) * 3 = 36. x and y must lie inside the image,
    // since nothing here checks them.
    const unsigned char* At(int x, int y) const { return &rgb[static_cast<size_t>((y * w + x) * 3)]; }
};

struct Box {
    // The edges start inside out, so the first pixel taken in through min and max sets all four of
    // them. An x1 still at -1 means that no pixel was ever added.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive
    bool empty() const { return x1 < 0; }
};

// Two rows by three columns; the last cell is not played.
lab::Report Fixture() {
    lab::Report r;
    r.mode = "matrix";
    r.rowsLabel = "Human";
    r.columnsLabel = "Barbarian";
    r.rows = {"Spear", "Archer"};
    r.columns = {"Sword", "Cavalry", "Wizard"};
    // Wins of the row's army, row by row: the first three belong to Spear, the last three to
    // Archer. The -1 leaves its tally as constructed, with no fights, which is how a cell that was
    // not played is told apart from the 0 wins in 10 beside it.
    const long wins[6] = {10, 3, 7, 0, 5, -1};
    for (long w : wins) {
        lab::Tally t;
        if (w >= 0) {
            t.fights = 10;
            t.winsA = w;
            t.winsB = 10 - w;
        }
        r.tallies.push_back(t);
        r.matchups.emplace_back();
    }
    return r;
}

class LabHeatmap : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/battle-lab-png-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override {
        // With an error code remove_all reports a failure instead of throwing, so a failed
        // clean-up does not fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Image Draw(const lab::Report& r, const std::string& font = BATTLE_FONT_FILE) {
        // Each call writes over the same file; the images stay comparable because each is read
        // into memory before the next is drawn.
        const std::string path = (dir_ / "heatmap.png").string();
        std::string why;
        EXPECT_TRUE(lab::WriteHeatmapPng(r, path, font, why)) << why;
        Image img;
        int channels = 0;
        // The final 3 makes stb deliver RGB whatever channels the file has, which is the layout At
        // counts on.
        unsigned char* data = stbi_load(path.c_str(), &img.w, &img.h, &channels, 3);
        EXPECT_TRUE(data) << path;
        if (data) img.rgb.assign(data, data + img.w * img.h * 3);
        stbi_image_free(data);
        return img;
    }
    fs::path dir_;
};

// Gives the smallest box around all pixels that differ. Changing one thing in a report and
// comparing the two pictures thus shows where that thing is drawn.
Box Difference(const Image& a, const Image& b) {
    Box box;
    EXPECT_EQ(a.w, b.w);
    EXPECT_EQ(a.h, b.h);
    // Images of different sizes have no common pixel grid, and At on the smaller one would read
    // past its end. The size expectations above have already failed the test by then.
    if (a.w != b.w || a.h != b.h) return box;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            if (std::memcmp(a.At(x, y), b.At(x, y), 3) != 0) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
    return box;
}

// Pixels of near-black ink (the cells' colours are all light or saturated).
long DarkPixels(const Image& img) {
    // All three channels must be below 80, so a strong red such as (200, 0, 0) is not counted as
    // ink.
    long n = 0;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) n += img.At(x, y)[0] < 80 && img.At(x, y)[1] < 80 && img.At(x, y)[2] < 80;
    return n;
}

TEST_F(LabHeatmap, LabelsStandBesideTheirRowsAndOverTheirColumnsAndEveryCellHasItsNumber) {
    const lab::Report base = Fixture();
    const Image plain = Draw(base);
    ASSERT_GT(plain.w, 0);

    // Whatever changes one cell changes that cell only: its box is the cell.
    lab::Report otherCell = base;
    // Tally 0 is Spear against Sword. It goes from 10:0 to 4:6, still ten fights, so both its
    // colour and its number have reason to change.
    otherCell.tallies[0].winsA = 4;
    otherCell.tallies[0].winsB = 6;
    const Box cell00 = Difference(plain, Draw(otherCell));
    ASSERT_FALSE(cell00.empty());
    EXPECT_GT(cell00.x1 - cell00.x0, 30);
    EXPECT_GT(cell00.y1 - cell00.y0, 30);

    lab::Report otherRow = base;
    otherRow.rows[0] = "Spaer";  // same letters, same width: nothing else moves
    const Box row0 = Difference(plain, Draw(otherRow));
    ASSERT_FALSE(row0.empty()) << "the row label is drawn";
    // Ends before the cell's left edge, so the label neither touches nor overlaps the cell.
    EXPECT_LT(row0.x1, cell00.x0) << "left of its row's cells";
    EXPECT_GE(row0.y0, cell00.y0);
    EXPECT_LE(row0.y1, cell00.y1) << "within its row's height";

    lab::Report otherColumn = base;
    otherColumn.columns[1] = "Cavarly";
    const Box column1 = Difference(plain, Draw(otherColumn));
    ASSERT_FALSE(column1.empty()) << "the column label is drawn";
    EXPECT_LT(column1.y1, cell00.y0) << "over the cells";
    EXPECT_GT(column1.x0, cell00.x1) << "over the second column, right of the first";
    // The bound is one cell's width past where the second column would end if the cells touched.
    // With a first cell from 100 to 149 the label must end before 149 + 2 * 49 = 247.
    EXPECT_LT(column1.x1, cell00.x1 + 2 * (cell00.x1 - cell00.x0)) << "and not beyond it";

    // The number: within the cell, pixels of another colour than the fill.
    std::map<std::array<unsigned char, 3>, long> colours;
    for (int y = cell00.y0; y <= cell00.y1; ++y)
        for (int x = cell00.x0; x <= cell00.x1; ++x) {
            const unsigned char* p = plain.At(x, y);
            ++colours[{p[0], p[1], p[2]}];
        }
    // The most frequent colour in the cell is taken as its fill; what remains is the number,
    // smoothed edges included.
    long fill = 0, all = 0;
    for (auto& [c, n] : colours) {
        fill = std::max(fill, n);
        all += n;
    }
    EXPECT_GT(all - fill, 40) << "the cell's number is drawn over its colour";
    EXPECT_GT(DarkPixels(plain), 500) << "titles and labels in dark ink";
}

TEST_F(LabHeatmap, WithoutTheFontTheCellsAreDrawnAloneAndAWarningSaysWhy) {
    const std::string missing = (dir_ / "no-such-font.ttf").string();
    // The capture has to exist before the drawing starts, or the warning would be gone by the time
    // it is looked for.
    platform::LogCapture log;
    // Draw itself expects the writer to succeed, so this also checks that a missing font is no
    // failure.
    const Image bare = Draw(Fixture(), missing);
    EXPECT_TRUE(log.Contains("no font at '" + missing + "'"));
    EXPECT_EQ(DarkPixels(bare), 0) << "no text at all";
    const Image labelled = Draw(Fixture());
    EXPECT_GT(labelled.w, bare.w);
    EXPECT_GT(labelled.h, bare.h);

    std::string why;
    // A report without rows, columns or tallies has nothing to draw: it must be refused before a
    // file is created.
    lab::Report none;
    EXPECT_FALSE(lab::WriteHeatmapPng(none, (dir_ / "x.png").string(), BATTLE_FONT_FILE, why));
    EXPECT_FALSE(fs::exists(dir_ / "x.png"));
    // The writer does not create the missing parent folder, and the reason checked next comes from
    // this call.
    EXPECT_FALSE(lab::WriteHeatmapPng(Fixture(), (dir_ / "missing-folder" / "x.png").string(), BATTLE_FONT_FILE, why));
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
}

}  // namespace
