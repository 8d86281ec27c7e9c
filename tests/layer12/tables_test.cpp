// The Layer I/II constant tables against the standard's tables as text
// (../shared/iso-tables) and against the standard's requantization formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "layer12_tables.h"

namespace {

// Checks the Layer I/II constant tables from layer12_tables.h in two ways: against text copies of
// the standard's tables, read from the shared iso-tables directory, and against the requantization
// formulas recomputed in double precision. data_lines turns a table file into rows of
// whitespace-separated words, and the first two tests walk those rows. Each of those two tests
// skips when its file is absent or holds no data lines. The grouped-code and scale-factor tests
// need no files and rebuild their expected values from arithmetic alone.
const std::string tables_dir = std::string(OSTREL_SHARED_DIR) + "/iso-tables/";

// The data lines of one table file (comment and empty lines dropped).
std::vector<std::vector<std::string>> data_lines(const std::string& name)
{
    std::vector<std::vector<std::string>> lines;
    // If the file cannot be opened, getline fails at once and the result is empty, which the
    // callers treat as a missing file.
    std::ifstream in(tables_dir + name);
    std::string line;
    while (std::getline(in, line)) {
        // Only a line whose very first character is '#' is a comment; an indented '#' line would
        // be split into words like data.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string word;
        while (words >> word)
            w.push_back(word);
        // A line of nothing but whitespace yields no words and is dropped here, so every returned
        // line has at least one word and w[0] can be read.
        if (!w.empty())
            lines.push_back(w);
    }
    return lines;
}

TEST(Layer12Tables, AllocationTablesMatchTheStandard)
{
    auto lines = data_lines("layer2_alloc_tables.txt");
    if (lines.empty())
        GTEST_SKIP() << "no " << tables_dir << "layer2_alloc_tables.txt";
    // Maps the standard's table names, as the file writes them, to indices into
    // layer2_alloc_tables; an unknown name fails the ASSERT below rather than checking the wrong
    // table.
    const std::map<std::string, int> ids = {{"3-B.2a", LAYER2_TABLE_B2A}, {"3-B.2b", LAYER2_TABLE_B2B},
                                            {"3-B.2c", LAYER2_TABLE_B2C}, {"3-B.2d", LAYER2_TABLE_B2D},
                                            {"B.1", LAYER2_TABLE_LSF}};
    int tables_seen = 0;
    const Layer2AllocTable* table = nullptr;
    for (const auto& w : lines) {
        // A header line starts a new table: w[1] is its name and w[3] its sblimit, while w[2] is
        // not checked; the lines after it belong to that table until the next header.
        if (w[0] == "table") {
            ASSERT_EQ(ids.count(w[1]), 1u) << w[1];
            table = &layer2_alloc_tables[ids.at(w[1])];
            EXPECT_EQ(table->sblimit, std::stoi(w[3])) << w[1];
            tables_seen++;
            continue;
        }
        // A data line that comes before any header has no table to be checked against.
        ASSERT_NE(table, nullptr);
        int sb = std::stoi(w[0]);
        int nbal = std::stoi(w[1]);
        // rows is indexed directly by the subband number from the file, so the file may list only
        // subbands whose row is non-null, i.e. below the table's sblimit.
        const Layer2AllocRow* row = table->rows[sb];
        ASSERT_NE(row, nullptr) << "subband " << sb;
        EXPECT_EQ(row->nbal, nbal) << "subband " << sb;
        // A row lists 2^nbal step counts after its subband and nbal; nbal 4, for example, needs 2
        // + 16 = 18 words.
        ASSERT_EQ((int)w.size(), 2 + (1 << nbal));
        for (int a = 0; a < (1 << nbal); a++) {
            int steps = std::stoi(w[2 + a]);
            const Layer2QuantClass* q = row->classes[a];
            // A missing class compares as 0 steps, so the file marks an allocation without a
            // quantizer with 0.
            EXPECT_EQ(q ? q->steps : 0, steps) << "subband " << sb << " allocation " << a;
        }
    }
    // Every header line counts, so the file must hold exactly LAYER2_TABLE_COUNT of them.
    EXPECT_EQ(tables_seen, LAYER2_TABLE_COUNT);
    // Rows from sblimit up to subband 31 must be null, so no table carries rows beyond its limit.
    for (const Layer2AllocTable& t : layer2_alloc_tables)
        for (int sb = t.sblimit; sb < 32; sb++)
            EXPECT_EQ(t.rows[sb], nullptr);
}

// Each class requantizes as the standard does: s'' = C (s''' + D), where s''' is
// the code read as a fraction with its first bit inverted (ISO 11172-3 2.4.3.3.4).
TEST(Layer12Tables, QuantClassesMatchTheStandard)
{
    auto lines = data_lines("layer2_quant_classes.txt");
    if (lines.empty())
        GTEST_SKIP() << "no " << tables_dir << "layer2_quant_classes.txt";
    // The file must list the 17 classes in the order of layer2_quant_classes; column 1 is steps, 2
    // the grouping flag, 4 bits, 5 C and 6 D, while column 3 is not checked.
    ASSERT_EQ(lines.size(), 17u);
    for (int i = 0; i < 17; i++) {
        const auto& w = lines[i];
        const Layer2QuantClass& q = layer2_quant_classes[i];
        int steps = std::stoi(w[1]);
        bool grouped = w[2] == "yes";
        EXPECT_EQ(q.steps, steps);
        EXPECT_EQ(q.bits, std::stoi(w[4])) << steps;
        EXPECT_EQ(q.group != nullptr, grouped) << steps;
        double C = std::stod(w[5]);
        double D = std::stod(w[6]);
        // nb is the bit count of the smallest power of two that holds steps codes: 3 steps give nb
        // 2, and 9 steps give nb 4.
        int nb = 0;
        while ((1 << nb) < steps)
            nb++;
        for (int x = 0; x < steps; x++) {
            // Reads x as a fraction with its first bit inverted, x / 2^(nb-1) - 1; with 3 steps
            // and nb 2, codes 0, 1 and 2 become -1, -0.5 and 0.
            double fraction = (double)x / (1 << (nb - 1)) - 1.0;
            double expected = C * (fraction + D);
            // For a code below steps, the other two digits of a grouped code are zero, so
            // group[x][0] is the sample for x; an ungrouped class folds C and D into the linear
            // form x*c + d.
            double value = grouped ? q.group[x][0] : (double)x * q.c + q.d;  // code x0 = x
            EXPECT_NEAR(value, expected, 2e-6) << steps << " steps, code " << x;
        }
        // The look-up table of a small ungrouped class gives exactly what the
        // arithmetic gives.
        EXPECT_EQ(q.values != nullptr, !grouped && q.bits <= 8) << steps;
        // Covers all 2^bits codes, including those at or above steps when the step count is not a
        // power of two.
        for (int x = 0; q.values && x < (1 << q.bits); x++) {
            // volatile forces the product to be rounded to float before d is added, so the check
            // holds to a float multiply followed by a separate float add, not to a fused or
            // wider-precision evaluation.
            volatile float product = (float)x * q.c;
            EXPECT_EQ(q.values[x], product + q.d) << steps << " steps, code " << x;
        }
    }
}

TEST(Layer12Tables, GroupedCodesSplitIntoThreeSamples)
{
    // These are the three grouped classes, with 3, 5 and 9 steps; codes holds each table's 2^bits
    // entries for 5, 7 and 10 bits.
    const int steps[3] = {3, 5, 9};
    const int codes[3] = {32, 128, 1024};
    for (int t = 0; t < 3; t++) {
        int n = steps[t];
        for (int c = 0; c < codes[t]; c++) {
            // A grouped code holds three base-n digits, least significant first: with n 3, code 23
            // gives 2, 1 and 2.
            int x[3] = {c % n, c / n % n, c / (n * n)};
            for (int i = 0; i < 3; i++) {
                // Each digit maps to (2x - (n-1))/n, which is symmetric about zero; for n 3,
                // digits 0, 1 and 2 give -2/3, 0 and 2/3, and codes at or above n^3 must give
                // zeros.
                float expected = c < n * n * n ? (float)(2 * x[i] - (n - 1)) / (float)n : 0.0f;
                ASSERT_EQ(layer2_group_tables[t][c][i], expected) << n << " steps, code " << c;
            }
        }
    }
    // Classes 0, 1 and 3 are the grouped ones, and each must point at its own entry in
    // layer2_group_tables.
    EXPECT_EQ(layer2_quant_classes[0].group, layer2_group_tables[0]);
    EXPECT_EQ(layer2_quant_classes[1].group, layer2_group_tables[1]);
    EXPECT_EQ(layer2_quant_classes[3].group, layer2_group_tables[2]);
}

TEST(Layer12Tables, ScaleFactorsAndLayer1Requantization)
{
    // Scale factor i is 2^(1 - i/3): index 0 gives 2.0, index 3 gives 1.0, and index 62 gives
    // about 2^-19.67.
    for (int i = 0; i < 63; i++)
        EXPECT_FLOAT_EQ(scalefactor_table[i], (float)std::pow(2.0, 1.0 - i / 3.0)) << i;
    // These two checks use exact equality, not the four-ULP tolerance of EXPECT_FLOAT_EQ.
    EXPECT_EQ(scalefactor_table[63], 0.0f);
    EXPECT_EQ(scalefactor_table[0], 2.0f);
    // Layer I: s'' = 2^nb / (2^nb - 1) (s''' + 2^(1 - nb)), nb = allocation + 1.
    for (int a = 1; a <= 14; a++) {
        // Allocation a means nb = a + 1 bits per sample; the loop covers allocations 1 to 14.
        int nb = a + 1;
        // Checks the two smallest codes, the code just below the middle and the code 2^nb - 2; for
        // nb 2, these are 0, 1, 1 and 2.
        for (int x : {0, 1, (1 << nb) / 2 - 1, (1 << nb) - 2}) {
            double fraction = (double)x / (1 << (nb - 1)) - 1.0;
            double expected = std::ldexp(1.0, nb) / (std::ldexp(1.0, nb) - 1) * (fraction + std::ldexp(1.0, 1 - nb));
            // Each layer1_requant_table row holds a factor and an offset, so one multiply-add
            // gives the requantized value; for a 1 and x 0, 4/3 * (-1 + 0.5) = -2/3.
            EXPECT_NEAR(x * layer1_requant_table[a][0] + layer1_requant_table[a][1], expected, 2e-6)
                << "allocation " << a << " code " << x;
        }
    }
}

}  // namespace
