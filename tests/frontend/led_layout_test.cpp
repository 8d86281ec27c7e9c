// The LED display's arithmetic: where the layout puts its anchors and which
// digits a time or a stream shows.
#include <gtest/gtest.h>

#include "led_panel.h"

namespace {

// The sizes of the built-in images.
const LedImageSizes builtin = {{24, 31}, {9, 21}, {16, 21}, {9, 21}, {5, 9}, {19, 11}, {10, 27}};

}  // namespace

TEST(LedLayout, AnchorsFollowTheWidth) {
    struct Case {
        int width, elapsed, total, state, stream;
    } cases[] = {
        {350, 83, 207, 260, 281},  // the initial width: q = 23
        {255, 60, 161, 197, 212},  // the minimum: q = 0
        {258, 60, 161, 197, 212},  // q is rounded down
        {259, 61, 163, 199, 215},  // q = 1: (11 * 1) / 4 = 2
        {1279, 316, 673, 901, 980},
    };
    for (const Case& c : cases) {
        LedLayout layout = LedComputeLayout(c.width, builtin);
        EXPECT_EQ(layout.minimumWidth, 255) << c.width;
        EXPECT_EQ(layout.elapsedColonX, c.elapsed) << c.width;
        EXPECT_EQ(layout.totalColonX, c.total) << c.width;
        EXPECT_EQ(layout.stateIconX, c.state) << c.width;
        EXPECT_EQ(layout.streamInfoX, c.stream) << c.width;
    }
}

// Each kind of image is centred on its row: big digits and colon on 25,
// medium ones on 30, the kbps digits on 20 and the kHz digits on 33.
TEST(LedLayout, ImagesAreCentredOnTheirRows) {
    struct Case {
        LedRow row;
        unsigned height;
        int top;
    } cases[] = {
        {LED_ELAPSED_ROW, 31, 10}, {LED_ELAPSED_ROW, 21, 15}, {LED_TOTAL_ROW, 21, 20},
        {LED_KBPS_ROW, 9, 16},     {LED_KHZ_ROW, 9, 29},
    };
    for (const Case& c : cases) EXPECT_EQ(LedImageTop(c.row, c.height), c.top) << c.row << " " << c.height;
}

TEST(LedDigits, Times) {
    struct Case {
        unsigned char hms[3];
        unsigned total;
        int elapsed[4], totalDigits[4];
    } cases[] = {
        {{0, 0, 0}, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0, 3, 7}, 245, {0, 3, 0, 7}, {0, 4, 0, 5}},
        {{1, 2, 59}, 3599, {6, 2, 5, 9}, {5, 9, 5, 9}},   // 62 minutes elapsed; 59:59
        {{1, 40, 0}, 6000, {0, 0, 0, 0}, {0, 0, 0, 0}},   // 100 minutes show as 00:00
        {{255, 59, 59}, 6125, {5, 9, 5, 9}, {0, 2, 0, 5}},  // 15359 minutes; 102:05
    };
    for (const Case& c : cases) {
        int elapsed[4], total[4];
        LedTimeDigits(c.hms, c.total, elapsed, total);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(elapsed[i], c.elapsed[i]) << int(c.hms[0]) << ":" << int(c.hms[1]) << ":" << int(c.hms[2]);
            EXPECT_EQ(total[i], c.totalDigits[i]) << c.total;
        }
    }
}

TEST(LedDigits, StreamInformation) {
    struct Case {
        unsigned frequency, bitrate;
        int khz[2], kbps[3];
    } cases[] = {
        {44100, 128, {4, 4}, {1, 2, 8}},
        {22050, 64, {2, 2}, {0, 6, 4}},
        {8000, 8, {0, 8}, {0, 0, 8}},
        {48000, 1411, {4, 8}, {4, 1, 1}},  // the last three digits
        {0, 0, {0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        int khz[2], kbps[3];
        LedStreamDigits(c.frequency, c.bitrate, khz, kbps);
        EXPECT_EQ(khz[0], c.khz[0]) << c.frequency;
        EXPECT_EQ(khz[1], c.khz[1]) << c.frequency;
        for (int i = 0; i < 3; i++) EXPECT_EQ(kbps[i], c.kbps[i]) << c.bitrate;
    }
}
